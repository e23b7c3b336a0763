/*
 * Builds sale rows for the tests: a caller fills a SaleRow with what matters to it, and insertSale
 * hands that with fixed values to storeSale.
 */
#pragma once

#include "StoredSale.h"
#include "data/Database.h"

#include <QString>
#include <QVariant>

// Sale rows for the reprint and refund tests: a reserved seat on train 5 unless told otherwise.
struct SaleRow
{
    // Tests fill these fields by position, as in {ticket, date, 5, 1, 2, 100, true} for a refunded
    // sale, so a new field belongs at the end.
    QString ticket;
    QString travelDate = QStringLiteral("2026-12-20");
    int train = 5;
    int carriage = 1;
    int seat = 1;
    int price = 100;
    bool refunded = false;
    int tripType = 0;
    QString origin = QStringLiteral("A001");
};

inline void insertSale(Database& db, const SaleRow& s)
{
    storeSale(db, {.ticket = s.ticket,
                   .soldAt = QStringLiteral("2026-12-18 08:00:00"),
                   .rideDate = s.travelDate,
                   .train = s.train,
                   .origin = s.origin,
                   .carriageClass = 1,
                   .carriage = s.carriage,
                   .seat = s.seat,
                   .tripType = s.tripType,
                   .price = s.price,
                   .refunded = s.refunded,
                   .keepDayTotals = false});
}
