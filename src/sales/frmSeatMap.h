#pragma once

#include "sales/TicketForm.h"

#include <QDialog>

#include <optional>

class AppContext;
class QLabel;
class QPushButton;
class SeatMapView;

// The seat map of the sale window: the carriages of the chosen train on the travel date, with a legend.
// The seat chosen (free seats only) is the dialog's answer.
class frmSeatMap : public QDialog
{
    Q_OBJECT

  public:
    struct Choice
    {
        qint16 carriage = 0;
        qint16 seat = 0;
    };

    frmSeatMap(AppContext& ctx, const QDate& date, qint32 train, const QList<ticketform::SeatFilter>& listed,
               QWidget* parent = nullptr);

    // Loads the seats (one query), shows the map and returns the free seat chosen; nothing when the clerk
    // closed it, or when the seats could not be read (after the error report). `carriage` and `seat`
    // start the map on the seat of the form's fields when it has one.
    static std::optional<Choice> Choose(AppContext& ctx, QWidget* parent, const QDate& date, qint32 train,
                                        const QList<ticketform::SeatFilter>& listed, qint16 carriage,
                                        qint16 seat);

    SeatMapView* view = nullptr;
    QLabel* lblTitle = nullptr;
    QPushButton* cmdCancel = nullptr;
    std::optional<Choice> choice;

    // Reads the seats; false after the error report.
    bool load();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& mCtx;
    QDate mDate;
    qint32 mTrain = 0;
    QList<ticketform::SeatFilter> mListed;
};
