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
class frmTicketing;

// The purchase list of the open transaction: the tickets with their numbers, the amount due, the
// change, and the checkout that stores and prints them.
class frmTicketPayUp : public QWidget
{
    Q_OBJECT

  public:
    frmTicketPayUp(AppContext& ctx, ChildHost& host, frmTicketing* saleWindow, QWidget* parent = nullptr);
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

    QTableWidget* flxMain = nullptr;
    QLabel* sspPurchaseDate = nullptr;
    QLabel* sspPurchaseTicketCount = nullptr;
    QLabel* sspTotalPrice = nullptr;
    QLineEdit* txtActualReceive = nullptr;
    QLabel* sspRemain = nullptr;
    QPushButton* sscMultiPurchase = nullptr;
    QPushButton* sscPayUp = nullptr;
    QPushButton* sscCancel = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void subSetGridHeader();
    void focusActualReceive();
    void fitColumns();
    // Both windows close and a fresh sale window opens.
    void endTransaction();

    AppContext& mCtx;
    ChildHost& mHost;
    QPointer<frmTicketing> mSaleWindow;
    PurchaseList mList;
    bool mWatchingActivation = false;
};
