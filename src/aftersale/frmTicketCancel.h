#pragma once

#include <QWidget>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TicketSearch;

// The refund window: finds sold tickets and marks one refunded, keeping the fee typed here.
class frmTicketCancel : public QWidget
{
    Q_OBJECT

  public:
    explicit frmTicketCancel(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtTicketID = nullptr;
    QPushButton* sscSelectTicket = nullptr;
    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QLineEdit* txtTrainNumber = nullptr;
    QPushButton* sscSelectTrain = nullptr;
    QPushButton* sscQueryTicket = nullptr;
    QCheckBox* sscIncludeCancelTicket = nullptr;
    QLineEdit* txtTicketPrice = nullptr;
    QPushButton* sscCancelTicket = nullptr;
    QPushButton* sscExit = nullptr;
    QTableView* flxMain = nullptr;

    // The ticket query with the window's own choice of refunded tickets.
    void subQuery();

  private:
    void sscCancelTicketClick();

    AppContext& mCtx;
    TicketSearch* mSearch = nullptr;
};
