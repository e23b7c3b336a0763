/*
 * Generates ticket sales from a seeded random source and inserts them in one database transaction.
 * Both entry points set up a Writer whose counters continue from the highest stored numbers, then
 * call transactionOn() with a train, a sale moment and that train's seat cursor until enough
 * tickets are written. The cursors live for one travel day, so each new day starts with empty
 * trains. Day totals and the transaction number sequence are updated before the commit and so take
 * effect together with the rows.
 */
#include "SalesGenerator.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QDateTime>

#include <random>

namespace salesgen {

namespace {

const QString kInsert = QStringLiteral(
    R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
       "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號", "退票", "退票日期", "退票金額")
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");

const int kTrains[] = {5, 6, 211, 214};
// The 23 seats of a carriage; there is no number 23.
const int kSeats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24};

// Finds the highest number by text order, which equals numeric order because the digits are padded
// to seven: "A0010000" gives 10000. The upper bound, the prefix followed by U+FFFF, keeps other
// prefixes out. Without a match the result is 0, so numbering starts at 1.
qint64 lastCounter(Database& db, const QString& prefix, const QString& column)
{
    const QVariant v =
        db.scalar(QStringLiteral(R"(SELECT MAX(%1) FROM "O_售票紀錄" WHERE %1 >= ? AND %1 < ?)")
                      .arg(quoteIdentifier(column)),
                  {prefix, prefix + QChar(0xFFFF)});
    return v.isValid() ? v.toString().right(7).toLongLong() : 0;
}

// Seats taken per (travel day, train): the generator hands them out in order, so none collides.
struct SeatCursor
{
    int next = 0;
    bool take(int train, int& carriage, int& seat)
    {
        // Trains 5 and 6 have 138 seats, the others 115. Position 22 is carriage 1, seat 24, and
        // position 23 is carriage 2, seat 1. A full train returns false and leaves the arguments
        // untouched.
        const int carriages = (train == 5 || train == 6) ? 6 : 5;
        if (next >= carriages * 23) {
            return false;
        }
        carriage = next / 23 + 1;
        seat = kSeats[next % 23];
        ++next;
        return true;
    }
};

struct Writer
{
    Database& db;
    std::mt19937 rng;
    QString prefix;
    qint64 ticket = 0;
    qint64 transaction = 0;
    int refundPercent = 5;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // One transaction of one to four tickets on one train and day; returns the tickets written.
    int transactionOn(const QDate& travel, const QDateTime& soldAt, int train, SeatCursor& seats,
                      int maxTickets)
    {
        const bool up = train == 5 || train == 211;
        // b is drawn above a, so the two stations always differ; trains 6 and 214 run towards the
        // lower numbers and get them swapped.
        int a = pick(1, 16);
        int b = pick(a + 1, 17);
        if (!up) {
            std::swap(a, b);
        }
        const QString from = QStringLiteral("A%1").arg(a, 3, 10, QLatin1Char('0'));
        const QString to = QStringLiteral("A%1").arg(b, 3, 10, QLatin1Char('0'));
        const int klass = pick(1, 100) <= 80 ? 1 : 2;
        const int n = std::min(maxTickets, pick(1, 4));
        const QString tx = QStringLiteral("X%1").arg(++transaction % 10000000, 7, 10, QLatin1Char('0'));
        const int distance = std::abs(b - a);
        int written = 0;
        for (int i = 0; i < n; ++i) {
            int carriage = 0;
            int seat = 0;
            // Only class 1 uses up seats; class 2 keeps carriage and seat 0. When the train fills
            // up midway the tickets already written stay, so the result can be below n, even 0,
            // and callers must count by it.
            if (klass == 1 && !seats.take(train, carriage, seat)) {
                break;
            }
            const int priceType = pick(1, 100) <= 85 ? 1 : 2;
            // Over 9 stations class 1 costs 25 + 171 = 196 and class 2 costs 114. The half fare
            // rounds up: 63 becomes 32.
            const int base = klass == 1 ? 25 + 19 * distance : 15 + 11 * distance;
            const int price = priceType == 1 ? base : (base + 1) / 2;
            const bool refunded = pick(1, 100) <= refundPercent;
            // Both stay null, and are stored as NULL, unless the ticket is refunded.
            QVariant refundMoment;
            QVariant refundFee;
            if (refunded) {
                refundMoment = soldAt.addSecs(pick(600, 86400));
                refundFee = std::min(price, 30);
            }
            db.execute(kInsert, {QStringLiteral("%1%2").arg(prefix).arg(++ticket, 7, 10, QLatin1Char('0')),
                                 soldAt, travel, 1, train, from, to, klass, carriage, seat, priceType, 0,
                                 price, tx, refunded, refundMoment, refundFee});
            ++written;
        }
        return written;
    }
};

} // namespace

