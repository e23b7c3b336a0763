#include "data/Schema.h"

#include "core/QrlError.h"
#include "core/Version.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/DateColumns.h"
#include "data/ServerRoles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

// The schema's folder: beside the installed program (/usr/share/qrl/schema), else the source tree the
// program was built from; the copy built into the program when neither is there.
QString schemaFolder()
{
    static const QString folder = [] {
        const QString installed = QDir(QCoreApplication::applicationDirPath())
                                      .absoluteFilePath(QStringLiteral("../share/qrl/schema"));
        for (const QString& candidate : {installed, QStringLiteral(QRL_SOURCE_SCHEMA_DIR)}) {
            if (QFileInfo(QDir(candidate).filePath(QStringLiteral("tables.sql"))).isFile()) {
                return QDir(candidate).absolutePath() + QLatin1Char('/');
            }
        }
        return QStringLiteral(":/schema/");
    }();
    return folder;
}

QString resourceText(const QString& name)
{
    QFile f(schemaFolder() + name);
    if (!f.open(QIODevice::ReadOnly)) {
        throw QrlError(53, QStringLiteral("找不到結構描述：%1").arg(name), QStringLiteral("schema"));
    }
    return QString::fromUtf8(f.readAll());
}

QString literal(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QStringList stationCodes(Database& db)
{
    QStringList codes;
    Query q(db, QStringLiteral(R"(SELECT "車站代碼" FROM "B_車站代碼表" ORDER BY "車站代碼")"));
    while (q.next()) {
        codes << q.value(0).toString();
    }
    return codes;
}

QString pivotView(const QString& view, const QString& keyColumn, const QString& keyAlias,
                  const QString& headingColumn, const QString& valueColumn, const QString& table,
                  const QStringList& codes)
{
    QString sql = QStringLiteral("CREATE VIEW %1 AS SELECT %2 AS %3")
                      .arg(quoteIdentifier(view), quoteIdentifier(keyColumn), quoteIdentifier(keyAlias));
    for (const QString& code : codes) {
        sql += QStringLiteral(", MAX(CASE WHEN %1 = %2 THEN %3 END) AS %4")
                   .arg(quoteIdentifier(headingColumn), literal(code), quoteIdentifier(valueColumn),
                        quoteIdentifier(code));
    }
    sql += QStringLiteral(" FROM %1 GROUP BY %2").arg(quoteIdentifier(table), quoteIdentifier(keyColumn));
    return sql;
}

// A column declared TEXT in a file's CREATE TABLE text.
QRegularExpression fileTextColumn(const QString& column)
{
    return QRegularExpression(
        QStringLiteral(R"((%1\s+)TEXT\b)").arg(QRegularExpression::escape(quoteIdentifier(column))),
        QRegularExpression::CaseInsensitiveOption);
}

// The program's date columns that a database made before dates were typed still holds as plain
// text, as "table.column".
QStringList untypedDateColumns(Database& db)
{
    QStringList found;
    for (const DateColumn& c : DateColumns()) {
        const QString table = QString::fromUtf8(c.table);
        const QString column = QString::fromUtf8(c.column);
        QString type;
        if (db.engine() == Engine::Server) {
            type = db.scalar(QStringLiteral(R"(SELECT data_type FROM information_schema.columns
WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?)"),
                             {table, column})
                       .toString();
        } else {
            // The schema's stored text, as the file holds it now: a connection that changed it keeps
            // reading its earlier form until it is opened again.
            const QString sql =
                db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                          {table})
                    .toString();
            if (sql.contains(fileTextColumn(column))) {
                type = QStringLiteral("text");
            }
        }
        if (type.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0) {
            found << table + QLatin1Char('.') + column;
        }
    }
    return found;
}

