// One seller for the concurrency test: a window of its own (own process, own connection) that runs
// checkouts of 1 to 4 reserved seats on one train through the program's own save, and writes one line
// per checkout: "stored TRANSACTION COUNT", "refused double" or "refused other TEXT", after a
// "retried busy" line for each save pressed again because another window held the database.
// With PAUSE_AFTER it writes "paused" after that many checkouts and waits for a line on its standard
// input before it goes on; at the end it then closes as the program does, with the exit backup into
// the folder, and writes "backup done" or "backup not done TEXT".
// With STATION it sells as a window of that station (A001 otherwise).
#include "ChildWindow.h"
#include "data/modDB.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <set>

namespace {
constexpr int kBusyRetries = 20;
const QString kTryAgain = QStringLiteral("請稍候再試");
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args.size() > 7) {
        QTextStream(stderr) << "usage: qrl-test-seller FOLDER SEED CHECKOUTS DAYS [PAUSE_AFTER [STATION]]\n";
        return 2;
    }
    const int pauseAfter = args.size() >= 6 ? args.at(5).toInt() : -1;
    const QString folder = args.at(1);
    QRandomGenerator random(args.at(2).toUInt());
    const int checkouts = args.at(3).toInt();
    const int days = args.at(4).toInt();

    const ChildWindow window = openChildWindow(folder);
    if (!window.ctx) {
        return 1;
    }
    AppContext& ctx = *window.ctx;
    RecordingInteraction* ui = window.ui;
    ctx.sLocalStationID = args.value(6, QStringLiteral("A001"));
    QTextStream out(stdout);
    const QDate first = ctx.clock().today().addDays(2);
    for (int i = 0; i < checkouts; ++i) {
        if (i == pauseAfter) {
            out << "paused\n";
            out.flush();
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().isEmpty()) {
                return 1;
            }
        }
        PurchaseList list;
        const QDate day = first.addDays(random.bounded(days));
        const int tickets = 1 + random.bounded(4);
        std::set<std::pair<int, int>> seats;
        while (int(seats.size()) < tickets) {
            seats.insert({1 + random.bounded(5), 1 + random.bounded(23)});
        }
        for (const auto& [carriage, seat] : seats) {
            TicketRecord t;
            t.TrainDate = day;
            t.TrainNumber = 211;
            t.SID_Origin = QStringLiteral("A001");
            t.SID_Destination = QStringLiteral("A010");
            t.CarriageNumber = qint16(carriage);
            t.SeatNumber = qint16(seat);
            // The price tells how many tickets the transaction had, so a check after a kill can tell a
            // whole transaction from a part of one.
            t.TicketPrice = 100 * tickets;
            list.AddTicketRecord(ctx, t);
        }
        ui->last.clear();
        bool saved = checkout::funSaveTransaction(ctx, list);
        // Told that another window holds the database, the clerk presses the save again, as the message
        // asks; eight sellers saving without a pause can keep one of them waiting past its timeout.
        for (int again = 0; !saved && again < kBusyRetries && ui->last.contains(kTryAgain); ++again) {
            out << "retried busy\n";
            ui->last.clear();
            saved = checkout::funSaveTransaction(ctx, list);
        }
        if (saved) {
            out << "stored " << list.strTransactionID() << ' ' << list.rows().size() << '\n';
        } else if (ui->last.startsWith(QStringLiteral("重覆劃位，儲存失敗！"))) {
            out << "refused double\n";
        } else {
            out << "refused other " << QString(ui->last).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                << '\n';
        }
        out.flush();
    }
    if (pauseAfter >= 0) {
        ctx.sDatabaseName = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
        ctx.sBackupPath = folder + QDir::separator();
        ui->last.clear();
        if (modDB::Backup(ctx, false)) {
            out << "backup done\n";
        } else {
            out << "backup not done "
                << QString(ui->last).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) << '\n';
        }
    }
    return 0;
}
