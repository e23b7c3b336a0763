// One seller for the concurrency test: a window of its own (own process, own connection) that runs
// checkouts of 1 to 4 reserved seats on one train through the program's own save, and writes one line
// per checkout: "stored TRANSACTION COUNT", "refused double" or "refused other TEXT".
#include "core/Clock.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <set>

namespace {

// Remembers the last message; no one is at this window to answer.
class Recorder : public Interaction
{
public:
    using Interaction::message;
    MsgResult message(const MessageRequest& request) override
    {
        last = request.text;
        return request.defaultButton.value_or(MsgResult::Ok);
    }
    int errorReport(const QString& reportText) override
    {
        last = reportText;
        return 3;
    }
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return false; }

    QString last;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: qrl-test-seller FOLDER SEED CHECKOUTS DAYS\n";
        return 2;
    }
    const QString folder = args.at(1);
    QRandomGenerator random(args.at(2).toUInt());
    const int checkouts = args.at(3).toInt();
    const int days = args.at(4).toInt();

    auto owned = std::make_unique<Recorder>();
    Recorder* ui = owned.get();
    AppContext ctx(std::make_unique<SystemClock>(), std::move(owned));
    ctx.programFolder = folder;
    ctx.sConnectionString = installconfig::ReadConnection(folder);
    ctx.sLocalStationID = QStringLiteral("A001");
    QTextStream out(stdout);
    try {
        ctx.dbMain = Database::open(ctx.sConnectionString);
    } catch (const QrlError& e) {
        QTextStream(stderr) << e.description() << "\n";
        return 1;
    }
    const QDate first = QDate::currentDate().addDays(2);
    for (int i = 0; i < checkouts; ++i) {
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
        if (checkout::funSaveTransaction(ctx, list)) {
            out << "stored " << list.strTransactionID() << ' ' << list.rows().size() << '\n';
        } else if (ui->last.startsWith(QStringLiteral("重覆劃位，儲存失敗！"))) {
            out << "refused double\n";
        } else {
            out << "refused other " << QString(ui->last).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                << '\n';
        }
        out.flush();
    }
    return 0;
}
