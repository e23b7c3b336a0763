#pragma once

#include "sales/TicketRecord.h"

#include <QDate>

// Hands out reserved seats that no stored sale holds: travel days far after the generated ones.
struct SeatSource
{
    QDate day;
    int next = 0;
    TicketRecord take()
    {
        if (next == 6 * 23) {
            next = 0;
            day = day.addDays(1);
        }
        TicketRecord t;
        t.TrainDate = day;
        t.TrainNumber = 5;
        t.SID_Origin = QStringLiteral("A001");
        t.SID_Destination = QStringLiteral("A010");
        t.CarriageNumber = qint16(next / 23 + 1);
        const int s = next % 23 + 1;
        t.SeatNumber = qint16(s == 23 ? 24 : s);
        t.TicketPrice = 196;
        ++next;
        return t;
    }
};
