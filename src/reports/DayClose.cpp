/*
 * Works out what cash a day should have brought in, stores that as the day's close and prints it.
 * Compute takes the start of its period from the previous day's stored close, so closes chain
 * through the table. Save runs Compute inside a transaction and inserts the row that Stored reads
 * back later. Sheet turns a close into rows of text, which WritePdf draws on a page. A period
 * leaves out its start and takes in its end, so a movement on the boundary falls in the earlier
 * period.
 */
#include "reports/DayClose.h"

#include "core/DataFiles.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSysInfo>

#include <algorithm>

namespace dayclose {

namespace {

const QString kShown = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// Moments are kept to the second.
QDateTime toSecond(const QDateTime& at)
{
    const QTime t = at.time();
    return QDateTime(at.date(), QTime(t.hour(), t.minute(), t.second()));
}

// The last second of a day: as an excluded start it lets the next day begin at 00:00:00, as an
// included end it closes the day itself.
QDateTime dayEnd(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59));
}

QString shownMoment(const QDateTime& at)
{
    return at.toString(kShown);
}

QString workstation()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("(未知)") : host;
}

} // namespace

QString Title()
{
    return QStringLiteral("日結作業");
}

QString MissingTableText()
{
    return QStringLiteral("此資料庫尚無日結紀錄表，無法日結。\r\n\r\n請先以 qrl-admin upgrade 更新資料庫。");
}

bool Available(Database& db)
{
    return db.hasTable(QStringLiteral("O_日結紀錄"));
}

QString AmountText(qint64 amount)
{
    // Thousands separated as in the daily report, whatever the machine's locale.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(amount);
}

std::optional<Close> Stored(Database& db, const QDate& day)
{
    // The values are read by position, so this column order and the indexes 0 to 9 must change
    // together. Expected cash and difference are left out because Figures and Close derive them.
    Query q(db,
            QStringLiteral(
                R"(SELECT "日結時間", "工作站", "起算時間", "截止時間", "發售張數", "發售金額", "退票張數", )"
                R"("退還金額", "退票手續費", "實點現金" FROM "O_日結紀錄" WHERE "日結日期" = ?)"),
            {day});
    if (!q.next()) {
        return std::nullopt;
    }
    Close c;
    c.closedAt = q.value(0).toDateTime();
    c.workstation = q.value(1).toString();
    c.figures.day = day;
    c.figures.from = q.value(2).toDateTime();
    c.figures.to = q.value(3).toDateTime();
    c.figures.saleCount = q.value(4).toInt();
    c.figures.saleAmount = q.value(5).toLongLong();
    c.figures.refundCount = q.value(6).toInt();
    c.figures.refundPaid = q.value(7).toLongLong();
    c.figures.refundFees = q.value(8).toLongLong();
    c.counted = q.value(9).toLongLong();
    return c;
}

Figures Compute(Database& db, const QDate& day, const QDateTime& now)
{
    Figures f;
    f.day = day;
    // What came after the day before's close, or from this day's midnight on.
    const QVariant before = db.scalar(
        QStringLiteral(R"(SELECT "截止時間" FROM "O_日結紀錄" WHERE "日結日期" = ?)"), {day.addDays(-1)});
    // Without a close for the day before, the start is that day's 23:59:59 and counting begins at
    // 00:00:00. If Monday was closed at 18:00:00, a ticket sold on Monday at 18:30 counts towards
    // Tuesday.
    f.from = before.isValid() ? before.toDateTime() : dayEnd(day.addDays(-1));
    // A day closed at 17:30:00 ends there; a past day closed later ends at its own 23:59:59.
    f.to = std::min(toSecond(now), dayEnd(day));

    // Refunded tickets count here too, at full fare, because refunds are taken off separately. A
    // ticket of 100 sold and refunded in one period with a fee of 10 adds 100 here and 90 to
    // refundPaid, leaving 10 expected. Without rows SUM is null, and COALESCE makes it 0.
    Query sales(db,
                QStringLiteral(R"(SELECT COUNT(*), COALESCE(SUM("票價"), 0) FROM "O_售票紀錄" )"
                               R"(WHERE "購票日期" > ? AND "購票日期" <= ?)"),
                {f.from, f.to});
    if (sales.next()) {
        f.saleCount = sales.value(0).toInt();
        f.saleAmount = sales.value(1).toLongLong();
    }
    // Chosen by refund date, not purchase date: a ticket sold last week and refunded today lowers
    // today's cash. A missing fee counts as 0.
    Query refunds(db,
                  QStringLiteral(R"(SELECT COUNT(*), COALESCE(SUM("票價" - COALESCE("退票金額", 0)), 0), )"
                                 R"(COALESCE(SUM("退票金額"), 0) FROM "O_售票紀錄" )"
                                 R"(WHERE "退票" <> 0 AND "退票日期" > ? AND "退票日期" <= ?)"),
                  {f.from, f.to});
    if (refunds.next()) {
        f.refundCount = refunds.value(0).toInt();
        f.refundPaid = refunds.value(1).toLongLong();
        f.refundFees = refunds.value(2).toLongLong();
    }
    return f;
}

