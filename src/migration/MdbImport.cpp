#include "migration/MdbImport.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "migration/JetConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include <unistd.h>

namespace mdbimport {

namespace {

const QString kSource = QStringLiteral("mdbimport");
const QString kSales = QStringLiteral("O_售票紀錄");

TargetColumn col(const char* name, Kind kind)
{
    TargetColumn c;
    c.name = QString::fromUtf8(name);
    c.kind = kind;
    return c;
}

TargetColumn key(const char* name, Kind kind, bool caseless = false)
{
    TargetColumn c = col(name, kind);
    c.key = true;
    c.required = true;
    c.caseless = caseless;
    return c;
}

TargetColumn withDefault(const char* name, Kind kind, int value)
{
    TargetColumn c = col(name, kind);
    c.fallback = value;
    return c;
}

std::vector<TargetTable> makeTables()
{
    using K = Kind;
    std::vector<TargetTable> t;
    t.push_back(
        {QStringLiteral("B_車站代碼表"),
         {key("車站代碼", K::Text), col("車站名稱", K::Text), col("車站英文名稱", K::Text),
          col("車票編碼", K::Text), withDefault("主線", K::YesNo, 0), withDefault("雲峰線", K::YesNo, 0)},
         false});
    t.push_back({QStringLiteral("B_車次表"), {key("車次", K::Int32), col("車行方向", K::Int16)}, false});
    t.push_back({QStringLiteral("B_車票售價表"),
                 {key("起站代碼", K::Text), key("迄站代碼", K::Text), key("線別代碼", K::Int16),
                  col("翠嶺號票價", K::Amount), col("青溪號票價", K::Amount)},
                 false});
    // Seats have no key of their own; carriage and seat must still be there.
    TargetColumn carriage = col("車廂編號", K::Int16);
    TargetColumn seat = col("座位編號", K::Int16);
    carriage.required = true;
    seat.required = true;
    TargetTable seats{QStringLiteral("B_列車座位表"),
                      {carriage, seat, col("車站代碼", K::Text), col("欄", K::Int16), col("列", K::Int16),
                       withDefault("可劃位", K::YesNo, -1)},
                      false};
    t.push_back(seats);
    t.push_back({QStringLiteral("B_列車時刻表"),
                 {key("車次", K::Int32), key("車站代碼", K::Text), col("時刻", K::Text)},
                 true});
    t.push_back(
        {QStringLiteral("B_車種代碼表"), {key("車種代碼", K::Int16), col("車種名稱", K::Text)}, false});
    t.push_back(
        {QStringLiteral("B_票別代碼表"), {key("票別代碼", K::Int16), col("票別名稱", K::Text)}, false});
    t.push_back({QStringLiteral("B_車程代碼表"), {key("車程別", K::Int16), col("車程名稱", K::Text)}, false});
    t.push_back({kSales,
                 {key("車票編號", K::Text), col("購票日期", K::Moment), col("乘車日期", K::Date),
                  col("車線", K::Int16), withDefault("車次", K::Int32, 0), col("起站代碼", K::Text),
                  col("迄站代碼", K::Text), col("車種", K::Int16), withDefault("車廂編號", K::Int16, 0),
                  withDefault("座位編號", K::Int16, 0), col("票別", K::Int16), col("車程別", K::Int16),
                  col("票價", K::Amount), col("交易編號", K::Text), withDefault("退票", K::YesNo, 0),
                  col("退票日期", K::Moment), col("退票金額", K::Amount)},
                 false});
    // The office's reprint log and day closes: the old program kept neither.
    t.push_back({QStringLiteral("O_補印紀錄"),
                 {col("車票編號", K::Text), col("補印時間", K::Moment), col("工作站", K::Text),
                  col("補印原因", K::Text)},
                 true});
    t.push_back({QStringLiteral("O_日結紀錄"),
                 {key("日結日期", K::Date), col("日結時間", K::Moment), col("工作站", K::Text),
                  col("起算時間", K::Moment), col("截止時間", K::Moment), col("發售張數", K::Int32),
                  col("發售金額", K::Amount), col("退票張數", K::Int32), col("退還金額", K::Amount),
                  col("退票手續費", K::Amount), col("應有現金", K::Amount), col("實點現金", K::Amount),
                  col("差額", K::Amount)},
                 true});
    t.push_back(
        {QStringLiteral("M_系統版本"), {col("系統版本", K::Text), col("資料庫版本", K::Text)}, false});
    t.push_back({QStringLiteral("HeadLabelFormat"),
                 {key("LabelID", K::Text, true), col("LabelName", K::Text), col("DataTable", K::Text),
                  col("PrinterName", K::Text), col("PaperWidth", K::Length), col("PaperHeight", K::Length),
                  col("MarginTop", K::Length), col("MarginLeft", K::Length), col("LabelWidth", K::Length),
                  col("LabelHeight", K::Length), col("LabelCols", K::Int16), col("LabelRows", K::Int16),
                  col("LabelHD", K::Length), col("LabelVD", K::Length)},
                 false});
    t.push_back({QStringLiteral("DetailLabelFormat"),
                 {key("LabelID", K::Text, true), key("ItemNo", K::Int16), col("ColumnName", K::Text),
                  col("FormatText", K::Text), col("SetX", K::Length), col("SetY", K::Length),
                  col("Alignment", K::Int16), col("FontName", K::Text), col("FontSize", K::Int16),
                  withDefault("FontBold", K::YesNo, 0), withDefault("FontUnderline", K::YesNo, 0),
                  withDefault("FontItalic", K::YesNo, 0), withDefault("FontStrikeOut", K::YesNo, 0)},
                 false});
    return t;
}

bool isWhole(JetType type)
{
    return type == JetType::Byte || type == JetType::Int16 || type == JetType::Int32;
}

// A stored number as a whole number, when it is one.
std::optional<qint64> wholeOf(const JetValue& v)
{
    switch (v.type) {
    case JetType::Byte:
    case JetType::Int16:
    case JetType::Int32:
        return v.integer;
    case JetType::Money:
        return jetconvert::moneyToWhole(v.integer);
    case JetType::Single:
    case JetType::Double:
        return jetconvert::realToWhole(v.real);
    default:
        return std::nullopt;
    }
}

QString shownValue(const JetValue& v)
{
    switch (v.type) {
    case JetType::Money:
        return jetconvert::moneyText(v.integer);
    case JetType::Single:
        return QString::number(jetconvert::singleToDecimal(v.single), 'g', 17);
    case JetType::Double:
    case JetType::DateTime:
        return QString::number(v.real, 'g', 17);
    case JetType::Text:
    case JetType::Memo:
        return v.text;
    default:
        return QString::number(v.integer);
    }
}

struct Mapped
{
    const TargetTable* target = nullptr;
    // Per target column, the old column's index.
    std::vector<int> source;
    QStringList leftOut;
};

struct SeatKey
{
    qint64 travelDay = 0;
    qint64 train = 0;
    qint64 carriage = 0;
    qint64 seat = 0;
    bool operator==(const SeatKey&) const = default;
};

struct SeatKeyHash
{
    size_t operator()(const SeatKey& k) const
    {
        return std::hash<qint64>()(((k.travelDay * 1000003 + k.train) * 1009 + k.carriage) * 1013 + k.seat);
    }
};

// The sale row's place in the seat guard: line 1, class 1, not refunded; as the schema's unique index.
struct SeatGuard
{
    int ticket = -1, travel = -1, line = -1, train = -1, carriage = -1, seat = -1, carriageClass = -1,
        refunded = -1;
    std::unordered_map<SeatKey, QString, SeatKeyHash> taken;
};

int indexOf(const TargetTable& t, const QString& name)
{
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].name == name) {
            return int(i);
        }
    }
    return -1;
}

