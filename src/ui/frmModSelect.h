#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class AppContext;
class PagedModel;
class PagedView;
class QPushButton;
class QTreeView;

namespace paged {
class SortablePageSource;
} // namespace paged

// The list picker: runs a query (or takes the rows its caller adds), shows one column per query
// column, sorts by a heading click and hands back the first and second column of the chosen rows.
// A query's rows are read a page at a time as the list scrolls, sorted by the database, and a typed
// beginning of the sorted column is looked up there, so ten years of sales open as fast as a few rows.
//
//     frmModSelect dlg(ctx, this);
//     dlg.setWindowTitle(QStringLiteral("選擇欲出發的車站"));
//     dlg.setSelectCommandText(sql, {boundValue});
//     if (dlg.showModal() > 0) { use(dlg.SelectedValue().at(0)); }
//
// or in one call: `if (auto c = frmModSelect::choose(ctx, this, caption, sql, params)) use(c->value);`
class frmModSelect : public QDialog
{
    Q_OBJECT

  public:
    struct Choice
    {
        QString value;
        QString name;
    };

    explicit frmModSelect(AppContext& ctx, QWidget* parent = nullptr);
    ~frmModSelect() override;

    // The query that fills the list, with the values bound to its placeholders.
    const QString& SelectCommandText() const { return mSelectCommandText; }
    const QVariantList& SelectParameters() const { return mSelectParameters; }
    void setSelectCommandText(const QString& selectCommandText, const QVariantList& params = {});

    qint16 SelectedCount() const { return qint16(mSelectedValue.size()); }
    const QStringList& SelectedValue() const { return mSelectedValue; }
    const QStringList& SelectedName() const { return mSelectedName; }

    bool MultiSelect() const;
    void setMultiSelect(bool multiSelect);

    // Kept for callers that set it; the list is shown in query order either way.
    qint16 SelectOrderIndex() const { return mSelectOrderIndex; }
    void setSelectOrderIndex(qint16 index) { mSelectOrderIndex = index; }

    // Fills the list from the query now (the dialog does it itself when shown with a query).
    void subRefresh();

    // For a caller that fills the list itself: the headings, then one row at a time.
    void subSetColumns(const QStringList& names);
    void addRow(const QStringList& values);

    // Shows the dialog modally through the interaction, filling it first when a query is set;
    // returns SelectedCount (0 when cancelled or closed).
    int showModal();

    // The whole calling pattern: the first chosen row, nothing when cancelled or the list was empty.
    static std::optional<Choice> choose(AppContext& ctx, QWidget* parent, const QString& caption,
                                        const QString& selectCommandText, const QVariantList& params = {});

    QTreeView* lstvMain() const { return mList; }
    PagedModel* model() const { return mModel; }
    // The rows the list holds now, in list order (a long list holds the pages read so far).
    int rowCount() const;
    QString text(int row, int column) const;
    QStringList headings() const;
    void setCurrentRow(int row);
    // Makes the row read so far whose first column is `value` the chosen one; false when none is.
    bool selectValue(const QString& value);

    // Moves to the first row whose sorted column begins with `prefix` (or, failing that, with it in
    // capitals), reading that part of the list; false when no row does.
    bool findPrefix(const QString& prefix);
    // Reads the list's end and moves to its last row, or its start and moves to the first.
    void goToEnd();
    void goToStart();
    QPushButton* cmdOK() const { return mOK; }
    QPushButton* cmdCancel() const { return mCancel; }

    // The column the list is sorted by (-1 before any heading click) and its direction.
    int sortColumn() const { return mSortColumn; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }

  public slots:
    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void lstvMainColumnClick(int column);
    void clearSelection();
    void applyColumns(const QStringList& names);
    void reportFetchFailure();

    AppContext& mCtx;
    QString mSelectCommandText;
    QVariantList mSelectParameters;
    QStringList mSelectedValue;
    QStringList mSelectedName;
    qint16 mSelectOrderIndex = 0;
    int mSortColumn = -1;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    QTreeView* mList = nullptr;
    PagedModel* mModel = nullptr;
    PagedView* mView = nullptr;
    std::unique_ptr<paged::SortablePageSource> mSource;
    // What a caller that fills the list itself has handed over.
    QStringList mOwnColumns;
    QList<QStringList> mOwnRows;
    bool mOwnRowsChanged = false;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
};
