#pragma once

#include "data/AppContext.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketRecord.h"

#include <QDate>
#include <QElapsedTimer>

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

// The engine's floor beside the program's save: four plain inserts of the same values and a commit,
// into a table of the same columns with no key, index or trigger, in the same database.
class BareTable
{
  public:
    // Makes the table anew, or with `make` false uses the one another process made.
    explicit BareTable(Database& db, bool make = true) : mDb(db)
    {
        if (!make) {
            return;
        }
        const bool server = db.engine() == Engine::Server;
        db.executeScript(QStringLiteral(R"(DROP TABLE IF EXISTS "bench_bare"; CREATE TABLE "bench_bare" (
    "車票編號" %1, "乘車日期" %2, "購票日期" %3, "車線" %4, "車次" %4, "起站代碼" %1, "迄站代碼" %1,
    "車種" %4, "車廂編號" %4, "座位編號" %4, "票別" %4, "車程別" %4, "票價" %4, "交易編號" %1,
    "退票" %4 NOT NULL DEFAULT 0, "退票日期" %3, "退票金額" %4))")
                             .arg(server ? QStringLiteral("text") : QStringLiteral("TEXT"),
                                  server ? QStringLiteral("date") : QStringLiteral("DATE_TEXT"),
                                  server ? QStringLiteral("timestamp(0)") : QStringLiteral("TIMESTAMP_TEXT"),
                                  server ? QStringLiteral("integer") : QStringLiteral("INTEGER")));
    }

    // Four rows as the checkout writes them, and the commit.
    void storeFour(SeatSource& seats, const QDateTime& now)
    {
        static const QString insert = QStringLiteral(
            R"(INSERT INTO "bench_bare" ("購票日期", "車票編號", "乘車日期", "車線", "車次", "起站代碼", "迄站代碼", "車種",
               "車廂編號", "座位編號", "票別", "車程別", "票價", "交易編號") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        Transaction t(mDb);
        for (int i = 0; i < 4; ++i) {
            const TicketRecord r = seats.take();
            mDb.execute(insert, {now, QStringLiteral("Z%1").arg(++mNumber, 7, 10, QLatin1Char('0')),
                                 r.TrainDate, r.TrainLine, r.TrainNumber, r.SID_Origin, r.SID_Destination,
                                 r.CarriageClass, r.CarriageNumber, r.SeatNumber, r.TicketPriceType,
                                 r.TicketTripType, r.TicketPrice, QStringLiteral("X9999999")});
        }
        t.commit();
    }

  private:
    Database& mDb;
    qint64 mNumber = 0;
};

// The program's save of four tickets, with the floor measured between its iterations on the same
// database (outside the benchmark's own time): counters "floor_ms" and "x_floor", the save's time
// over the floor's, so a machine whose load changes during the run changes both alike.
inline void measureCheckoutsOfFourAgainstFloor(benchmark::State& state, AppContext& ctx, SeatSource& seats,
                                               SeatSource& floorSeats)
{
    BareTable bare(ctx.db());
    QElapsedTimer clock;
    qint64 floorNs = 0;
    qint64 saveNs = 0;
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PurchaseList list;
        for (int i = 0; i < 4; ++i) {
            list.AddTicketRecord(ctx, seats.take());
        }
        clock.start();
        bare.storeFour(floorSeats, ctx.clock().now());
        floorNs += clock.nsecsElapsed();
        state.ResumeTiming();
        clock.start();
        const bool saved = checkout::funSaveTransaction(ctx, list);
        saveNs += clock.nsecsElapsed();
        ++n;
        if (!saved) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    if (n > 0 && floorNs > 0) {
        state.counters["floor_ms"] = double(floorNs) / double(n) / 1e6;
        state.counters["x_floor"] = double(saveNs) / double(floorNs);
    }
}
