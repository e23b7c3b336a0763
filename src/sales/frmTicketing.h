#pragma once

#include "sales/TicketForm.h"
#include "sales/TicketRecord.h"
#include "sales/frmTicketPayUp.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class ChildHost;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The sale window: the clerk composes one ticket at a time and hands it to the purchase list of the
// open transaction; a return journey runs its two legs here.
class frmTicketing : public QWidget
{
    Q_OBJECT

  public:
    frmTicketing(AppContext& ctx, ChildHost& host, QWidget* parent = nullptr);
    ~frmTicketing() override;

    // Set by the purchase list before it closes this window at the end of a transaction.
    bool bolUnloadMe = false;

    bool bolInTransaction() const { return mInTransaction; }
    qint16 intTicketCount() const { return mTicketCount; }
    const TicketRecord& currentTicket() const { return mTicket; }
    frmTicketPayUp* purchaseList() const { return mPayUp; }

    void subSetDefault();
    void subSetLine();
    void subReadTicket();
    void subRefreshPrice();
    // Reads the free seats anew and proposes the first: when the window comes back from the purchase
    // list, other windows may have sold the seats it showed.
    void refreshFreeSeats();
    // The free seats of the date and train, less those in the list; the first one is proposed.
    void sscTicketQueryClick();
    void sscTicketPurchaseClick();
    void sscExitClick();

    QRadioButton* ssoLineA = nullptr;
    QRadioButton* ssoLineB = nullptr;
    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QLabel* sspTrainNumber = nullptr;
    QLineEdit* txtTrainNumber = nullptr;
    QPushButton* sscSelectTrain = nullptr;
    QPushButton* sscTicketQuery = nullptr;
    QLineEdit* txtStationID_Origin = nullptr;
    QLabel* sspStationName_Origin = nullptr;
    QPushButton* sscSelectSID_Origin = nullptr;
    QLineEdit* txtStationID_Destination = nullptr;
    QLabel* sspStationName_Destination = nullptr;
    QPushButton* sscSelectSIDDestination = nullptr;
    QTableWidget* flxMain = nullptr;
    QGroupBox* ssfCarriageClass = nullptr;
    QRadioButton* ssoCarriageClassA = nullptr;
    QRadioButton* ssoCarriageClassB = nullptr;
    QLabel* sspCarriageNumber = nullptr;
    QLineEdit* txtCarriageNumber = nullptr;
    QLabel* sspCarriageSeatNumber = nullptr;
    QLineEdit* txtCarriageSeatNumber = nullptr;
    QPushButton* sscSelectSeat = nullptr;
    // Opens the seat map of the date and train; the seat chosen fills carriage and seat.
    QPushButton* sscSeatMap = nullptr;
    QGroupBox* ssfTicketTrip = nullptr;
    QRadioButton* ssoTicketTripSingle = nullptr;
    QRadioButton* ssoTicketTripDouble = nullptr;
    QLineEdit* txtTrainDualTrip = nullptr;
    QGroupBox* ssfTicketPrice = nullptr;
    QRadioButton* ssoTicketPriceA = nullptr;
    QRadioButton* ssoTicketPriceB = nullptr;
    QLineEdit* txtTicketPrice = nullptr;
    QLabel* sspPurchaseTicketsCount = nullptr;
    QPushButton* sscTicketPurchase = nullptr;
    QPushButton* sscExit = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    void wireControls();
    void stationChanged(QLineEdit* field, QLabel* namePanel);
    void pickDate();
    void pickTrain();
    void pickOrigin();
    void pickDestination();
    void runFreeSeatQuery(bool tellWhenFull);
    void flxMainClick(int row);
    void sscSeatMapClick();
    void tripOptionClicked();
    void prepareReturnLeg();
    void endReturnJourney();
    // After tickets left the purchase list: the count, the listed seats and the return journey follow.
    void followPurchaseList();
    // The purchase list ended the transaction: this window closes without a question.
    void transactionEnded();
    // The free seats shown and the seat proposed were for a date, train and line: another one clears them.
    void clearStaleSeats();
    void propose(const QString& carriage, const QString& seat);
    void swapStations();
    void setFieldText(QLineEdit* field, const QString& text);
    void showPurchaseList();
    void focusField(ticketform::Field field);
    void focusOnActivation();
    bool inReturnLeg() const { return mInTransaction && mTicket.TicketTripType == 2; }

    AppContext& mCtx;
    ChildHost& mHost;
    QPointer<frmTicketPayUp> mPayUp;
    TicketRecord mTicket;
    qint16 intTrainDirection = 0;
    bool mInTransaction = false;
    bool mWatchingActivation = false;
    qint16 mTicketCount = 0;
    QList<ticketform::SeatFilter> strSeatFilters;
    // What the free seats and the proposed seat were read for, and the seat the window proposed.
    QDate mSeatsDate;
    QString mSeatsTrain;
    QString mProposedCarriage;
    QString mProposedSeat;
};
