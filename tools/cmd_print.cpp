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

int print(QStringList args)
{
    const QString format = admin::takeOption(args, QStringLiteral("--format"));
    const QString pdf = admin::takeOption(args, QStringLiteral("--pdf"));
    QString reason = admin::takeOption(args, QStringLiteral("--reason")).trimmed();
    if (reason.isEmpty()) {
        reason = QStringLiteral("qrl-admin print");
    }
    QStringList positional = args;
    admin::takeOption(positional, QStringLiteral("--password-file"));
    if (positional.isEmpty() || positional.first().startsWith(QStringLiteral("--"))) {
        return admin::fail(QStringLiteral("print: missing FOLDER"));
    }
    const QString folder = QDir(positional.takeFirst()).absolutePath();
    const QString password = admin::takePassword(args, folder);
    if (pdf.isEmpty()) {
        return admin::fail(QStringLiteral("print: give the file to write with --pdf FILE"));
    }
    if (positional.isEmpty()) {
        return admin::fail(QStringLiteral("print: give at least one ticket number"));
    }
    for (const QString& p : std::as_const(positional)) {
        if (p.startsWith(QStringLiteral("--"))) {
            return admin::fail(QStringLiteral("print: unknown option %1").arg(p));
        }
    }
    const QString target = QFileInfo(pdf).absoluteFilePath();

    installFontSubstitutes();
    auto opened = admin::openFolder(QStringLiteral("print"), folder, password);
    if (!opened) {
        return 1;
    }
    AppContext& ctx = *opened;
    ctx.strLabelID = format;
    try {
        QStringList unknown;
        modLabel::LabelData tickets;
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
        // A file left from an earlier run must not pass for this one's.
        if (QFile::exists(target) && !QFile::remove(target)) {
            return admin::fail(QStringLiteral("print: cannot replace %1").arg(target));
        }
        // A stored ticket printed again is a reprint: logged with the run, so a run that fails logs nothing.
        Transaction logged(*ctx.dbMain);
        const bool logging = reprintlog::Available(*ctx.dbMain);
        if (logging) {
            for (const QString& ticket : std::as_const(positional)) {
                reprintlog::Record(ctx, ticket, reason);
            }
        } else {
            admin::fail(QStringLiteral("print: this database has no reprint log; the reprints are not logged "
                                       "(qrl-admin upgrade adds it)"));
        }
        modLabel::SetPdfOutput(target);
        const bool printed = modLabel::PrintLable(ctx, 0, format, QStringLiteral("車票編號"), tickets);
        modLabel::SetPdfOutput(QString());
        if (!printed || !QFile::exists(target)) {
            return admin::fail(QStringLiteral("print: the tickets were not printed"));
        }
        logged.commit();
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("print: %1").arg(e.description()));
    }
    admin::out(QStringLiteral("%1 ticket(s) with format %2 written to %3")
                   .arg(positional.size())
                   .arg(format.isEmpty() ? ctx.strLabelID : format, target));
    return 0;
}

const AdminCommand printCommand(
    "print", "print FOLDER --format ID --pdf FILE TICKETNO... [--reason TEXT] [--password-file FILE]", print);

} // namespace
