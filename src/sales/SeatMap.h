#pragma once

#include "sales/TicketForm.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

class Database;

// The seats of a train's carriages on a travel date, each at its row and column of the seat control
// table, with what may be done with it: free, sold (with the ticket), in the open purchase list, or not
// for sale. Read with one query per opening.
namespace seatmap {

enum class State { Free, Sold, Listed, Blocked };

struct Seat
{
    qint16 carriage = 0;
    qint16 seat = 0;
    int col = 0;
    int row = 0;
    State state = State::Free;
    // The live sale's ticket number of a sold seat.
    QString ticket;
};

struct Carriage
{
    qint16 number = 0;
    QList<Seat> seats; // by row, then column
    int cols = 0;      // the greatest column
    int rows = 0;      // the greatest row
    int freeCount() const;
};

// The one query of an opening; parameters: travel date, train, carriage count.
QString LoadSql();

// The carriages of `train` (as many as the train has) on `date`. Throws QrlError.
QList<Carriage> Load(Database& db, const QDate& date, qint32 train,
                     const QList<ticketform::SeatFilter>& listed);

// The colour a seat of each state is painted in, and its legend text.
QColor Colour(State state);
QString LegendText(State state);

} // namespace seatmap