QString rowLabel(const TargetTable& t, qint64 rowNumber, const QVariantList& row)
{
    QStringList parts;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].key && row.at(int(i)).isValid()) {
            parts << t.columns[i].name + QLatin1Char(' ') + row.at(int(i)).toString();
        }
    }
    QString label = QStringLiteral("%1 row %2").arg(t.name).arg(rowNumber);
    if (!parts.isEmpty()) {
        label += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
    }
    return label;
}

QString shownDate(const QVariant& iso)
{
    const QDate d = QDate::fromString(iso.toString(), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : iso.toString();
}

class Importer
{
  public:
    Importer(JetFile& file, Result& result) : mFile(file), mResult(result) {}

    // Maps every table's columns; false when a table or column is missing or of a type that cannot be carried
    // over.
    bool mapTables();
    // Reads and checks every row; with a database, writes them too.
    void copyRows(Database* db);

  private:
    void copyTable(const Mapped& m, TableReport& report, Database* db);

    JetFile& mFile;
    Result& mResult;
    std::vector<Mapped> mMapped;
};

bool Importer::mapTables()
{
    QStringList missing;
    int present = 0;
    for (const TargetTable& t : Tables()) {
        if (t.newInSchema) {
            continue;
        }
        if (mFile.hasTable(t.name)) {
            ++present;
        } else {
            missing << t.name;
        }
    }
    if (present == 0) {
        throw QrlError(3078,
                       QStringLiteral("%1: not a ticket office database (none of its tables %2 is there)")
                           .arg(mFile.path(), QStringLiteral("B_車站代碼表, O_售票紀錄, HeadLabelFormat …")),
                       kSource);
    }
    for (const QString& name : missing) {
        mResult.problems << QStringLiteral("the old file has no table %1").arg(name);
    }
    for (const TargetTable& t : Tables()) {
        if (t.newInSchema || !mFile.hasTable(t.name)) {
            continue;
        }
        const std::unique_ptr<JetTable> src = mFile.table(t.name);
        Mapped m;
        m.target = &t;
        QSet<int> used;
        for (const TargetColumn& c : t.columns) {
            const int i = src->columnIndex(c.name);
            m.source.push_back(i);
            if (i < 0) {
                mResult.problems << QStringLiteral("%1 has no column %2").arg(t.name, c.name);
                continue;
            }
            used.insert(i);
            const JetType type = src->columns()[size_t(i)].type;
            if (!Accepts(c.kind, type)) {
                mResult.problems << QStringLiteral("%1.%2 is stored as %3, which that column cannot take")
                                        .arg(t.name, c.name, jetTypeName(type));
            }
        }
        for (size_t i = 0; i < src->columns().size(); ++i) {
            if (!used.contains(int(i))) {
                m.leftOut << src->columns()[i].name;
            }
        }
        mMapped.push_back(std::move(m));
    }
    QStringList others;
    for (const QString& name : mFile.tableNames()) {
        bool ours = false;
        for (const TargetTable& t : Tables()) {
            ours = ours || t.name.compare(name, Qt::CaseInsensitive) == 0;
        }
        if (!ours) {
            others << name;
        }
    }
    if (!others.isEmpty()) {
        mResult.notes << QStringLiteral("old tables the program does not use, left out: %1")
                             .arg(others.join(QStringLiteral(", ")));
    }
    return mResult.problems.isEmpty();
}

void Importer::copyRows(Database* db)
{
    mResult.tables.clear();
    size_t next = 0;
    for (const TargetTable& t : Tables()) {
        TableReport report;
        report.table = t.name;
        if (t.newInSchema) {
            report.leftEmpty = true;
        } else {
            const Mapped& m = mMapped.at(next++);
            report.leftOut = m.leftOut;
            copyTable(m, report, db);
        }
        mResult.tables.push_back(report);
    }
}

void Importer::copyTable(const Mapped& m, TableReport& report, Database* db)
{
    const TargetTable& t = *m.target;
    const std::unique_ptr<JetTable> src = mFile.table(t.name);
    // The check comes first and alone; the writing pass only converts, and the schema's own keys
    // still stand guard behind it.
    const bool checking = db == nullptr;
    Statement* insert = nullptr;
    if (db) {
        QStringList names;
        QStringList marks;
        for (const TargetColumn& c : t.columns) {
            names << quoteIdentifier(c.name);
            marks << QStringLiteral("?");
        }
        insert = &db->cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoteIdentifier(t.name), names.join(QStringLiteral(", ")),
                                      marks.join(QStringLiteral(", "))));
    }
    std::vector<int> keyColumns;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].key) {
            keyColumns.push_back(int(i));
        }
    }
    // Keys held as UTF-8: a ticket number fits a short string, so 200,000 of them stay small.
    std::unordered_map<std::string, qint64> keys;
    SeatGuard guard;
    const bool sales = checking && t.name == kSales;
    if (sales) {
        guard.ticket = indexOf(t, QStringLiteral("車票編號"));
        guard.travel = indexOf(t, QStringLiteral("乘車日期"));
        guard.line = indexOf(t, QStringLiteral("車線"));
        guard.train = indexOf(t, QStringLiteral("車次"));
        guard.carriage = indexOf(t, QStringLiteral("車廂編號"));
        guard.seat = indexOf(t, QStringLiteral("座位編號"));
        guard.carriageClass = indexOf(t, QStringLiteral("車種"));
        guard.refunded = indexOf(t, QStringLiteral("退票"));
    }
    QVariantList row(qsizetype(t.columns.size()));
    qint64 rowNumber = 0;
    std::string key;
    while (src->next()) {
        ++rowNumber;
        QStringList faults;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const TargetColumn& c = t.columns[i];
            QVariant& v = row[qsizetype(i)];
            QString why;
            if (!ConvertValue(c, src->value(m.source[i]), v, why)) {
                faults << QStringLiteral("%1 %2").arg(c.name, why);
            } else if (!v.isValid() && c.required) {
                faults << QStringLiteral("%1 is empty").arg(c.name);
            }
        }
        if (!faults.isEmpty()) {
            mResult.problems << QStringLiteral("%1: %2").arg(rowLabel(t, rowNumber, row),
                                                             faults.join(QStringLiteral("; ")));
            continue;
        }
        if (checking && !keyColumns.empty()) {
            key.clear();
            for (int i : keyColumns) {
                const QString text = row.at(i).toString();
                key += (t.columns[size_t(i)].caseless ? text.toCaseFolded() : text).toStdString();
                key += '\x1f';
            }
            const auto [seen, fresh] = keys.try_emplace(key, rowNumber);
            if (!fresh) {
                mResult.problems << QStringLiteral("%1 repeats the key of row %2")
                                        .arg(rowLabel(t, rowNumber, row))
                                        .arg(seen->second);
                continue;
            }
        }
        if (sales && row.at(guard.line).isValid() && row.at(guard.line).toLongLong() == 1 &&
            row.at(guard.carriageClass).isValid() && row.at(guard.carriageClass).toLongLong() == 1 &&
            row.at(guard.refunded).toLongLong() == 0 && row.at(guard.travel).isValid()) {
            const SeatKey seat{QDate::fromString(row.at(guard.travel).toString(), Qt::ISODate).toJulianDay(),
                               row.at(guard.train).toLongLong(), row.at(guard.carriage).toLongLong(),
                               row.at(guard.seat).toLongLong()};
            const auto [first, fresh] = guard.taken.try_emplace(seat, row.at(guard.ticket).toString());
            if (!fresh) {
                mResult.problems
                    << QStringLiteral(
                           "double sale: tickets %1 and %2, travel date %3, train %4, carriage %5, seat %6")
                           .arg(first->second, row.at(guard.ticket).toString(),
                                shownDate(row.at(guard.travel)), row.at(guard.train).toString(),
                                row.at(guard.carriage).toString(), row.at(guard.seat).toString());
                continue;
            }
        }
        if (insert) {
            insert->bind(row);
            insert->step();
            ++report.rowsWritten;
        }
    }
    if (insert) {
        insert->reset();
    }
    report.rowsRead = rowNumber;
    if (rowNumber != src->declaredRows()) {
        mResult.problems
            << QStringLiteral(
                   "%1: the table's definition counts %2 rows but %3 could be read; the file is damaged "
                   "(compact and repair it in Access, then import again)")
                   .arg(t.name)
                   .arg(src->declaredRows())
                   .arg(rowNumber);
    }
}

