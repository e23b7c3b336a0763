#include "AdminCommand.h"
#include "data/InstallConfig.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "reports/DailyReport.h"
#include "reports/modExcel.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The day as the clerk writes it, yyyy/mm/dd (yyyy-mm-dd also reads).
std::optional<QDate> readDay(const QString& text)
{
    for (const QString& pattern : {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate day = QDate::fromString(text.trimmed(), pattern);
        if (day.isValid()) {
            return day;
        }
    }
    return std::nullopt;
}

int reportDaily(QStringList args)
{
    const QString dateText = admin::takeOption(args, QStringLiteral("--date"));
    const QString xlsx = admin::takeOption(args, QStringLiteral("--xlsx"));
    // The folder is the one argument that is not an option; the password may come from its qrl.conf.
    QStringList positional = args;
    admin::takeOption(positional, QStringLiteral("--password-file"));
    if (positional.size() != 1 || positional.first().startsWith(QStringLiteral("--"))) {
        return admin::fail(QStringLiteral("report-daily: expected one FOLDER, got: %1").arg(positional.join(QLatin1Char(' '))));
    }
    const QString folder = QDir(positional.first()).absolutePath();
    const QString password = admin::takePassword(args, folder);
    const std::optional<QDate> day = readDay(dateText);
    if (!day) {
        return admin::fail(QStringLiteral("report-daily: give the sale day as --date yyyy/mm/dd"));
    }
    if (xlsx.isEmpty()) {
        return admin::fail(QStringLiteral("report-daily: give the workbook to write with --xlsx FILE"));
    }
    ConnectionString cs = installconfig::ReadConnection(folder);
    cs.password = password;
    // A server may take the password from the user's ~/.pgpass; the file has no other.
    if (password.isEmpty() && cs.engine == Engine::File) {
        return admin::fail(QStringLiteral("report-daily: no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
    }
    const QString dayText = day->toString(QStringLiteral("yyyy/MM/dd"));
    const QString target = QFileInfo(xlsx).absoluteFilePath();
    try {
        auto db = Database::open(cs);
        const ReportGrid list = dailyreport::TicketList(*db, day);
        if (modExcel::CopiedRowCount(list) == 0) {
            return admin::fail(QStringLiteral("report-daily: no sales on %1; no workbook written").arg(dayText));
        }
        const dailyreport::DailyTotals totals = dailyreport::Totals(*db, day);
        modExcel::WriteWorkbook(target, dailyreport::Workbook(list, totals, dayText));
        admin::out(QStringLiteral("%1: %2 sold, %3 refunded, total %4; written to %5")
                       .arg(dayText)
                       .arg(totals.ticketCount)
                       .arg(totals.cancelTicketCount)
                       .arg(totals.totalAmount())
                       .arg(target));
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("report-daily: %1").arg(e.description()));
    }
    return 0;
}

const AdminCommand reportDailyCommand("report-daily",
                                      "report-daily FOLDER --date yyyy/mm/dd --xlsx FILE [--password-file FILE]",
                                      reportDaily);

} // namespace
