#pragma once

#include <QWidget>

class AppContext;
class QLineEdit;
class QPushButton;
class QTableView;
class TicketSearch;

// The reprint window: finds sold tickets and prints one of them again with the current ticket format.
// Reprinting changes nothing in the database.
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

    // The unrefunded tickets that match the filled filters.
    void subQuery();

private:
    void sscTicketPrintClick();

    AppContext& mCtx;
    TicketSearch* mSearch = nullptr;
};