// The file: the columns' declared types change in the schema's own text. TEXT and DATE_TEXT or
// TIMESTAMP_TEXT have the same (text) affinity, so nothing stored, compared or indexed changes: the
// engine's documented way for such a change, without copying the tables.
void declareFileDateColumns(Database& db, const QStringList& columns)
{
    QMap<QString, QString> tableSql;
    for (const DateColumn& c : DateColumns()) {
        const QString table = QString::fromUtf8(c.table);
        if (!columns.contains(table + QLatin1Char('.') + QString::fromUtf8(c.column))) {
            continue;
        }
        if (!tableSql.contains(table)) {
            tableSql[table] =
                db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                          {table})
                    .toString();
        }
        tableSql[table].replace(fileTextColumn(QString::fromUtf8(c.column)),
                                QStringLiteral("\\1") + (c.moment ? QStringLiteral("TIMESTAMP_TEXT")
                                                                  : QStringLiteral("DATE_TEXT")));
    }
    const qlonglong version = db.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    db.executeScript(QStringLiteral("PRAGMA writable_schema = ON;"));
    try {
        for (auto it = tableSql.cbegin(); it != tableSql.cend(); ++it) {
            db.execute(QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?"),
                       {it.value(), it.key()});
        }
        // Every connection reads the schema anew.
        db.executeScript(QStringLiteral("PRAGMA schema_version = %1;").arg(version + 1));
    } catch (...) {
        db.executeScript(QStringLiteral("PRAGMA writable_schema = OFF;"));
        throw;
    }
    db.executeScript(QStringLiteral("PRAGMA writable_schema = OFF;"));
    if (!db.integrityProblems(true).isEmpty()) {
        throw QrlError(11, QStringLiteral("日期欄位的型別無法更新，資料庫未變更"), QStringLiteral("schema"));
    }
}

// The server: each column becomes a date or a time stamp, its text read as one. The views over the
// sales, the day totals' trigger and the index of the date's text depend on the columns' type: they
// go first, and the rest of the upgrade makes them anew. A text that is no date stops the whole upgrade.
void typeServerDateColumns(Database& db, const QStringList& columns)
{
    db.executeScript(
        QStringLiteral(R"(DROP VIEW IF EXISTS "V_日期車次餘位表"; DROP VIEW IF EXISTS "V_車票檢視表";
DROP INDEX IF EXISTS "ix_售票_乘車日期文字";)"));
    if (db.hasTable(schema::SalesDaysTable())) {
        db.executeScript(QStringLiteral(R"(DROP TRIGGER IF EXISTS "tr_售票_每日統計" ON "O_售票紀錄";)"));
    }
    QMap<QString, QStringList> alterations;
    QMap<QString, QStringList> names;
    for (const DateColumn& c : DateColumns()) {
        const QString table = QString::fromUtf8(c.table);
        const QString column = QString::fromUtf8(c.column);
        if (!columns.contains(table + QLatin1Char('.') + column)) {
            continue;
        }
        const QString type = c.moment ? QStringLiteral("timestamp(0)") : QStringLiteral("date");
        alterations[table] << QStringLiteral("ALTER COLUMN %1 TYPE %2 USING NULLIF(btrim(%1), '')::%2")
                                  .arg(quoteIdentifier(column), type);
        names[table] << column;
    }
    for (auto it = alterations.cbegin(); it != alterations.cend(); ++it) {
        try {
            db.executeScript(QStringLiteral("ALTER TABLE %1 %2")
                                 .arg(quoteIdentifier(it.key()), it.value().join(QStringLiteral(", "))));
        } catch (const QrlError& e) {
            throw QrlError(
                e.number(),
                QStringLiteral("資料表 %1 的日期欄位（%2）有不是日期的內容，無法轉換；資料庫未變更")
                    .arg(it.key(), names[it.key()].join(QStringLiteral("、"))),
                QStringLiteral("schema"));
        }
    }
}

} // namespace

