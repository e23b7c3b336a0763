#pragma once

#include <QString>
#include <QVariant>

class Database;

// One row of the sales table as a test needs it: only the fields that matter to the test are named,
// the rest are a plain fare of the demo line (A001 to A005, unreserved, full price, one way).
// Dates may be given as QDate/QDateTime or as their ISO text; a null value leaves its column empty.
struct StoredSale
{
    QString ticket{};
    QVariant soldAt{};
    QVariant rideDate = QStringLiteral("2026-12-20");
    QVariant line = 1;
    int train = 5;
    QVariant origin = QStringLiteral("A001");
    QVariant destination = QStringLiteral("A005");
    QVariant carriageClass = 2;
    int carriage = 0;
    int seat = 0;
    QVariant priceType = 1;
    QVariant tripType = 0;
    QVariant price = 100;
    QVariant transaction = QStringLiteral("X0000001");
    bool refunded = false;
    QVariant refundedAt{};
    QVariant fee{};
    // Whether its day's kept totals take it in, as the checkout and the refund keep them; off for a
    // test that stores many and counts the days once, or looks at totals that were never kept.
    bool keepDayTotals = true;
};

// A sale of only its ticket number: every column that may be empty is, the others hold their column's
// default, for a test that names the few a query reads.
StoredSale bareSale(const QString& ticket);

// Stores the sale on the database of either engine, in one transaction with its day's totals.
// Throws QrlError.
void storeSale(Database& db, const StoredSale& sale);
