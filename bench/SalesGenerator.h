#pragma once

#include <QDate>
#include <QString>

class Database;

// Fills a database with realistic sales for benchmarks and demonstrations: travel dates over the
// years before `lastTravelDay`, the four trains, reserved seats that never collide, class 2 tickets,
// half fares, return journeys, transactions of one to four tickets and a share of refunds.
namespace salesgen {

// Raised whenever the generated rows or the schema they go into change: cached databases carry it.
constexpr int kVersion = 10;

struct Options
{
    qint64 rows = 1000;
    QDate lastTravelDay = QDate(2026, 12, 31);
    QString ticketPrefix = QStringLiteral("A");
    quint32 seed = 20081218;
    // Share of tickets refunded, in percent.
    int refundPercent = 5;
};

// Appends the rows in one transaction, numbering tickets after the highest stored one of the prefix.
// Returns the number of rows written.
qint64 Fill(Database& db, const Options& options);

// Appends `count` sales made on one day (moments during that day), travelling in the days after it.
qint64 FillSaleDay(Database& db, const QDate& saleDay, int count,
                   const QString& ticketPrefix = QStringLiteral("A"));

} // namespace salesgen
