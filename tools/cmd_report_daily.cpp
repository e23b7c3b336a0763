/*
 * Writes one day's ticket sales to a workbook and prints the day's totals. The arguments are
 * checked first, then the folder is held for reading, and only then is the database opened, so a
 * wrong date costs no connection. The ticket list and the totals come from the same snapshot and
 * go into the workbook together. A refusal and a QrlError from the database work both end as a
 * line on standard error and status 1.
 */
#include "AdminCommand.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"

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
        // A day that fits the pattern but not the calendar, such as 2023/02/29, is invalid too.
        if (day.isValid()) {
            return day;
        }
    }
    return std::nullopt;
}

int reportDaily(const AdminArgs& args)
{
    const QString dateText = args.value(QStringLiteral("date"));
    const QString xlsx = args.value(QStringLiteral("xlsx"));
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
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
        return admin::fail(QStringLiteral(
            "report-daily: no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
    }
    // Written out again from the parsed day, so 2024-03-05 appears as 2024/03/05 in the messages
    // and the workbook.
    const QString dayText = day->toString(QStringLiteral("yyyy/MM/dd"));
    const QString target = QFileInfo(xlsx).absoluteFilePath();
    // Kept in a local until the function returns, so the hold outlasts the database opened below;
    // holdFolder has already told the reason when it gives none.
    const auto hold = admin::holdFolder(QStringLiteral("report-daily"), folder, admin::Use::Read);
    if (!hold) {
        return 1;
    }
    try {
        auto db = Database::open(cs);
        // The list and its total are read in one state of the database.
        const ReadSnapshot snapshot(*db);
        const ReportGrid list = dailyreport::TicketList(*db, day);
        // Tested before the workbook is written, so a day without sales leaves a file already at
        // the target as it was.
        if (modExcel::CopiedRowCount(list) == 0) {
            return admin::fail(
                QStringLiteral("report-daily: no sales on %1; no workbook written").arg(dayText));
        }
        const dailyreport::DailyTotals totals = dailyreport::Totals(*db, day);
        modExcel::WriteWorkbook(target, dailyreport::Workbook(list, totals, dayText));
        // The path goes in last: a later arg would take a %2 inside it for a place to fill.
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

const AdminCommand reportDailyCommand("report-daily", {{"FOLDER", AdminArgKind::Folder}},
                                      {{"date", "yyyy/mm/dd", AdminArgKind::Text, true},
                                       {"xlsx", "FILE", AdminArgKind::OutFile, true},
                                       admin::kPasswordFile},
                                      reportDaily);

} // namespace
