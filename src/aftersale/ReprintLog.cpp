/*
 * Keeps the log of reprinted tickets and runs the reprint itself. Reprint checks that the log
 * table exists, that the ticket was sold and that a reason was given, then writes the log row and
 * prints inside one transaction. ForTicket and ForDay read the log back through a shared row
 * reader.
 */
#include "aftersale/ReprintLog.h"

#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "printing/modLabel.h"

#include <QSysInfo>

namespace reprintlog {

namespace {

const QString kTable = QStringLiteral("O_補印紀錄");

// Columns are taken by position, so every query passed in must select ticket, time, workstation
// and reason in that order.
QList<Entry> read(Database& db, const QString& sql, const QVariantList& params)
{
    QList<Entry> entries;
    Query q(db, sql, params);
    while (q.next()) {
        Entry e;
        e.ticket = q.value(0).toString();
        const QVariant at = q.value(1);
        // A time that does not arrive as a date-time value is shown as its stored text.
        e.moment = at.typeId() == QMetaType::QDateTime
                       ? at.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                       : at.toString();
        e.workstation = q.value(2).toString();
        e.reason = q.value(3).toString();
        entries.append(e);
    }
    return entries;
}

} // namespace

QString MissingTableText()
{
    return QStringLiteral("此資料庫尚無補印紀錄表，無法補印。\r\n\r\n請先以 qrl-admin upgrade 更新資料庫。");
}

bool Available(Database& db)
{
    return db.hasTable(kTable);
}

QString Workstation()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("(未知)") : host;
}

QList<Entry> ForTicket(Database& db, const QString& ticket)
{
    return read(db,
                QStringLiteral(R"(SELECT "車票編號", "補印時間", "工作站", "補印原因" FROM "O_補印紀錄" )"
                               R"(WHERE "車票編號" = ? ORDER BY "補印時間", "車票編號")"),
                {ticket});
}

// The upper bound is exclusive: for 5 March, a reprint at 00:00:00 on 6 March belongs to the next
// day.
QList<Entry> ForDay(Database& db, const QDate& day)
{
    // A day is the range from its midnight to the next.
    return read(db,
                QStringLiteral(R"(SELECT "車票編號", "補印時間", "工作站", "補印原因" FROM "O_補印紀錄" )"
                               R"(WHERE "補印時間" >= ? AND "補印時間" < ? ORDER BY "補印時間", "車票編號")"),
                {day, day.addDays(1)});
}

// Checks nothing and opens no transaction; Reprint does both before calling it.
void Record(AppContext& ctx, const QString& ticket, const QString& reason)
{
    ctx.db().execute(
        QStringLiteral(R"(INSERT INTO "O_補印紀錄" ("車票編號", "補印時間", "工作站", "補印原因") )"
                       R"(VALUES (?, ?, ?, ?))"),
        {ticket, ctx.clock().now(), Workstation(), reason.trimmed()});
}

// The refund mark is not looked at, so a refunded ticket still counts as sold.
bool IsSoldTicket(Database& db, const QString& ticket)
{
    return db.scalar(QStringLiteral(R"(SELECT 1 FROM "O_售票紀錄" WHERE "車票編號" = ? LIMIT 1)"), {ticket})
        .isValid();
}

QString UnknownTicketText(const QString& ticket)
{
    return QStringLiteral("查無此車票\r\n\r\n〔車票編號：") + ticket +
           QStringLiteral("〕沒有售票紀錄，無法補印");
}

QString ReprintedText(const QString& ticket, const QString& destination)
{
    QString text = QStringLiteral("〔車票編號：") + ticket + QStringLiteral("〕已補印");
    if (!destination.isEmpty()) {
        text += QStringLiteral("\r\n\r\n") + destination;
    }
    return text;
}

// Each refusal shows its own message, while Printed and NotPrinted return without one from here.
Outcome Reprint(AppContext& ctx, const QString& ticket, const QString& reason, const QString& labelID,
                const QString& title)
{
    Database& db = ctx.db();
    if (!Available(db)) {
        ctx.ui().message(MissingTableText(), title, MsgIcon::Warning);
        return Outcome::Refused;
    }
    if (!IsSoldTicket(db, ticket)) {
        ctx.ui().message(UnknownTicketText(ticket), title, MsgIcon::Warning);
        return Outcome::Refused;
    }
    // A reason of spaces alone is refused, since Record would trim it to nothing.
    if (reason.trimmed().isEmpty()) {
        ctx.ui().message(QStringLiteral("請選擇或輸入補印原因"), title, MsgIcon::Warning);
        return Outcome::Refused;
    }
    // The row is written before printing, so an error while logging stops the label from being
    // printed. The commit comes only after PrintLable succeeds; a failed print returns before it.
    Transaction t(db);
    Record(ctx, ticket, reason);
    if (!modLabel::PrintLable(ctx, 0, labelID, QStringLiteral("車票編號"), {{ticket, QStringLiteral("1")}})) {
        return Outcome::NotPrinted;
    }
    t.commit();
    return Outcome::Printed;
}

} // namespace reprintlog
