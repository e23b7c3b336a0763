#pragma once

#include <QWidget>

class AppContext;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TicketSearch;

// The reprint window: finds sold tickets and prints one of them again with the current ticket format.
// Each reprint is recorded in the reprint log with the reason the clerk gives; the window shows the
// log of the ticket in its number field.
class frmTicketPrint : public QWidget
{
    Q_OBJECT

  public:
    explicit frmTicketPrint(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtTicketID = nullptr;
    QPushButton* sscSelectTicket = nullptr;
    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QLineEdit* txtTrainNumber = nullptr;
    QPushButton* sscSelectTrain = nullptr;
    QPushButton* sscQueryTicket = nullptr;
    QPushButton* sscTicketPrint = nullptr;
    QPushButton* sscExit = nullptr;
    QTableView* flxMain = nullptr;
    // The reprints of the ticket in txtTicketID.
    QTableWidget* lstReprintLog = nullptr;

    // The unrefunded tickets that match the filled filters.
    void subQuery();
    // Shows the reprint log of the ticket in the number field.
    void subShowReprintLog();

  private:
    void sscTicketPrintClick();

    AppContext& mCtx;
    TicketSearch* mSearch = nullptr;
};
