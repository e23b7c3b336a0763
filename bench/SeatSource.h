#pragma once

#include "data/AppContext.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketRecord.h"

#include <QDate>

#include <benchmark/benchmark.h>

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

// Times the program's save of four tickets from the seat source, one sale per iteration; composing
// the list is left out of the time.
inline void measureCheckoutsOfFour(benchmark::State& state, AppContext& ctx, SeatSource& seats)
{
    for (auto _ : state) {
        state.PauseTiming();
        PurchaseList list;
        for (int i = 0; i < 4; ++i) {
            list.AddTicketRecord(ctx, seats.take());
        }
        state.ResumeTiming();
        if (!checkout::funSaveTransaction(ctx, list)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
