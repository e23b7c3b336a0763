#include "migration/MdbImport.h"

#include "core/DataFiles.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "migration/JetConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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
    // A sale without its class would stand outside the double-sale guard and every ticket list.
    TargetColumn saleClass = col("車種", K::Int16);
    saleClass.required = true;
    t.push_back({kSales,
                 {key("車票編號", K::Text), col("購票日期", K::Moment), col("乘車日期", K::Date),
                  col("車線", K::Int16), withDefault("車次", K::Int32, 0), col("起站代碼", K::Text),
                  col("迄站代碼", K::Text), saleClass, withDefault("車廂編號", K::Int16, 0),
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
    // A format item's QR code size came after the old program: its items are all texts.
    TargetColumn codeSize = withDefault("QRSize", K::Length, 0);
    codeSize.newInSchema = true;
    t.push_back({QStringLiteral("HeadLabelFormat"),
                 {key("LabelID", K::Text, true), col("LabelName", K::Text), col("DataTable", K::Text),
                  col("PrinterName", K::Text), col("PaperWidth", K::Length), col("PaperHeight", K::Length),
                  col("MarginTop", K::Length), col("MarginLeft", K::Length), col("LabelWidth", K::Length),
                  col("LabelHeight", K::Length), col("LabelCols", K::Int16), col("LabelRows", K::Int16),
                  col("LabelHD", K::Length), col("LabelVD", K::Length)},
                 false});
    t.push_back(
        {QStringLiteral("DetailLabelFormat"),
         {key("LabelID", K::Text, true), key("ItemNo", K::Int16), col("ColumnName", K::Text),
          col("FormatText", K::Text), col("SetX", K::Length), col("SetY", K::Length),
          col("Alignment", K::Int16), col("FontName", K::Text), col("FontSize", K::Int16),
          withDefault("FontBold", K::YesNo, 0), withDefault("FontUnderline", K::YesNo, 0),
          withDefault("FontItalic", K::YesNo, 0), withDefault("FontStrikeOut", K::YesNo, 0), codeSize},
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

QString shownDate(const QVariant& day)
{
    const QDate d =
        day.typeId() == QMetaType::QDate ? day.toDate() : QDate::fromString(day.toString(), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : day.toString();
}

// What a row must look like to be taken for the office's own data rather than damage read as values:
// codes of the station table's form and present in it, codes of the code tables, dates of the years the
// office can have sold in, amounts and positions that are not negative. Tables are checked in import
// order, so the station, train and code tables are known before the fares, seats and sales refer to them.
class Plausibility
{
  public:
    // The faults of one converted row; the row's own codes are remembered for the tables that follow.
    QStringList check(const TargetTable& t, const QVariantList& row);

  private:
    enum class Rule {
        StationCode, // a line letter and three digits; remembered as a station
        Station,     // a code of the station table
        Train,       // a train number; remembered
        TrainOrNone, // a train of the train table, or 0 for none
        Code,        // a code of the code table named by `codes`
        Listed,      // a code of a code table; remembered
        Line,        // 1 main line, 2 branch line
        Number,      // a ticket or transaction number: a prefix of letters or digits and seven digits
        Prefix,      // a ticket-number prefix: letters or digits
        Day,         // a day of the years 1990 to 2099
        NotNegative,
        Positive,
    };
    struct Check
    {
        const char* table;
        const char* column;
        Rule rule;
        const char* codes = nullptr;
    };
    static const std::vector<Check>& checks();

    QSet<QString> mStations;
    QSet<qint64> mTrains;
    QHash<QString, QSet<qint64>> mCodes;
};

const std::vector<Plausibility::Check>& Plausibility::checks()
{
    static const std::vector<Check> all = {
        {"B_車站代碼表", "車站代碼", Rule::StationCode},
        {"B_車站代碼表", "車票編碼", Rule::Prefix},
        {"B_車次表", "車次", Rule::Train},
        {"B_車票售價表", "起站代碼", Rule::Station},
        {"B_車票售價表", "迄站代碼", Rule::Station},
        {"B_車票售價表", "線別代碼", Rule::Line},
        {"B_車票售價表", "翠嶺號票價", Rule::NotNegative},
        {"B_車票售價表", "青溪號票價", Rule::NotNegative},
        {"B_列車座位表", "車廂編號", Rule::Positive},
        {"B_列車座位表", "座位編號", Rule::Positive},
        {"B_列車座位表", "車站代碼", Rule::Station},
        {"B_列車座位表", "欄", Rule::NotNegative},
        {"B_列車座位表", "列", Rule::NotNegative},
        {"B_車種代碼表", "車種代碼", Rule::Listed},
        {"B_票別代碼表", "票別代碼", Rule::Listed},
        {"B_車程代碼表", "車程別", Rule::Listed},
        {"O_售票紀錄", "車票編號", Rule::Number},
        {"O_售票紀錄", "購票日期", Rule::Day},
        {"O_售票紀錄", "乘車日期", Rule::Day},
        {"O_售票紀錄", "車線", Rule::Line},
        {"O_售票紀錄", "車次", Rule::TrainOrNone},
        {"O_售票紀錄", "起站代碼", Rule::Station},
        {"O_售票紀錄", "迄站代碼", Rule::Station},
        {"O_售票紀錄", "車種", Rule::Code, "B_車種代碼表"},
        {"O_售票紀錄", "車廂編號", Rule::NotNegative},
        {"O_售票紀錄", "座位編號", Rule::NotNegative},
        {"O_售票紀錄", "票別", Rule::Code, "B_票別代碼表"},
        {"O_售票紀錄", "車程別", Rule::Code, "B_車程代碼表"},
        {"O_售票紀錄", "票價", Rule::NotNegative},
        {"O_售票紀錄", "交易編號", Rule::Number},
        {"O_售票紀錄", "退票日期", Rule::Day},
        {"O_售票紀錄", "退票金額", Rule::NotNegative},
        {"HeadLabelFormat", "PaperWidth", Rule::NotNegative},
        {"HeadLabelFormat", "PaperHeight", Rule::NotNegative},
        {"HeadLabelFormat", "LabelWidth", Rule::NotNegative},
        {"HeadLabelFormat", "LabelHeight", Rule::NotNegative},
        {"HeadLabelFormat", "LabelCols", Rule::NotNegative},
        {"HeadLabelFormat", "LabelRows", Rule::NotNegative},
        {"DetailLabelFormat", "FontSize", Rule::NotNegative},
    };
    return all;
}

bool asciiAlnum(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QStringList Plausibility::check(const TargetTable& t, const QVariantList& row)
{
    QStringList faults;
    for (const Check& c : checks()) {
        if (t.name != QString::fromUtf8(c.table)) {
            continue;
        }
        const QString column = QString::fromUtf8(c.column);
        const int at = indexOf(t, column);
        if (at < 0 || !row.at(at).isValid() || row.at(at).isNull()) {
            continue;
        }
        const QVariant& v = row.at(at);
        const QString text = v.toString();
        const qint64 number = v.toLongLong();
        const auto fault = [&](const QString& why) { faults << QStringLiteral("%1 %2").arg(column, why); };
        switch (c.rule) {
        case Rule::StationCode:
            if (text.size() != 4 || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('Z') ||
                !allDigits(QStringView(text).mid(1))) {
                fault(
                    QStringLiteral("%1 is not a station code (a capital letter and three digits)").arg(text));
            } else {
                mStations.insert(text);
            }
            break;
        case Rule::Station:
            if (text.isEmpty() && c.table == std::string_view("B_列車座位表")) {
                break;
            }
            if (!mStations.contains(text)) {
                fault(QStringLiteral("%1 is not a station of B_車站代碼表").arg(text));
            }
            break;
        case Rule::Train:
            if (number <= 0) {
                fault(QStringLiteral("%1 is not a train number").arg(text));
            } else {
                mTrains.insert(number);
            }
            break;
        case Rule::TrainOrNone:
            if (number != 0 && !mTrains.contains(number)) {
                fault(QStringLiteral("%1 is not a train of B_車次表").arg(text));
            }
            break;
        case Rule::Code:
            if (!mCodes.value(QString::fromUtf8(c.codes)).contains(number)) {
                fault(QStringLiteral("%1 is not a code of %2").arg(text, QString::fromUtf8(c.codes)));
            }
            break;
        case Rule::Listed:
            if (number < 0) {
                fault(QStringLiteral("%1 is negative").arg(text));
            } else {
                mCodes[t.name].insert(number);
            }
            break;
        case Rule::Line:
            if (number != 1 && number != 2) {
                fault(QStringLiteral("%1 is not a line (1 main line, 2 branch line)").arg(text));
            }
            break;
        case Rule::Number:
            if (text.isEmpty() && !t.columns[size_t(at)].required) {
                break;
            }
            if (text.size() < 8 || !allDigits(QStringView(text).right(7)) ||
                !std::all_of(text.begin(), text.end(), asciiAlnum)) {
                fault(QStringLiteral("%1 is not a number of a prefix and seven digits").arg(text));
            }
            break;
        case Rule::Prefix:
            if (!std::all_of(text.begin(), text.end(), asciiAlnum)) {
                fault(QStringLiteral("%1 is not a ticket-number prefix (letters or digits)").arg(text));
            }
            break;
        case Rule::Day: {
            const QDate day = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            if (day.year() < 1990 || day.year() > 2099) {
                fault(QStringLiteral("%1 is not a day of the years 1990 to 2099").arg(shownDate(day)));
            }
            break;
        }
        case Rule::NotNegative:
            if (v.toDouble() < 0) {
                fault(QStringLiteral("%1 is negative").arg(text));
            }
            break;
        case Rule::Positive:
            if (number <= 0) {
                fault(QStringLiteral("%1 is not a positive number").arg(text));
            }
            break;
        }
    }
    return faults;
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
    Plausibility mPlausibility;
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
            if (i < 0 && c.newInSchema) {
                continue;
            }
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
    // A seat listed twice in one carriage would be offered and sold twice.
    const bool seatTable = checking && t.name == QStringLiteral("B_列車座位表");
    const int seatCarriage = seatTable ? indexOf(t, QStringLiteral("車廂編號")) : -1;
    const int seatNumber = seatTable ? indexOf(t, QStringLiteral("座位編號")) : -1;
    std::map<std::pair<qint64, qint64>, qint64> seatsSeen;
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
            if (m.source[i] < 0) {
                v = c.fallback;
            } else if (!ConvertValue(c, src->value(m.source[i]), v, why)) {
                faults << QStringLiteral("%1 %2").arg(c.name, why);
            } else if (!v.isValid() && c.required) {
                faults << QStringLiteral("%1 is empty").arg(c.name);
            }
        }
        if (checking && faults.isEmpty()) {
            faults = mPlausibility.check(t, row);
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
        if (seatTable) {
            const std::pair<qint64, qint64> place{row.at(seatCarriage).toLongLong(),
                                                  row.at(seatNumber).toLongLong()};
            const auto [seen, fresh] = seatsSeen.try_emplace(place, rowNumber);
            if (!fresh) {
                mResult.problems << QStringLiteral("%1: seat %2 of carriage %3 is listed already in row %4")
                                        .arg(rowLabel(t, rowNumber, row))
                                        .arg(place.second)
                                        .arg(place.first)
                                        .arg(seen->second);
                continue;
            }
        }
        if (sales && row.at(guard.line).isValid() && row.at(guard.line).toLongLong() == 1 &&
            row.at(guard.carriageClass).isValid() && row.at(guard.carriageClass).toLongLong() == 1 &&
            row.at(guard.refunded).toLongLong() == 0 && row.at(guard.travel).isValid()) {
            const SeatKey seat{row.at(guard.travel).toDate().toJulianDay(), row.at(guard.train).toLongLong(),
                               row.at(guard.carriage).toLongLong(), row.at(guard.seat).toLongLong()};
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
// The reading child while it runs, so that an interrupted import ends it before removing its files:
// left running, it would still write (a new journal beside the removed file) after the importer is gone.
volatile pid_t gReader = 0;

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
    if (const pid_t reader = gReader; reader > 0) {
        ::kill(reader, SIGKILL);
        while (::waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
        }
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
        // Written as a day or a moment, which each engine stores in its own form.
        if (column.kind == Kind::Date) {
            out = moment->date;
        } else {
            out = QDateTime(moment->date, QTime::fromMSecsSinceStartOfDay(moment->seconds * 1000));
        }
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

namespace {

// The child's whole work: reads and checks the old file and, when nothing stands in the way, fills the
// new database at tempPath. libmdb runs only here, so a file that crashes it takes only this process.
Result readAndWrite(const QString& oldFile, const QString& tempPath, const QString& password)
{
    Result result;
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

    {
        auto db = Database::open(ConnectionString{tempPath, password}, Database::OpenMode::Create);
        // A file nobody else opens until it is renamed needs no write-ahead log: the rows go straight
        // into the file, once. A failure deletes the file, so the journal may live in memory.
        db->executeScript(QStringLiteral("PRAGMA journal_mode=MEMORY;"));
        schema::Create(*db, false);
        Transaction t(*db);
        // The schema's indexes are built once over the loaded rows, which is far quicker than keeping
        // them up to date row by row; the check has already found any row they would refuse. The sale
        // days' totals are counted once over the loaded sales too.
        QStringList dropSql;
        QStringList createSql;
        {
            Query q(
                *db,
                QStringLiteral(
                    R"(SELECT "type", "name", "sql" FROM "sqlite_master" WHERE "type" IN ('index', 'trigger') AND "sql" IS NOT NULL)"));
            while (q.next()) {
                dropSql << QStringLiteral("DROP %1 %2")
                               .arg(q.value(0).toString().toUpper(), quoteIdentifier(q.value(1).toString()));
                createSql << q.value(2).toString();
            }
        }
        for (const QString& sql : dropSql) {
            db->execute(sql);
        }
        importer.copyRows(db.get());
        for (const QString& sql : createSql) {
            db->executeScript(sql);
        }
        schema::FillSalesDays(*db);
        if (!result.problems.isEmpty()) {
            throw QrlError(
                3078,
                QStringLiteral("the old file changed while it was read: %1").arg(result.problems.first()),
                kSource);
        }
        for (const TableReport& r : result.tables) {
            const qint64 stored =
                db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(r.table)).toLongLong();
            if (r.rowsWritten != r.rowsRead || stored != r.rowsRead) {
                throw QrlError(
                    3078,
                    QStringLiteral("%1: %2 rows read but %3 stored").arg(r.table).arg(r.rowsRead).arg(stored),
                    kSource);
            }
        }
        schema::CreateCrossViews(*db);
        t.commit();
        db->executeScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    QFile::remove(tempPath + QStringLiteral("-wal"));
    QFile::remove(tempPath + QStringLiteral("-shm"));
    result.succeeded = true;
    return result;
}

// The report travels as tagged, length-prefixed fields; the reader checks every length against what is
// left, so a report cut short by a dying child (or any other bytes) is refused, never trusted.
constexpr char kReportMagic[] = "QRL-IMPORT-1";
enum class ReportKind : quint8 { Outcome = 1, Failure = 2 };

class ReportWriter
{
  public:
    void number(qint64 v)
    {
        for (int i = 0; i < 8; ++i) {
            mBytes.append(char(quint64(v) >> (8 * i)));
        }
    }
    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        number(utf8.size());
        mBytes.append(utf8);
    }
    void texts(const QStringList& list)
    {
        number(list.size());
        for (const QString& s : list) {
            text(s);
        }
    }
    void raw(QByteArrayView bytes) { mBytes.append(bytes); }
    QByteArray bytes() const { return mBytes; }

  private:
    QByteArray mBytes;
};

class ReportReader
{
  public:
    explicit ReportReader(QByteArrayView bytes) : mBytes(bytes) {}

    bool ok() const { return mOk; }
    bool atEnd() const { return mAt == mBytes.size(); }

    qint64 number()
    {
        if (!take(8)) {
            return 0;
        }
        quint64 v = 0;
        for (int i = 7; i >= 0; --i) {
            v = (v << 8) | quint8(mBytes[mAt - 8 + i]);
        }
        return qint64(v);
    }
    // A count of items that each take at least minBytes: never more than the bytes left can hold.
    qint64 count(qint64 minBytes)
    {
        const qint64 n = number();
        if (n < 0 || n > (mBytes.size() - mAt) / minBytes) {
            mOk = false;
            return 0;
        }
        return n;
    }
    QString text()
    {
        const qint64 n = count(1);
        if (!take(n)) {
            return {};
        }
        return QString::fromUtf8(mBytes.sliced(mAt - n, n));
    }
    QStringList texts()
    {
        QStringList list;
        const qint64 n = count(8);
        for (qint64 i = 0; i < n && mOk; ++i) {
            list << text();
        }
        return list;
    }
    bool expect(QByteArrayView what)
    {
        if (!take(what.size()) || mBytes.sliced(mAt - what.size(), what.size()) != what) {
            mOk = false;
        }
        return mOk;
    }

  private:
    bool take(qint64 n)
    {
        if (!mOk || n < 0 || n > mBytes.size() - mAt) {
            mOk = false;
            return false;
        }
        mAt += n;
        return true;
    }

    QByteArrayView mBytes;
    qsizetype mAt = 0;
    bool mOk = true;
};

// The reading child told to end, or left alone by the importing process: the new file goes with it.
extern "C" void endChild(int)
{
    RemoveTemporaryFiles();
    ::_exit(5);
}

QString signalText(int sig)
{
    const char* abbrev = sigabbrev_np(sig);
    const char* description = sigdescr_np(sig);
    return QStringLiteral("signal %1%2 (%3)")
        .arg(abbrev ? QStringLiteral("SIG") : QString(),
             abbrev ? QString::fromLatin1(abbrev) : QString::number(sig),
             description ? QString::fromLatin1(description) : QStringLiteral("unknown"));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, n);
    }
}

} // namespace

QByteArray EncodeReport(const Result& result)
{
    ReportWriter w;
    w.raw(kReportMagic);
    w.number(qint64(ReportKind::Outcome));
    w.number(result.succeeded ? 1 : 0);
    w.number(qint64(result.tables.size()));
    for (const TableReport& t : result.tables) {
        w.text(t.table);
        w.number(t.rowsRead);
        w.number(t.rowsWritten);
        w.texts(t.leftOut);
        w.number(t.leftEmpty ? 1 : 0);
    }
    w.texts(result.notes);
    w.texts(result.problems);
    return w.bytes();
}

QByteArray EncodeReport(const QrlError& error)
{
    ReportWriter w;
    w.raw(kReportMagic);
    w.number(qint64(ReportKind::Failure));
    w.number(error.number());
    w.text(error.description());
    w.text(error.source());
    return w.bytes();
}

Result DecodeReport(const QByteArray& bytes)
{
    ReportReader r(bytes);
    const auto malformed = [] {
        return QrlError(
            3078,
            QStringLiteral("the reader of the old file sent back an incomplete report; nothing was "
                           "written"),
            kSource);
    };
    if (!r.expect(kReportMagic)) {
        throw malformed();
    }
    const qint64 kind = r.number();
    if (kind == qint64(ReportKind::Failure)) {
        const qint64 number = r.number();
        const QString description = r.text();
        const QString source = r.text();
        if (!r.ok() || !r.atEnd() || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max()) {
            throw malformed();
        }
        throw QrlError(qint32(number), description, source);
    }
    if (kind != qint64(ReportKind::Outcome)) {
        throw malformed();
    }
    Result result;
    result.succeeded = r.number() == 1;
    // A table's report takes at least its five fields.
    const qint64 tables = r.count(5 * 8);
    for (qint64 i = 0; i < tables && r.ok(); ++i) {
        TableReport t;
        t.table = r.text();
        t.rowsRead = r.number();
        t.rowsWritten = r.number();
        t.leftOut = r.texts();
        t.leftEmpty = r.number() == 1;
        result.tables.push_back(t);
    }
    result.notes = r.texts();
    result.problems = r.texts();
    if (!r.ok() || !r.atEnd()) {
        throw malformed();
    }
    return result;
}

Result Import(const QString& oldFile, const QString& newFile, const QString& password)
{
    if (QFileInfo::exists(newFile)) {
        throw QrlError(
            58, QStringLiteral("%1 already exists; the import never overwrites a database").arg(newFile),
            kSource);
    }
    if (password.isEmpty()) {
        throw QrlError(5, QStringLiteral("no database password for the new database"), kSource);
    }
    const QFileInfo target(newFile);
    QTemporaryFile temp(target.dir().filePath(target.fileName() + QStringLiteral(".import-XXXXXX")));
    if (!temp.open()) {
        throw QrlError(
            75, QStringLiteral("cannot create a file in %1: %2").arg(target.path(), temp.errorString()),
            kSource);
    }
    const QString tempPath = temp.fileName();
    datafiles::Restrict(tempPath);
    temp.setAutoRemove(false);
    temp.close();
    armRemoval(tempPath);

    Result result;
    try {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            throw QrlError(75,
                           QStringLiteral("cannot start the reader of the old file: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))),
                           kSource);
        }
        const pid_t parent = ::getpid();
        // Signals wait until the reader is known, so an interrupt that comes with the fork still ends it.
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        const pid_t child = ::fork();
        const int error = errno;
        if (child > 0) {
            gReader = child;
        }
        if (child != 0) {
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
        if (child < 0) {
            ::close(channel[0]);
            ::close(channel[1]);
            throw QrlError(75,
                           QStringLiteral("cannot start the reader of the old file: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(error))),
                           kSource);
        }
        if (child == 0) {
            // The child ends with the importing process, and never returns into its caller's code.
            ::close(channel[0]);
            // The Jet reader writes its own complaints about a damaged file to the terminal; the
            // import tells what they mean in its report.
            if (const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC); quiet >= 0) {
                ::dup2(quiet, STDOUT_FILENO);
                ::dup2(quiet, STDERR_FILENO);
                ::close(quiet);
            }
            std::signal(SIGTERM, endChild);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
            if (::getppid() != parent) {
                ::_exit(3);
            }
            QByteArray report;
            try {
                report = EncodeReport(readAndWrite(oldFile, tempPath, password));
            } catch (const QrlError& e) {
                report = EncodeReport(e);
            } catch (const std::exception& e) {
                report = EncodeReport(QrlError(3078, QString::fromLocal8Bit(e.what()), kSource));
            }
            ::_exit(writeAll(channel[1], report) ? 0 : 4);
        }
        ::close(channel[1]);
        const QByteArray report = readAll(channel[0]);
        ::close(channel[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        gReader = 0;
        if (WIFSIGNALED(status)) {
            throw QrlError(
                13,
                QStringLiteral("%1: the file is damaged: the Jet reader stopped with %2 while reading "
                               "it; nothing was written (compact and repair it in Access, then import "
                               "again)")
                    .arg(oldFile, signalText(WTERMSIG(status))),
                kSource);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw QrlError(
                3078,
                QStringLiteral("the reader of the old file ended with status %1; nothing was written")
                    .arg(WIFEXITED(status) ? WEXITSTATUS(status) : status),
                kSource);
        }
        result = DecodeReport(report);
        if (result.succeeded) {
            // Qt's rename refuses an existing target, so a file made meanwhile is never replaced.
            if (!QFile::rename(tempPath, newFile)) {
                throw QrlError(
                    58,
                    QStringLiteral("cannot rename the new database to %1 (does it exist now?)").arg(newFile),
                    kSource);
            }
        } else {
            removeDatabaseFiles(tempPath);
        }
    } catch (...) {
        gArmed = 0;
        removeDatabaseFiles(tempPath);
        throw;
    }
    gArmed = 0;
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
