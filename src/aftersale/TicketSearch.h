#pragma once

#include "aftersale/TicketQuery.h"

#include <QObject>
#include <QString>

class AppContext;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class PagedView;
class QTableView;
class TicketGridModel;

// The ticket search of the reprint and refund windows: the ticket number, travel date and train
// fields with their pickers, the query button and the grid of found tickets. Built into its window.
class TicketSearch : public QObject
{
    Q_OBJECT

  public:
    // `pickerListing` says which sales the ticket picker offers; `routine` names the window's
    // query in error reports.
    TicketSearch(AppContext& ctx, QWidget* window, aftersale::Listing pickerListing, QString routine);

    // The panels, fields and picker buttons in one row.
    QGridLayout* fields() const { return mFields; }

    // The filled filters: the date when it reads as one, the train when it is a number.
    aftersale::TicketFilter filter() const;

    // Runs the ticket query and shows its last rows, the latest sales (the rest as the grid scrolls
    // up); a failure is reported and leaves the grid as it was.
    void query(aftersale::Listing listing);

    QLineEdit* txtTicketID = nullptr;
    QPushButton* sscSelectTicket = nullptr;
    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QLineEdit* txtTrainNumber = nullptr;
    QPushButton* sscSelectTrain = nullptr;
    QPushButton* sscQueryTicket = nullptr;
    QTableView* flxMain = nullptr;
    TicketGridModel* model() const { return mModel; }

    static QLabel* panel(const QString& caption, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sscSelectTicketClick();
    void sscSelectDateClick();
    void sscSelectTrainClick();
    void flxMainClick(int row);
    void reportFetchFailure();
    QString detail() const;

    AppContext& mCtx;
    QWidget* mWindow = nullptr;
    aftersale::Listing mPickerListing;
    QString mRoutine;
    QGridLayout* mFields = nullptr;
    TicketGridModel* mModel = nullptr;
    PagedView* mPaged = nullptr;
};