qint64 Fill(Database& db, const Options& options)
{
    Writer w{db, std::mt19937(options.seed), options.ticketPrefix, 0, 0, options.refundPercent};
    w.ticket = lastCounter(db, options.ticketPrefix, QStringLiteral("車票編號"));
    w.transaction = lastCounter(db, QStringLiteral("X"), QStringLiteral("交易編號"));
    // About 300 tickets a day, as a busy season office sells, going back as many days as the rows need.
    const qint64 perDay = 300;
    // Rounds up: 10000 rows need 34 days, so travel starts 33 days before the last one, on 28
    // November for the default date.
    const qint64 days = std::max<qint64>(1, (options.rows + perDay - 1) / perDay);
    QDate day = options.lastTravelDay.addDays(-(days - 1));
    qint64 written = 0;
    Transaction t(db);
    while (written < options.rows) {
        SeatCursor seats[4];
        qint64 today = 0;
        while (today < perDay && written < options.rows) {
            const int k = w.pick(0, 3);
            const QDateTime soldAt(day.addDays(-w.pick(0, 3)),
                                   QTime(w.pick(8, 16), w.pick(0, 59), w.pick(0, 59)));
            // The cap keeps the last transaction from going past the requested number of rows.
            const int n = w.transactionOn(day, soldAt, kTrains[k], seats[k],
                                          int(std::min<qint64>(4, options.rows - written)));
            // One full train is no reason to stop, since the next draw may pick another; the day
            // ends early only when all 506 seats are gone.
            if (n == 0 &&
                seats[0].next + seats[1].next + seats[2].next + seats[3].next >= 6 * 23 * 2 + 5 * 23 * 2) {
                break;
            }
            today += n;
            written += n;
        }
        day = day.addDays(1);
    }
    // The totals a checkout keeps, counted once over the generated sales.
    schema::FillSalesDays(db);
    schema::KeepTransactionNumbersAhead(db);
    t.commit();
    return written;
}

// The seed comes from the sale day, so a day repeats its own draws. Call it once per sale day on a
// database, because the seat cursors know nothing of seats stored by an earlier call.
qint64 FillSaleDay(Database& db, const QDate& saleDay, int count, const QString& ticketPrefix)
{
    Writer w{db, std::mt19937(quint32(saleDay.toJulianDay())), ticketPrefix, 0, 0, 5};
    w.ticket = lastCounter(db, ticketPrefix, QStringLiteral("車票編號"));
    w.transaction = lastCounter(db, QStringLiteral("X"), QStringLiteral("交易編號"));
    // Travel days after the sale day that no other generated sale uses, so seats stay free.
    QDate travel = saleDay.addDays(500);
    qint64 written = 0;
    Transaction t(db);
    while (written < count) {
        SeatCursor seats[4];
        // Draws on full trains write nothing, so after 1000 attempts the sales move on to the next
        // travel day and its empty trains.
        for (int guard = 0; guard < 1000 && written < count; ++guard) {
            const int k = w.pick(0, 3);
            const QDateTime soldAt(saleDay, QTime(w.pick(8, 16), w.pick(0, 59), w.pick(0, 59)));
            const int n = w.transactionOn(travel, soldAt, kTrains[k], seats[k],
                                          int(std::min<qint64>(4, count - written)));
            written += n;
        }
        travel = travel.addDays(1);
    }
    schema::FillSalesDays(db);
    schema::KeepTransactionNumbersAhead(db);
    t.commit();
    return written;
}

} // namespace salesgen
