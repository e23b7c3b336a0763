/*
 * Builds the seat picture of one train on one date: a single query joins the seat table with the
 * live sales, and Load groups its rows into carriages while giving each seat a state. The grouping
 * depends on the query's sort order, and the state combines the stored sale, the seats passed in
 * as listed and the table's own flag. The colour and legend text of a state are defined here too,
 * so painting and wording share one source.
 */
#include "sales/SeatMap.h"

#include "data/Database.h"
#include "sales/modQRL.h"

#include <algorithm>

namespace seatmap {

int Carriage::freeCount() const
{
    return int(
        std::count_if(seats.cbegin(), seats.cend(), [](const Seat& s) { return s.state == State::Free; }));
}

// The sale conditions stand in the join, not in WHERE, so a seat without a live sale still comes
// back, with a null ticket number. Carriage must stay the first sort key, because Load starts a
// new carriage whenever the number changes.
QString LoadSql()
{
    // Each seat looks its live sale up through the sales' seat index: one probe per seat, whatever the
    // number of stored sales.
    return QStringLiteral(
        R"(SELECT p."車廂編號", p."座位編號", p."欄", p."列", p."可劃位", s."車票編號" )"
        R"(FROM "B_列車座位表" p LEFT JOIN "O_售票紀錄" s ON s."乘車日期" = ? AND s."車次" = ? )"
        R"(AND s."車廂編號" = p."車廂編號" AND s."座位編號" = p."座位編號" AND s."退票" = 0 )"
        R"(WHERE p."車廂編號" BETWEEN 1 AND ? ORDER BY p."車廂編號", p."列", p."欄", p."座位編號")");
}

QList<Carriage> Load(Database& db, const QDate& date, qint32 train,
                     const QList<ticketform::SeatFilter>& listed)
{
    QList<Carriage> carriages;
    const qint16 count = modQRL::GetCarriageCount(train);
    // An invalid date or a train without carriages gives an empty list, and no query is run.
    if (!date.isValid() || count <= 0) {
        return carriages;
    }
    Query q(db, LoadSql(), {date, train, count});
    while (q.next()) {
        Seat s;
        s.carriage = qint16(q.value(0).toInt());
        s.seat = qint16(q.value(1).toInt());
        s.col = q.value(2).toInt();
        s.row = q.value(3).toInt();
        s.ticket = q.value(5).toString();
        const bool listedSeat =
            std::any_of(listed.cbegin(), listed.cend(), [&](const ticketform::SeatFilter& f) {
                return f.date == date && f.train == train && f.carriage == s.carriage && f.seat == s.seat;
            });
        // The order sets the precedence: a stored sale wins over the purchase list, and both win
        // over the not-for-sale flag. A seat matching none of them keeps its default, Free.
        if (!s.ticket.isEmpty()) {
            s.state = State::Sold;
        } else if (listedSeat) {
            s.state = State::Listed;
        } else if (q.value(4).toInt() == 0) {
            s.state = State::Blocked;
        }
        // A carriage appears when its first seat row arrives, so one without rows in the seat
        // table is left out.
        if (carriages.isEmpty() || carriages.last().number != s.carriage) {
            carriages.append(Carriage{s.carriage, {}, 0, 0});
        }
        Carriage& c = carriages.last();
        c.cols = std::max(c.cols, s.col);
        c.rows = std::max(c.rows, s.row);
        c.seats.append(s);
    }
    return carriages;
}

QColor Colour(State state)
{
    switch (state) {
    case State::Free:
        return QColor(0x7c, 0xcf, 0x7c);
    case State::Sold:
        return QColor(0xd9, 0x53, 0x4f);
    case State::Listed:
        return QColor(0xf0, 0xad, 0x4e);
    case State::Blocked:
        return QColor(0xa0, 0xa0, 0xa0);
    }
    // Reached only by a value outside the four enumerators.
    return Qt::white;
}

QString LegendText(State state)
{
    switch (state) {
    case State::Free:
        return QStringLiteral("空位");
    case State::Sold:
        return QStringLiteral("已售出");
    case State::Listed:
        return QStringLiteral("購票清單中");
    case State::Blocked:
        return QStringLiteral("不可劃位");
    }
    return {};
}

} // namespace seatmap
