#pragma once

#include "data/Database.h"

#include <QString>
#include <QVariant>

// Sale rows for the reprint and refund tests: a reserved seat on train 5 unless told otherwise.
struct SaleRow
{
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
    db.execute(QStringLiteral(R"(INSERT INTO "O_售票紀錄" ("車票編號", "購票日期", "乘車日期", "車線", "車次",
        "起站代碼", "迄站代碼", "車種", "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號", "退票")
        VALUES (?, '2026-12-18 08:00:00', ?, 1, ?, ?, 'A005', 1, ?, ?, 1, ?, ?, 'X0000001', ?))"),
               {s.ticket, s.travelDate, s.train, s.origin, s.carriage, s.seat, s.tripType, s.price,
                s.refunded ? -1 : 0});
}