// The files of the import being written, held as plain bytes for RemoveTemporaryFiles in a signal handler.
constexpr size_t kPathBytes = 4096;
constexpr const char* kSuffixes[] = {"", "-wal", "-shm", "-journal"};
char gPartial[std::size(kSuffixes)][kPathBytes + 16];
volatile std::sig_atomic_t gArmed = 0;

void armRemoval(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (size_t(bytes.size()) >= kPathBytes) {
        return;
    }
    for (size_t i = 0; i < std::size(kSuffixes); ++i) {
        std::snprintf(gPartial[i], sizeof gPartial[i], "%s%s", bytes.constData(), kSuffixes[i]);
    }
    gArmed = 1;
}

void removeDatabaseFiles(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

void RemoveTemporaryFiles() noexcept
{
    if (!gArmed) {
        return;
    }
    for (const char* path : gPartial) {
        ::unlink(path);
    }
}

const std::vector<TargetTable>& Tables()
{
    static const std::vector<TargetTable> tables = makeTables();
    return tables;
}

bool Accepts(Kind kind, JetType type)
{
    switch (kind) {
    case Kind::Text:
        return type == JetType::Text || type == JetType::Memo;
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Amount:
        return isWhole(type) || type == JetType::Money || type == JetType::Single || type == JetType::Double;
    case Kind::YesNo:
        return type == JetType::Bool || isWhole(type);
    case Kind::Date:
    case Kind::Moment:
        return type == JetType::DateTime;
    case Kind::Length:
        return isWhole(type) || type == JetType::Money || type == JetType::Single || type == JetType::Double;
    }
    return false;
}

bool ConvertValue(const TargetColumn& column, const JetValue& value, QVariant& out, QString& why)
{
    out = QVariant();
    if (!Accepts(column.kind, value.type)) {
        why = QStringLiteral("is stored as %1").arg(jetTypeName(value.type));
        return false;
    }
    if (value.damaged) {
        why = QStringLiteral("holds a damaged value; compact and repair the file in Access");
        return false;
    }
    if (!value.intact) {
        why = QStringLiteral("holds a character that cannot be converted (%1)").arg(value.text);
        return false;
    }
    if (value.isNull) {
        if (column.kind == Kind::Text) {
            // libmdb cannot tell an empty text from a null one; the program reads both as empty text.
            if (!column.required) {
                out = QString(QLatin1String(""));
            }
            return true;
        }
        out = column.fallback;
        return true;
    }
    switch (column.kind) {
    case Kind::Text:
        out = value.text;
        return true;
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Amount: {
        const std::optional<qint64> whole = wholeOf(value);
        if (!whole) {
            why = QStringLiteral("%1 is not a whole number").arg(shownValue(value));
            return false;
        }
        const bool narrow = column.kind == Kind::Int16;
        const qint64 low = narrow ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
        const qint64 high = narrow ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
        if (*whole < low || *whole > high) {
            why = QStringLiteral("%1 is out of range").arg(shownValue(value));
            return false;
        }
        out = *whole;
        return true;
    }
    case Kind::YesNo:
        out = value.integer != 0 ? -1 : 0;
        return true;
    case Kind::Date:
    case Kind::Moment: {
        const std::optional<jetconvert::Moment> moment = jetconvert::oleDateToMoment(value.real);
        if (!moment) {
            why = QStringLiteral("%1 is not a date Jet can hold").arg(shownValue(value));
            return false;
        }
        if (column.kind == Kind::Date) {
            if (moment->hasTime()) {
                why = QStringLiteral("%1 has a time of day; a travel date has none").arg(moment->shown());
                return false;
            }
        }
        out = moment->text(column.kind == Kind::Moment);
        return true;
    }
    case Kind::Length:
        switch (value.type) {
        case JetType::Single:
            out = jetconvert::singleToDecimal(value.single);
            return true;
        case JetType::Double:
            out = value.real;
            return true;
        case JetType::Money:
            out = jetconvert::moneyText(value.integer).toDouble();
            return true;
        default:
            out = double(value.integer);
            return true;
        }
    }
    return false;
}

Result Import(const QString& oldFile, const QString& newFile, const QString& password)
{
    Result result;
    if (QFileInfo::exists(newFile)) {
        throw QrlError(
            58, QStringLiteral("%1 already exists; the import never overwrites a database").arg(newFile),
            kSource);
    }
    if (password.isEmpty()) {
        throw QrlError(5, QStringLiteral("no database password for the new database"), kSource);
    }
    const std::unique_ptr<JetFile> file = JetFile::open(oldFile);
    if (file->isEncoded()) {
        result.notes << QStringLiteral("the old file is encoded; it was read with the key it holds");
    }
    Importer importer(*file, result);
    if (!importer.mapTables()) {
        return result;
    }
    // Everything is read and checked once before a byte is written.
    importer.copyRows(nullptr);
    if (!result.problems.isEmpty()) {
        return result;
    }

    const QFileInfo target(newFile);
    QTemporaryFile temp(target.dir().filePath(target.fileName() + QStringLiteral(".import-XXXXXX")));
    if (!temp.open()) {
        throw QrlError(
            75, QStringLiteral("cannot create a file in %1: %2").arg(target.path(), temp.errorString()),
            kSource);
    }
    const QString tempPath = temp.fileName();
    temp.setAutoRemove(false);
    temp.close();
    armRemoval(tempPath);
    try {
        {
            auto db = Database::open(ConnectionString{tempPath, password}, Database::OpenMode::Create);
            // A file nobody else opens until it is renamed needs no write-ahead log: the rows go straight
            // into the file, once. A failure deletes the file, so the journal may live in memory.
            db->executeScript(QStringLiteral("PRAGMA journal_mode=MEMORY;"));
            schema::Create(*db, false);
            Transaction t(*db);
            // The schema's indexes are built once over the loaded rows, which is far quicker than keeping
            // them up to date row by row; the check has already found any row they would refuse.
            QStringList indexNames;
            QStringList indexSql;
            {
                Query q(
                    *db,
                    QStringLiteral(
                        R"(SELECT "name", "sql" FROM "sqlite_master" WHERE "type" = 'index' AND "sql" IS NOT NULL)"));
                while (q.next()) {
                    indexNames << q.value(0).toString();
                    indexSql << q.value(1).toString();
                }
            }
            for (const QString& name : indexNames) {
                db->execute(QStringLiteral("DROP INDEX ") + quoteIdentifier(name));
            }
            importer.copyRows(db.get());
            for (const QString& sql : indexSql) {
                db->executeScript(sql);
            }
            if (!result.problems.isEmpty()) {
                throw QrlError(
                    3078,
                    QStringLiteral("the old file changed while it was read: %1").arg(result.problems.first()),
                    kSource);
            }
            for (const TableReport& r : result.tables) {
                const qint64 stored =
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(r.table))
                        .toLongLong();
                if (r.rowsWritten != r.rowsRead || stored != r.rowsRead) {
                    throw QrlError(3078,
                                   QStringLiteral("%1: %2 rows read but %3 stored")
                                       .arg(r.table)
                                       .arg(r.rowsRead)
                                       .arg(stored),
                                   kSource);
                }
            }
            schema::CreateCrossViews(*db);
            t.commit();
            db->executeScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_checkpoint(TRUNCATE);"));
        }
        QFile::remove(tempPath + QStringLiteral("-wal"));
        QFile::remove(tempPath + QStringLiteral("-shm"));
        // Qt's rename refuses an existing target, so a file made meanwhile is never replaced.
        if (!QFile::rename(tempPath, newFile)) {
            throw QrlError(
                58, QStringLiteral("cannot rename the new database to %1 (does it exist now?)").arg(newFile),
                kSource);
        }
    } catch (...) {
        gArmed = 0;
        removeDatabaseFiles(tempPath);
        throw;
    }
    gArmed = 0;
    result.succeeded = true;
    return result;
}

QStringList ReportLines(const Result& result)
{
    QStringList lines;
    for (const TableReport& r : result.tables) {
        if (r.leftEmpty) {
            lines << QStringLiteral("%1: not in old files; left empty").arg(r.table);
            continue;
        }
        QString line = QStringLiteral("%1: %2 %3 read, %4 written")
                           .arg(r.table)
                           .arg(r.rowsRead)
                           .arg(r.rowsRead == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                           .arg(r.rowsWritten);
        if (!r.leftOut.isEmpty()) {
            line += QStringLiteral("; left out: %1").arg(r.leftOut.join(QStringLiteral(", ")));
        }
        lines << line;
    }
    lines << result.notes;
    return lines;
}

} // namespace mdbimport
