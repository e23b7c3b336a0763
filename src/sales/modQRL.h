#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class AppContext;
class Database;

// The railway's own rules: the names of the sale codes, carriage counts, the seat-sold check,
// fares and the numbering of tickets and transactions. Keeps no state; every value it needs is
// read from the database with a bound lookup.
namespace modQRL {

// Line: 1 main line, 2 branch line.
QString GetLineName(qint16 line);
// Carriage class: 1 reserved seats, 2 no reservation.
QString GetCarriageClassName(qint16 carriageClass);
// Price type: 1 full fare, 2 half fare.
QString GetPriceTypeName(qint16 priceType);
// Trip type: 0 single, 1 outbound leg, 2 return leg.
QString GetTripTypeName(qint16 tripType);

// The station's name; empty when the code is not four characters long (no query then) or unknown.
QString GetStationName(AppContext& ctx, const QString& stationID);

// Whether the station lies on the line (line 1: its 主線 mark, line 2: its 雲峰線 mark); false for an
// unknown code or line.
bool IsStationOnLine(AppContext& ctx, const QString& stationID, qint16 line);

// Carriages of a main-line train; 0 for a train that does not run.
qint16 GetCarriageCount(qint32 trainNumber);

enum class SeatState {
    Free,
    // `result` holds the ticket number that holds the seat.
    Sold,
    // `result` holds the refusal message; nothing was looked up.
    Refused,
};

// Whether a reserved seat is taken by a live (not refunded) sale on that day and train.
// `result` is left alone when the seat is free.
SeatState IsSeatSold(AppContext& ctx, const QDate& travelDate, qint32 trainNumber, qint16 carriageNumber,
                     qint16 seatNumber, QString& result);

constexpr qint32 NoPrice = -1;

// The fare of one ticket from its base price P (the fare table's price of the pair, line and class),
// in whole amounts: NoPrice when a code is outside its range or P is negative.
qint32 FareFromBase(qint32 basePrice, qint16 line, qint16 carriageClass, const QString& lowerStationID,
                    const QString& higherStationID, qint16 priceType, qint16 tripType);

// The fare of a ticket between two stations in either direction; NoPrice when none can be given
// (unknown code, no fare row, an empty or non-numeric price).
qint32 GetTicketPrice(AppContext& ctx, qint16 line, qint16 carriageClass, const QString& stationID1,
                      const QString& stationID2, qint16 priceType, qint16 tripType);

// The number of the ticket `offset` places after the highest stored one of the local station's prefix
// (offset 0 for the first ticket of a transaction); empty when no local station is set.
QString GetNewTicketID(AppContext& ctx, qint16 offset);

// "X" and seven digits, one more than the highest stored transaction number of that form;
// empty when no local station is set.
QString GetNewTransactionID(AppContext& ctx);

// Why no ticket number can be formed at this office, in words that send the clerk to the settings:
// no local station set, or one without a ticket prefix in the station table. Empty when numbers can
// be formed.
QString NumberingRefusal(AppContext& ctx);
// The same words for a station code and the ticket prefix the station table gave for it.
QString NumberingRefusal(const QString& localStationID, const QString& prefix);

// The numbers a transaction is stored with: the list's numbers are provisional, another window of the
// station may store the same ones first.
struct TransactionNumbers
{
    // The local station's ticket prefix as the station table gave it; empty when it has none.
    QString prefix;
    QString transactionID;
    QStringList ticketIDs;
};

// The transaction number and `ticketCount` consecutive ticket numbers after the highest stored ones of
// the station's series, read on `db` inside the saving transaction begun with Database::beginWrite.
// The ticket numbers are read last, under the series' lock (or the file's writer lock), which keeps
// every other save of the series out until the commit; the transaction number comes from the
// engine's sequence where it keeps one. Empty when no local station is set. Throws QrlError.
TransactionNumbers TakeNumbers(Database& db, const QString& localStationID, int ticketCount);

// The lookups above, for checking their query plans.
namespace sql {
QString StationName();
QString StationOnLine(qint16 line);
QString SeatSold();
QString Fare(qint16 carriageClass);
QString TicketPrefix();
QString HighestTicketID();
QString HighestTicketIDFrom();
QString HighestTicketIDAll();
QString HighestTransactionID();
} // namespace sql

} // namespace modQRL