namespace schema {

QString StoredOrder(Database& db, const QString& table)
{
    try {
        // Run, not only prepared: a statement kept from before the table changed is checked anew.
        Query q(db, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoteIdentifier(table)));
        q.next();
        return QStringLiteral("rowid");
    } catch (const QrlError&) {
    }
    if (db.engine() != Engine::File) {
        return QString();
    }
    // A table without a rowid is its key's tree: its key's order is the only order it keeps.
    QMap<int, QString> key;
    Query q(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    while (q.next()) {
        if (const int place = q.value(5).toInt(); place > 0) {
            key[place] = quoteIdentifier(q.value(1).toString());
        }
    }
    return QStringList(key.values()).join(QStringLiteral(", "));
}

bool HasStoredOrder(Database& db, const QString& table)
{
    return !StoredOrder(db, table).isEmpty();
}

QStringList RequiredTables()
{
    return {
        QStringLiteral("B_車站代碼表"),    QStringLiteral("B_車次表"),         QStringLiteral("B_車票售價表"),
        QStringLiteral("B_列車座位表"),    QStringLiteral("B_車種代碼表"),     QStringLiteral("B_票別代碼表"),
        QStringLiteral("B_車程代碼表"),    QStringLiteral("O_售票紀錄"),       QStringLiteral("M_系統版本"),
        QStringLiteral("HeadLabelFormat"), QStringLiteral("DetailLabelFormat")};
}

QStringList OfficeTables()
{
    QStringList tables = RequiredTables();
    tables.insert(tables.indexOf(QStringLiteral("B_車種代碼表")), QStringLiteral("B_列車時刻表"));
    return tables << QStringLiteral("O_補印紀錄") << QStringLiteral("O_日結紀錄") << SalesDaysTable();
}

void CheckTables(Database& db)
{
    // The number the file engine gives a file that is not a database.
    constexpr int notADatabase = 26;
    QStringList missing;
    for (const QString& table : RequiredTables()) {
        if (!db.hasTable(table)) {
            missing << table;
        }
    }
    if (!missing.isEmpty()) {
        const QString advice = backup::DamageAdvice();
        throw QrlError(notADatabase,
                       QStringLiteral("資料庫檔案不是完整的售票系統資料庫（缺少資料表：%1）：%2")
                               .arg(missing.join(QStringLiteral("、")), db.path()) +
                           (advice.isEmpty() ? QString() : QStringLiteral("\r\n") + advice),
                       QStringLiteral("schema"), QrlError::Kind::Damaged);
    }
}

QrlError DamagedError(const QString& path)
{
    // The number the file engine gives a damaged file.
    constexpr int damaged = 11;
    const QString advice = backup::DamageAdvice();
    return QrlError(damaged,
                    QStringLiteral("資料庫檔案已損壞：%1").arg(path) +
                        (advice.isEmpty() ? QString() : QStringLiteral("\r\n") + advice),
                    QStringLiteral("schema"), QrlError::Kind::Damaged);
}

void CheckInstalled(Database& db)
{
    CheckTables(db);
    if (!db.integrityProblems(true).isEmpty()) {
        throw DamagedError(db.path());
    }
}

int Level()
{
    return 2;
}

namespace {

const QString kLevelMark = QStringLiteral("qrl schema level ");

} // namespace

int LevelOf(Database& db)
{
    if (db.engine() == Engine::File) {
        return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    }
    const QString comment =
        db.scalar(QStringLiteral(R"(SELECT obj_description(to_regclass('"M_系統版本"'), 'pg_class'))"))
            .toString();
    return comment.startsWith(kLevelMark) ? comment.mid(kLevelMark.size()).toInt() : 0;
}

void CheckLevel(Database& db, const QString& folder)
{
    const int level = LevelOf(db);
    if (level > Level()) {
        throw QrlError(3032,
                       QStringLiteral("資料庫的結構版本為 %1，比本程式（%2）所用的結構版本 %3 新，"
                                      "請安裝與資料庫相同或更新版本的程式")
                           .arg(level)
                           .arg(QStringLiteral(QRL_VERSION_STRING))
                           .arg(Level()),
                       QStringLiteral("schema"));
    }
    if (level < Level()) {
        throw QrlError(3033,
                       QStringLiteral("資料庫的結構版本為 %1，本程式（%2）需要結構版本 %3。\r\n"
                                      "請系統管理者先關閉所有售票視窗，再執行：qrl-admin upgrade %4")
                           .arg(level)
                           .arg(QStringLiteral(QRL_VERSION_STRING))
                           .arg(Level())
                           .arg(folder),
                       QStringLiteral("schema"));
    }
}

// The database records the form it is in; inside the caller's transaction on both engines.
static void recordLevel(Database& db)
{
    db.executeScript(
        db.engine() == Engine::File
            ? QStringLiteral("PRAGMA user_version = %1;").arg(Level())
            : QStringLiteral(R"(COMMENT ON TABLE "M_系統版本" IS '%1%2';)").arg(kLevelMark).arg(Level()));
}

void CreateCrossViews(Database& db)
{
    const QStringList codes = stationCodes(db);
    Transaction t(db);
    for (const char* v : {"V_票價交叉檢視表1", "V_票價交叉檢視表2", "V_列車時刻交叉檢視表"}) {
        db.execute(QStringLiteral("DROP VIEW IF EXISTS ") + quoteIdentifier(QString::fromUtf8(v)));
    }
    db.execute(pivotView(QStringLiteral("V_票價交叉檢視表1"), QStringLiteral("起站代碼"),
                         QStringLiteral("起站代碼"), QStringLiteral("迄站代碼"), QStringLiteral("翠嶺號票價"),
                         QStringLiteral("B_車票售價表"), codes));
    db.execute(pivotView(QStringLiteral("V_票價交叉檢視表2"), QStringLiteral("起站代碼"),
                         QStringLiteral("起站代碼"), QStringLiteral("迄站代碼"), QStringLiteral("青溪號票價"),
                         QStringLiteral("B_車票售價表"), codes));
    db.execute(pivotView(QStringLiteral("V_列車時刻交叉檢視表"), QStringLiteral("車次"),
                         QStringLiteral("車次"), QStringLiteral("車站代碼"), QStringLiteral("時刻"),
                         QStringLiteral("B_列車時刻表"), codes));
    t.commit();
}

// Each engine has its own form of the tables and views; the demo rows are the same for both.
static QString engineFolder(Database& db)
{
    return db.engine() == Engine::Server ? QStringLiteral("server/") : QString();
}

static bool isView(const QString& name)
{
    return name.startsWith(QLatin1String("V_"));
}

// Run after the tables are made, so that a table any script adds keeps its stored order too.
static void keepStoredOrder(Database& db)
{
    db.executeScript(resourceText(engineFolder(db) + QStringLiteral("row-order.sql")));
}

void Create(Database& db, bool demo)
{
    const QString folder = engineFolder(db);
    Transaction t(db);
    db.executeScript(resourceText(folder + QStringLiteral("tables.sql")));
    db.executeScript(resourceText(folder + QStringLiteral("sales-indexes.sql")));
    db.executeScript(resourceText(folder + QStringLiteral("sales-days.sql")));
    db.executeScript(resourceText(folder + QStringLiteral("office.sql")));
    db.executeScript(resourceText(folder + QStringLiteral("views.sql")));
    if (demo) {
        db.executeScript(resourceText(QStringLiteral("demo.sql"))
                             .replace(QStringLiteral("@QRL_VERSION@"), QStringLiteral(QRL_VERSION_STRING)));
    }
    CreateCrossViews(db);
    recordLevel(db);
    keepStoredOrder(db);
    KeepTransactionNumbersAhead(db);
    t.commit();
}

QStringList Upgrade(Database& db)
{
    QStringList added;
    const int level = LevelOf(db);
    if (level > Level()) {
        throw QrlError(3032,
                       QStringLiteral("資料庫的結構版本為 %1，比本程式（%2）所用的結構版本 %3 新，不會變更")
                           .arg(level)
                           .arg(QStringLiteral(QRL_VERSION_STRING))
                           .arg(Level()),
                       QStringLiteral("schema"));
    }
    Transaction t(db);
    const QStringList untyped = untypedDateColumns(db);
    const bool hadReprintCount = db.hasColumn(QStringLiteral("V_車票檢視表"), QStringLiteral("補印次數"));
    const bool retyped = !untyped.isEmpty() && db.engine() == Engine::Server;
    if (retyped) {
        typeServerDateColumns(db, untyped);
    }
    for (const char* table : {"O_補印紀錄", "O_日結紀錄"}) {
        if (!db.hasTable(QString::fromUtf8(table))) {
            added << QString::fromUtf8(table);
        }
    }
    db.executeScript(resourceText(engineFolder(db) + QStringLiteral("office.sql")));
    db.executeScript(resourceText(engineFolder(db) + QStringLiteral("sales-indexes.sql")));
    const bool daysKept = db.hasTable(SalesDaysTable());
    if (!daysKept || !db.hasColumn(SalesDaysTable(), QStringLiteral("車站代碼"))) {
        // Totals kept by the triggers of earlier versions, one row a day, are made anew in this
        // version's form and counted from the sales; the script drops the triggers.
        if (daysKept) {
            db.execute(QStringLiteral("DROP TABLE ") + quoteIdentifier(SalesDaysTable()));
        }
        db.executeScript(resourceText(engineFolder(db) + QStringLiteral("sales-days.sql")));
        FillSalesDays(db);
        added << (daysKept ? SalesDaysTable() + QStringLiteral(".車站代碼") : SalesDaysTable());
    } else if (retyped) {
        db.executeScript(resourceText(engineFolder(db) + QStringLiteral("sales-days.sql")));
    }
    if (!db.hasColumn(QStringLiteral("DetailLabelFormat"), QStringLiteral("QRSize"))) {
        // The column's type as each engine's own schema gives it.
        db.execute(
            db.engine() == Engine::Server
                ? QStringLiteral(
                      R"(ALTER TABLE "DetailLabelFormat" ADD COLUMN "QRSize" double precision NOT NULL DEFAULT 0)")
                : QStringLiteral(
                      R"(ALTER TABLE "DetailLabelFormat" ADD COLUMN "QRSize" REAL NOT NULL DEFAULT 0)"));
        added << QStringLiteral("DetailLabelFormat.QRSize");
    }
    if (retyped || !hadReprintCount) {
        // The fixed views are made anew from this version's definitions.
        db.execute(QStringLiteral(R"(DROP VIEW IF EXISTS "V_日期車次餘位表")"));
        db.execute(QStringLiteral(R"(DROP VIEW IF EXISTS "V_車票檢視表")"));
        db.executeScript(resourceText(engineFolder(db) + QStringLiteral("views.sql")));
        if (!hadReprintCount) {
            added << QStringLiteral("V_車票檢視表.補印次數");
        }
    }
    if (level < Level()) {
        recordLevel(db);
        added << QStringLiteral("schema level %1").arg(Level());
    }
    for (const QString& table : db.tableNames()) {
        if (!isView(table) && !HasStoredOrder(db, table)) {
            added << table + QStringLiteral(".rowid");
        }
    }
    keepStoredOrder(db);
    KeepTransactionNumbersAhead(db);
    if (!untyped.isEmpty() && db.engine() == Engine::File) {
        declareFileDateColumns(db, untyped);
    }
    for (const QString& column : untyped) {
        added << column + QStringLiteral(" (date type)");
    }
    if (db.engine() == Engine::Server) {
        // Tables added now are the windows' too, with the same rights as the others.
        for (const QString& role : serverroles::WindowRoles(db)) {
            serverroles::GrantWindowRole(db, role);
        }
    }
    t.commit();
    return added;
}

QString SalesDaysTable()
{
    return QStringLiteral("O_每日售票統計");
}

namespace {

// The day a sale counts on, as the engine's triggers take it from the moment of sale.
QString saleDay(Database& db)
{
    return db.engine() == Engine::Server ? QStringLiteral(R"("f_售票_發售日期"("購票日期"))")
                                         : QStringLiteral(R"(substr("購票日期", 1, 10))");
}

// Each day's figures counted from the sales themselves, in the kept table's column order.
QString salesByDaySql(Database& db)
{
    return QStringLiteral(R"(SELECT %1,
       SUM(CASE WHEN "退票" = 0 THEN 1 ELSE 0 END),
       SUM(CASE WHEN "退票" = 0 THEN COALESCE("票價", 0) ELSE 0 END),
       SUM(CASE WHEN "退票" <> 0 THEN 1 ELSE 0 END),
       SUM(CASE WHEN "退票" <> 0 THEN COALESCE("退票金額", 0) ELSE 0 END)
FROM "O_售票紀錄" WHERE "購票日期" IS NOT NULL GROUP BY 1)")
        .arg(saleDay(db));
}

} // namespace

QList<BatchStatement> AddToSalesDay(Database& db, const QDate& day, const QString& station,
                                    const DayFigures& figures)
{
    const QVariantList values{figures.sold, figures.amount, figures.refunded, figures.fees};
    if (db.engine() == Engine::Server) {
        // Two windows of a station meeting on the first sale of a day: the second adds to the first's row.
        return {
            {QStringLiteral(
                 R"(INSERT INTO "O_每日售票統計" AS d ("發售日期", "車站代碼", "已發售張數", "發售金額", "已退票張數", "退票手續費")
VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT ("發售日期", "車站代碼") DO UPDATE SET
    "已發售張數" = d."已發售張數" + EXCLUDED."已發售張數", "發售金額" = d."發售金額" + EXCLUDED."發售金額",
    "已退票張數" = d."已退票張數" + EXCLUDED."已退票張數", "退票手續費" = d."退票手續費" + EXCLUDED."退票手續費")"),
             QVariantList{day, station} + values}};
    }
    // The file's engine knows no upsert; both statements write one row by its key, so neither opens a
    // statement journal, and the file's writer lock keeps any other window out between them.
    return {
        {QStringLiteral(R"(INSERT OR IGNORE INTO "O_每日售票統計" ("發售日期", "車站代碼") VALUES (?, ?))"),
         {day, station}},
        {QStringLiteral(
             R"(UPDATE "O_每日售票統計" SET "已發售張數" = "已發售張數" + ?, "發售金額" = "發售金額" + ?,
    "已退票張數" = "已退票張數" + ?, "退票手續費" = "退票手續費" + ? WHERE "發售日期" = ? AND "車站代碼" = ?)"),
         values + QVariantList{day, station}}};
}

void KeepTransactionNumbersAhead(Database& db)
{
    if (db.engine() != Engine::Server) {
        return;
    }
    db.executeScript(resourceText(QStringLiteral("server/numbering.sql")));
    const QString highest = db.scalar(QStringLiteral(R"(SELECT "交易編號" FROM "O_售票紀錄"
        WHERE "交易編號" >= 'X' AND "交易編號" < 'Y' ORDER BY "交易編號" DESC LIMIT 1)"))
                                .toString();
    bool digits = highest.size() >= 7;
    const qint64 counter = digits ? highest.right(7).toLongLong(&digits) : 0;
    db.moveSequencePast(TransactionSequence(), digits ? counter : 0);
}

QString TransactionSequence()
{
    return QStringLiteral("s_交易編號");
}

void FillSalesDays(Database& db)
{
    Transaction t(db);
    db.execute(QStringLiteral("DELETE FROM ") + quoteIdentifier(SalesDaysTable()));
    db.execute(QStringLiteral(
                   R"(INSERT INTO %1 ("發售日期", "已發售張數", "發售金額", "已退票張數", "退票手續費") )")
                   .arg(quoteIdentifier(SalesDaysTable())) +
               salesByDaySql(db));
    t.commit();
}

QStringList SalesDaysDisagreement(Database& db)
{
    using Figures = std::array<qint64, 4>;
    const auto read = [&db](const QString& sql) {
        QMap<QString, Figures> days;
        Query q(db, sql);
        while (q.next()) {
            Figures f{};
            for (int i = 0; i < 4; ++i) {
                f[size_t(i)] = q.value(i + 1).toLongLong();
            }
            // A day whose sales were all deleted keeps a row of zeros.
            if (f != Figures{}) {
                days.insert(q.value(0).toString(), f);
            }
        }
        return days;
    };
    const QMap<QString, Figures> kept = read(
        QStringLiteral(
            R"(SELECT "發售日期", SUM("已發售張數"), SUM("發售金額"), SUM("已退票張數"), SUM("退票手續費")
FROM %1 GROUP BY "發售日期")")
            .arg(quoteIdentifier(SalesDaysTable())));
    const QMap<QString, Figures> counted = read(salesByDaySql(db));
    QStringList wrong;
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        if (kept.value(it.key()) != it.value()) {
            wrong << it.key();
        }
    }
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        if (!counted.contains(it.key())) {
            wrong << it.key();
        }
    }
    wrong.sort();
    return wrong;
}

