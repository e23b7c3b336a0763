/*
 * Lists the tickets printed again on one day, one tab-separated line per entry, and writes the
 * same rows to a workbook when --xlsx is given. The day is checked before the folder is opened,
 * and the presence of the reprint log before it is read. One pass over the entries both fills the
 * grid and prints the lines, so the workbook step comes after the console output.
 */
#include "AdminCommand.h"

#include "aftersale/ReprintLog.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "reports/modExcel.h"

#include <QDir>
#include <QFileInfo>

namespace {

int reprints(const AdminArgs& args)
{
    const QString dateText = args.value(QStringLiteral("date"));
    const QString xlsx = args.value(QStringLiteral("xlsx"));
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
    QDate day = QDate::fromString(dateText.trimmed(), QStringLiteral("yyyy/MM/dd"));
    if (!day.isValid()) {
        day = QDate::fromString(dateText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    }
    if (!day.isValid()) {
        return admin::fail(QStringLiteral("reprints: give the day as --date yyyy/mm/dd"));
    }
    // openFolder has already written the reason when it returns null; the context it returns keeps
    // the installation held until this function ends.
    auto ctx = admin::openFolder(QStringLiteral("reprints"), folder, password);
    if (!ctx) {
        return 1;
    }
    try {
        if (!reprintlog::Available(*ctx->dbMain)) {
            return admin::fail(
                QStringLiteral("reprints: this database has no reprint log (qrl-admin upgrade adds it)"));
        }
        const QList<reprintlog::Entry> entries = reprintlog::ForDay(*ctx->dbMain, day);
        ReportGrid grid;
        grid.headings = {QStringLiteral("補印時間"), QStringLiteral("車票編號"), QStringLiteral("工作站"),
                         QStringLiteral("補印原因")};
        for (const reprintlog::Entry& e : entries) {
            // The grid takes the text as stored, the console its visible form: a tab inside a
            // reason is shown as \t and cannot be mistaken for a column break.
            grid.rows.append({e.moment, e.ticket, e.workstation, e.reason});
            admin::out(QStringList{admin::visible(e.moment), admin::visible(e.ticket),
                                   admin::visible(e.workstation), admin::visible(e.reason)}
                           .join(QLatin1Char('\t')));
        }
        const QString dayText = day.toString(QStringLiteral("yyyy/MM/dd"));
        admin::out(QStringLiteral("%1: %2 reprint(s)").arg(dayText).arg(entries.size()));
        if (!xlsx.isEmpty()) {
            // A day without entries is a plain answer with status 0 after the count line, but with
            // --xlsx it becomes status 1, since no file is made.
            if (entries.isEmpty()) {
                return admin::fail(
                    QStringLiteral("reprints: no reprints on %1; no workbook written").arg(dayText));
            }
            modExcel::WorkbookReport report;
            report.title = QStringLiteral("車票補印紀錄");
            report.line = QStringLiteral("補印日期：") + dayText;
            report.grid = grid;
            const QString target = QFileInfo(xlsx).absoluteFilePath();
            modExcel::WriteWorkbook(target, report);
            admin::out(QStringLiteral("written to %1").arg(target));
        }
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("reprints: %1").arg(e.description()));
    }
    return 0;
}

const AdminCommand reprintsCommand("reprints", {{"FOLDER", AdminArgKind::Folder}},
                                   {{"date", "yyyy/mm/dd", AdminArgKind::Text, true},
                                    {"xlsx", "FILE", AdminArgKind::OutFile},
                                    admin::kPasswordFile},
                                   reprints);

} // namespace
