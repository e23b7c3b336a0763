#pragma once

#include "sales/TicketRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

class AppContext;

// The sale form's rules, apart from its widgets: the form check and the free-seat query.
namespace ticketform {

// A reserved seat handed to the purchase list but not yet saved.
struct SeatFilter
{
    QDate date;
    qint16 train = 0;
    qint16 carriage = 0;
    qint16 seat = 0;
};

// What the sale window's fields hold when a ticket is added.
struct FormInput
{
    bool mainLine = true;
    QString date;
    QString trainNumber;
    QString origin;
    QString destination;
    bool reservedClass = true;
    QString carriageNumber;
    QString seatNumber;
    qint16 priceType = 1;
    qint16 tripType = 0;
    // The reserved seats already in the open purchase list: taken, as sold ones are.
    QList<SeatFilter> listedSeats;
};

enum class Field { None, Date, TrainNumber, Origin, Destination, CarriageNumber, SeatNumber };

struct CheckResult
{
    bool passed = false;
    // The one message shown (the last failing check's), and the field that takes the focus.
    QString message;
    Field focus = Field::None;
    qint16 intTrainDirection = 0;
    // The fare the ticket is sold at, once the check has passed.
    qint32 price = -1;
};

// The fare of the form's pair: both stations must lie on the chosen line and the fare table must
// hold a fare for the pair, line and class; otherwise no price and the refusal naming the pair.
struct Fare
{
    qint32 price = -1;
    QString refusal;
    bool found() const { return price >= 0; }
};
Fare FareOf(AppContext& ctx, qint16 line, qint16 carriageClass, const QString& origin,
            const QString& destination, qint16 priceType, qint16 tripType);

// The question asked before a ticket for a day already past enters the list; empty for today and later.
QString PastDateQuestion(const QDate& travelDate, const QDate& today);

// The travel date of the date field ("yyyy/mm/dd"); invalid when the text is not a date.
QDate ParseDate(const QString& text);

// Checks the form in the window's order; on success the ticket holds the date, train, stations,
// carriage and seat that were checked, and the result the fare.
CheckResult funCheckTicket(AppContext& ctx, const FormInput& form, TicketRecord& ticket);

// The free reserved seats of a date and train, less the seats of the list; rows of 日期 (yyyy/MM/dd),
// 車次, 車廂編號, 座位編號 by date, train, carriage and seat. Without a train every train of the
// timetable; without a date the days from the clock's today through the sale horizon.
QList<QStringList> FreeSeats(AppContext& ctx, const QDate& date, const QString& trainNumber,
                             const QList<SeatFilter>& strSeatFilters);

// What the clerk is told when a train has no free seat left on the day.
QString NoFreeSeatMessage(const QDate& date, const QString& trainNumber);

// The most rows the free-seat grid takes, so that a query without date or train cannot flood it.
constexpr int FreeSeatRowLimit = 2000;
// How many days ahead of today a search without a date looks for free seats.
constexpr int SaleHorizonDays = 400;

} // namespace ticketform