void CreateDatabaseFile(const QString& path, const QString& password, bool demo)
{
    if (QFileInfo::exists(path)) {
        throw QrlError(58, QStringLiteral("資料庫檔案已存在，不會覆寫：%1").arg(path),
                       QStringLiteral("schema"));
    }
    if (password.isEmpty()) {
        throw QrlError(5, QStringLiteral("未提供資料庫密碼"), QStringLiteral("schema"));
    }
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        {
            auto db = Database::open(ConnectionString{temp, password}, Database::OpenMode::Create);
            Create(*db, demo);
            db->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        }
        QFile::remove(temp + QStringLiteral("-wal"));
        QFile::remove(temp + QStringLiteral("-shm"));
        if (!QFile::rename(temp, path)) {
            throw QrlError(75, QStringLiteral("無法建立資料庫檔案：%1").arg(path), QStringLiteral("schema"));
        }
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-wal"));
        QFile::remove(temp + QStringLiteral("-shm"));
        throw;
    }
}

void CreateOnServer(const ConnectionString& cs, bool demo)
{
    auto db = Database::open(cs);
    const QStringList existing = db->tableNames();
    if (!existing.isEmpty()) {
        throw QrlError(58,
                       QStringLiteral("資料庫已有資料表（%1 等 %2 個），不會覆寫：%3")
                           .arg(existing.first())
                           .arg(existing.size())
                           .arg(db->path()),
                       QStringLiteral("schema"));
    }
    // The server's own text must hold every station name and compare as the file does.
    const QString encoding = db->scalar(QStringLiteral("SHOW server_encoding")).toString();
    if (encoding != QLatin1String("UTF8")) {
        throw QrlError(58, QStringLiteral("資料庫的編碼必須是 UTF8，而不是 %1：%2").arg(encoding, db->path()),
                       QStringLiteral("schema"));
    }
    // The server's definitions are transactional: a failure leaves the database empty.
    Create(*db, demo);
}

} // namespace schema
