#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

class PagedModel;
class QAbstractItemView;

// Keeps a view over a PagedModel steady while the model reads pages at one end of its window and
// drops rows at the other: the rows on screen stay where they are, the scroll bar reaching the top
// reads the page above, and the clerk's current row, once dropped, is chosen again when its rows are
// read again. A key that moves the cursor brings that row back first, so the cursor goes on from it.
// End and Home (Ctrl+End and Ctrl+Home in a table) go to the whole list's last and first row, and the
// scroll bar's handle dragged to either end of the bar shows that end of the whole list: either reads
// the one page it shows, never the rows between.
class PagedView : public QObject
{
    Q_OBJECT

  public:
    // Built after the model is set on the view; both must outlive it (it is a child of the view).
    PagedView(QAbstractItemView* view, PagedModel* model);

    // The current row while it is outside the rows the model holds.
    const std::optional<QStringList>& keptRow() const { return mKeptRow; }
    bool keptSelected() const { return mKeptSelected; }

    // The whole list's last (first) row made current, read when the model does not hold it.
    void goToEnd();
    void goToStart();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void scrolled(int value);
    void shift(int rows);
    void rowsAboutToGo(int first, int last);
    void rowsGone(int first, int last);
    void rowsCame(int first, int last);
    void choose(int row, int column, bool select);
    void forget();
    void bringBack();
    void keepCurrent();
    void showEnd(bool end);
    void released();

    QAbstractItemView* mView = nullptr;
    PagedModel* mModel = nullptr;
    bool mShifting = false;
    bool mJumping = false;
    QVariantList mKeptKey;
    int mKeptColumn = 0;
    std::optional<QStringList> mKeptRow;
    bool mKeptSelected = false;
};
