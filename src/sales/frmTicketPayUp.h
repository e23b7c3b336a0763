#pragma once

#include "sales/PurchaseList.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class ChildHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The purchase list of the open transaction: the tickets with their numbers, the amount due, the
// change, and the checkout that stores and prints them. It knows nothing of the window that hands it
// the tickets: that window follows its signals.
class frmTicketPayUp : public QWidget
{
    Q_OBJECT

  public:
    frmTicketPayUp(AppContext& ctx, ChildHost& host, QWidget* parent = nullptr);
    ~frmTicketPayUp() override;

    // Set before the window closes at the end of a transaction.
    bool bolUnloadMe = false;

    void AddTicketRecord(const TicketRecord& ticket);
    bool IsDuplicateSeat(qint16 TrainLine, const QDate& TrainDate, qint16 TrainNumber,
                         const QString& SID_Origin, const QString& SID_Destination, qint16 CarriageClass,
                         qint16 CarriageNumber, qint16 SeatNumber) const;
    qint32 funGetTotalPrice() const { return mList.funGetTotalPrice(); }
    const PurchaseList& list() const { return mList; }

    void subRefreshChange();
    void sscMultiPurchaseClick();
    void sscPayUpClick();
    void sscCancelClick();
    // Takes the current row's ticket off the list (with the other leg of a return journey) after asking.
    void sscRemoveTicketClick();

    QTableWidget* flxMain = nullptr;
    QLabel* sspPurchaseDate = nullptr;
    QLabel* sspPurchaseTicketCount = nullptr;
    QLabel* sspTotalPrice = nullptr;
    QLineEdit* txtActualReceive = nullptr;
    QLabel* sspRemain = nullptr;
    QPushButton* sscMultiPurchase = nullptr;
    QPushButton* sscPayUp = nullptr;
    QPushButton* sscCancel = nullptr;
    QPushButton* sscRemoveTicket = nullptr;

  signals:
    // The clerk goes back to the sale window for more tickets (or for the return leg).
    void continuePurchasing();
    // The transaction was paid or dropped and this window closed; a fresh sale window opens next.
    void transactionEnded();
    // Tickets left the list; what the sale window keeps of them (seats, the return journey) follows.
    void ticketsRemoved();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void subSetGridHeader();
    void focusActualReceive();
    void fitColumns();
    void showRows();
    // The amount received refused, with the kit's message, when it is no whole amount; false then.
    bool amountAccepted();
    // The question before tickets leave the list, naming each of them.
    QString removalQuestion(const QList<int>& rows) const;
    // Both windows close and a fresh sale window opens.
    void endTransaction();

    AppContext& mCtx;
    ChildHost& mHost;
    PurchaseList mList;
    bool mWatchingActivation = false;
};
