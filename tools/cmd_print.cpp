/*
 * Prints tickets, a sample ticket or a calibration page of a format into a PDF file. The arguments
 * are checked before the folder is opened, and the tickets, the format and the target file before
 * anything is printed. Then one of three branches runs, each setting the PDF path for modLabel,
 * printing, and clearing the path again. A print counts as done only if the engine reports success
 * and the file exists. Only the branch for stored tickets writes to the database: its reprint
 * records are committed after the file is there.
 */
#include "AdminCommand.h"

#include "aftersale/ReprintLog.h"
#include "core/Fonts.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "printing/modLabel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

int print(const AdminArgs& args)
{
    const QString format = args.value(QStringLiteral("format"));
    const QString pdf = args.value(QStringLiteral("pdf"));
    // A reason of blanks alone counts as none, so each reprint record carries some text.
    QString reason = args.value(QStringLiteral("reason")).trimmed();
    if (reason.isEmpty()) {
        reason = QStringLiteral("qrl-admin print");
    }
    const QString folder = args.path(0);
    // The first positional argument is the folder; the rest are ticket numbers.
    const QStringList positional = args.positional.mid(1);
    const QString password = admin::password(args, folder);
    if (pdf.isEmpty()) {
        return admin::fail(QStringLiteral("print: give the file to write with --pdf FILE"));
    }
    const QString target = QFileInfo(pdf).absoluteFilePath();
    // A format tried on the made-up sample ticket touches no sale and logs nothing.
    // A sheet of several labels that is partly used: the first ticket goes to this cell of it.
    int firstCell = 1;
    if (args.isSet(QStringLiteral("first-cell"))) {
        bool ok = false;
        firstCell = args.value(QStringLiteral("first-cell")).toInt(&ok);
        // toInt gives 0 for text that is no number, so ok tells a bad word from a real 0. Both are
        // refused: 1 is the lowest cell.
        if (!ok || firstCell < 1) {
            return admin::fail(QStringLiteral("print: --first-cell %1 is not a cell number from 1")
                                   .arg(args.value(QStringLiteral("first-cell"))));
        }
    }
    const bool sample = args.isSet(QStringLiteral("sample"));
    // The format's calibration page, for measuring how far off a printer prints.
    const bool calibration = args.isSet(QStringLiteral("calibration"));
    if (sample && calibration) {
        return admin::fail(QStringLiteral("print: give --sample or --calibration, not both"));
    }
    // Refuses when both sides are equal. --sample with ticket 123 gives true == true; no tickets
    // and neither option gives false == false. Tickets alone give false == true and go on.
    if ((sample || calibration) == !positional.isEmpty()) {
        return admin::fail(
            sample ? QStringLiteral("print: --sample prints the sample ticket alone; give no ticket number")
            : calibration
                ? QStringLiteral(
                      "print: --calibration prints the calibration page alone; give no ticket number")
                : QStringLiteral("print: give at least one ticket number, or --sample"));
    }

    installFontSubstitutes();
    // Only stored tickets need write use, for their reprint records.
    auto opened = admin::openFolder(QStringLiteral("print"), folder, password,
                                    sample || calibration ? admin::Use::Read : admin::Use::Write);
    if (!opened) {
        return 1;
    }
    AppContext& ctx = *opened;
    // Set even when no format was given, and then empty; the closing messages read it again after
    // the print to name the format.
    ctx.strLabelID = format;
    try {
        QStringList unknown;
        modLabel::LabelData tickets;
        // All numbers are looked up before the command stops, so one message names every unknown
        // ticket, and one unknown number keeps the whole run from printing. A number given twice
        // gets two entries here, two reprint records, and counts as two in the last line.
        for (const QString& ticket : std::as_const(positional)) {
            const QVariant sold = ctx.dbMain->scalar(
                QStringLiteral(R"(SELECT 1 FROM "O_售票紀錄" WHERE "車票編號" = ?)"), {ticket});
            if (!sold.isValid()) {
                unknown << ticket;
            }
            tickets.append({ticket, QStringLiteral("1")});
        }
        if (!unknown.isEmpty()) {
            return admin::fail(
                QStringLiteral("print: no sold ticket %1").arg(unknown.join(QStringLiteral(", "))));
        }
        // An empty format is passed on to the engine as it is; only a given one must exist.
        if (!format.isEmpty() &&
            !ctx.dbMain
                 ->scalar(QStringLiteral(R"(SELECT 1 FROM "HeadLabelFormat" WHERE "LabelID" = ?)"), {format})
                 .isValid()) {
            return admin::fail(QStringLiteral("print: no ticket format %1").arg(format));
        }
        // A file left from an earlier run must not pass for this one's.
        if (QFile::exists(target) && !QFile::remove(target)) {
            return admin::fail(QStringLiteral("print: cannot replace %1").arg(target));
        }
        {
            // Said before anything is printed or logged, in the tool's words.
            QFile probe(target);
            if (!probe.open(QIODevice::WriteOnly)) {
                return admin::fail(
                    QStringLiteral("print: cannot write %1: %2").arg(target, probe.errorString()));
            }
            probe.close();
            probe.remove();
        }
        if (calibration) {
            // The path stays set in modLabel until it is set to an empty string, so it is cleared
            // right after the print and before the result is looked at.
            modLabel::SetPdfOutput(target);
            const bool printed = modLabel::PrintCalibration(ctx, 0, format);
            modLabel::SetPdfOutput(QString());
            const auto* console = dynamic_cast<const admin::ConsoleInteraction*>(&ctx.ui());
            // The engine's answer alone is not enough: the file must be there as well. The general
            // message is left out if the console has already told the reason, so the user does not
            // get two.
            if (!printed || !QFile::exists(target)) {
                return console && console->told()
                           ? 1
                           : admin::fail(QStringLiteral("print: the calibration page was not printed"));
            }
            admin::out(QStringLiteral("the calibration page of format %1 written to %2")
                           .arg(format.isEmpty() ? ctx.strLabelID : format, target));
            return 0;
        }
        if (sample) {
            modLabel::SetPdfOutput(target);
            const bool printed = modLabel::PrintSample(ctx, 0, format);
            modLabel::SetPdfOutput(QString());
            const auto* console = dynamic_cast<const admin::ConsoleInteraction*>(&ctx.ui());
            if (!printed || !QFile::exists(target)) {
                return console && console->told()
                           ? 1
                           : admin::fail(QStringLiteral("print: the sample was not printed"));
            }
            admin::out(QStringLiteral("the sample ticket with format %1 written to %2 (nothing logged)")
                           .arg(format.isEmpty() ? ctx.strLabelID : format, target));
            return 0;
        }
        // A stored ticket printed again is a reprint: logged with the run, so a run that fails logs nothing.
        Transaction logged(*ctx.dbMain);
        const bool logging = reprintlog::Available(*ctx.dbMain);
        if (logging) {
            for (const QString& ticket : std::as_const(positional)) {
                reprintlog::Record(ctx, ticket, reason);
            }
        } else {
            // Used as a warning here: the result is dropped and the tickets are printed all the
            // same.
            admin::fail(QStringLiteral("print: this database has no reprint log; the reprints are not logged "
                                       "(qrl-admin upgrade adds it)"));
        }
        modLabel::SetPdfOutput(target);
        // The field name tells the engine which column the numbers in tickets belong to. firstCell
        // is 1 unless --first-cell was given, so a print starts at the first cell of the sheet.
        const bool printed =
            modLabel::PrintLable(ctx, 0, format, QStringLiteral("車票編號"), tickets, nullptr, firstCell);
        modLabel::SetPdfOutput(QString());
        if (!printed || !QFile::exists(target)) {
            // The engine has told why in its own line.
            const auto* console = dynamic_cast<const admin::ConsoleInteraction*>(&ctx.ui());
            return console && console->told()
                       ? 1
                       : admin::fail(QStringLiteral("print: the tickets were not printed"));
        }
        // The last step that can still fail. A QrlError here is reported as a failed run, although
        // the PDF has already been written.
        logged.commit();
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("print: %1").arg(e.description()));
    }
    admin::out(QStringLiteral("%1 ticket(s) with format %2 written to %3")
                   .arg(positional.size())
                   .arg(format.isEmpty() ? ctx.strLabelID : format, target));
    return 0;
}

const AdminCommand printCommand("print", {{"FOLDER", AdminArgKind::Folder}, {"[TICKETNO...]"}},
                                {{"format", "ID"},
                                 {"sample"},
                                 {"calibration"},
                                 {"first-cell", "N"},
                                 {"pdf", "FILE", AdminArgKind::OutFile, true},
                                 {"reason", "TEXT"},
                                 admin::kPasswordFile},
                                print, AdminCommand::Fonts);

} // namespace