Outcome Save(AppContext& ctx, const QDate& day, qint64 counted, Close* saved)
{
    Database& db = ctx.db();
    // One reading of the clock serves the future-day check, the end of the period and the closing
    // time, so they agree.
    const QDateTime now = ctx.clock().now();
    if (day > now.date()) {
        return Outcome::FutureDay;
    }
    Transaction t(db);
    if (Stored(db, day)) {
        return Outcome::AlreadyClosed;
    }
    Close c;
    c.figures = Compute(db, day, now);
    c.closedAt = toSecond(now);
    c.workstation = workstation();
    c.counted = counted;
    try {
        db.execute(
            QStringLiteral(
                R"(INSERT INTO "O_日結紀錄" ("日結日期", "日結時間", "工作站", "起算時間", "截止時間", )"
                R"("發售張數", "發售金額", "退票張數", "退還金額", "退票手續費", "應有現金", "實點現金", "差額") )"
                R"(VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
            {day, c.closedAt, c.workstation, c.figures.from, c.figures.to, c.figures.saleCount,
             c.figures.saleAmount, c.figures.refundCount, c.figures.refundPaid, c.figures.refundFees,
             c.figures.expected(), c.counted, c.difference()});
    } catch (const QrlError& e) {
        // Another window closed the day between the check and the insert.
        if (e.kind() == QrlError::Kind::UniqueKey) {
            return Outcome::AlreadyClosed;
        }
        throw;
    }
    t.commit();
    // Filled after the commit, so the caller's Close stays untouched on the other outcomes. The
    // pointer may be null.
    if (saved) {
        *saved = c;
    }
    return Outcome::Saved;
}

modExcel::WorkbookReport Sheet(const Close& close)
{
    const Figures& f = close.figures;
    modExcel::WorkbookReport r;
    r.title = Title();
    r.line = QStringLiteral("日結日期：") + f.day.toString(QStringLiteral("yyyy/MM/dd"));
    r.grid.headings = {QStringLiteral("項目"), QStringLiteral("內容")};
    r.grid.rows = {
        {QStringLiteral("日結時間"), shownMoment(close.closedAt)},
        {QStringLiteral("工作站"), close.workstation},
        {QStringLiteral("計算期間"), shownMoment(f.from) + QStringLiteral(" 之後 至 ") + shownMoment(f.to)},
        {QStringLiteral("發售張數"), QString::number(f.saleCount)},
        {QStringLiteral("發售金額"), AmountText(f.saleAmount)},
        {QStringLiteral("退票張數"), QString::number(f.refundCount)},
        {QStringLiteral("退還金額"), AmountText(f.refundPaid)},
        {QStringLiteral("退票手續費"), AmountText(f.refundFees)},
        {QStringLiteral("應有現金"), AmountText(f.expected())},
        {QStringLiteral("實點現金"), AmountText(close.counted)},
        {QStringLiteral("差額"), AmountText(close.difference())},
    };
    return r;
}

QString SheetPath(const QString& programFolder, const QDate& day, const QString& suffix)
{
    return QDir(QDir(programFolder).filePath(QStringLiteral("reports")))
        .filePath(QStringLiteral("日結-") + day.toString(QStringLiteral("yyyyMMdd")) + suffix);
}

void WritePdf(const QString& path, const Close& close)
{
    // Drawing goes to a side file, so a failure while drawing leaves an earlier sheet at `path` as
    // it was.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    // The day's figures are the office's: the sheet is made with the permissions of its data.
    if (!datafiles::Create(temp)) {
        throw QrlError(75, QStringLiteral("無法寫入日結表：%1").arg(path), QStringLiteral("dayclose"));
    }
    const modExcel::WorkbookReport sheet = Sheet(close);
    {
        // The inner block ends the painter and then the writer before the rename. Destruction runs
        // in reverse, so the writer is declared first.
        QPdfWriter pdf(temp);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setTitle(Title() + QLatin1Char(' ') + close.figures.day.toString(QStringLiteral("yyyy/MM/dd")));
        QPainter p;
        if (!p.begin(&pdf)) {
            throw QrlError(75, QStringLiteral("無法寫入日結表：%1").arg(path), QStringLiteral("dayclose"));
        }
        // Device units per millimetre: 300 / 25.4 is about 11.8, so the 20 mm left edge lies at
        // about 236.
        const double mm = pdf.resolution() / 25.4;
        QFont title(QStringLiteral("細明體"));
        title.setPointSize(18);
        title.setBold(true);
        p.setFont(title);
        double y = 20 * mm;
        p.drawText(QPointF(20 * mm, y + QFontMetricsF(title, &pdf).ascent()), sheet.title);
        y += 14 * mm;
        QFont body(QStringLiteral("細明體"));
        body.setPointSize(12);
        p.setFont(body);
        // Measured for the PDF's resolution; screen metrics would misplace the right-aligned
        // values.
        const QFontMetricsF fm(body, &pdf);
        p.drawText(QPointF(20 * mm, y + fm.ascent()), sheet.line);
        y += 12 * mm;
        // Rows start at 20 + 14 + 12 = 46 mm and take 10 mm each, so the 11 rows of Sheet end at
        // 156 mm. Nothing here starts a new page.
        for (const QStringList& row : sheet.grid.rows) {
            p.drawText(QPointF(20 * mm, y + fm.ascent()), row.at(0));
            const QString value = row.at(1);
            // Amounts line up at their right edge.
            p.drawText(QPointF(150 * mm - fm.horizontalAdvance(value), y + fm.ascent()), value);
            p.drawLine(QPointF(20 * mm, y + 8 * mm), QPointF(150 * mm, y + 8 * mm));
            y += 10 * mm;
        }
        if (!p.end()) {
            throw QrlError(75, QStringLiteral("無法寫入日結表：%1").arg(path), QStringLiteral("dayclose"));
        }
    }
    // QFile::rename does not overwrite, so the old sheet has to go first.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw QrlError(75, QStringLiteral("無法寫入日結表：%1").arg(path), QStringLiteral("dayclose"));
    }
}

} // namespace dayclose
