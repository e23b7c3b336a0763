#include "migration/MdbChecks.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <vector>

namespace mdbimport {

namespace {

enum class Rule {
    Present,       // holds a value
    StationCode,   // a line letter and three digits; remembered as a station
    Station,       // a code of the station table
    StationOrNone, // a code of the station table, or empty for none
    Train,         // a train number; remembered
    TrainOrNone,   // a train of the train table, or 0 for none
    Code,          // a code of the code table named by `other`
    Listed,        // a code of a code table; remembered
    Line,          // 1 main line, 2 branch line
    Number,        // a ticket or transaction number: a prefix of letters or digits and seven digits
    Prefix,        // a ticket-number prefix: letters or digits
    Day,           // a day of the years 1990 to 2099
    NotNegative,
    Positive,
    // Checked once a row has passed the rules above and its key is new:
    SeatOnce, // no seat (this column) listed twice in one carriage (the column `other`)
    SoldOnce, // a sale of line 1, class 1, not refunded, takes a seat of its train and day once; as the
              // schema's unique seat index
};

struct Check
{
    const char* table;
    const char* column;
    Rule rule;
    const char* other = nullptr;
};

// One row per check: a new check is a new row here (and, for a new kind of check, a new rule).
const std::vector<Check>& checks()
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
        {"B_列車座位表", "車站代碼", Rule::StationOrNone},
        {"B_列車座位表", "欄", Rule::NotNegative},
        {"B_列車座位表", "列", Rule::NotNegative},
        // A seat listed twice in one carriage would be offered and sold twice.
        {"B_列車座位表", "座位編號", Rule::SeatOnce, "車廂編號"},
        {"B_車種代碼表", "車種代碼", Rule::Listed},
        {"B_票別代碼表", "票別代碼", Rule::Listed},
        {"B_車程代碼表", "車程別", Rule::Listed},
        // A sale without its class would stand outside the double-sale guard and every ticket list.
        {"O_售票紀錄", "車種", Rule::Present},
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
        {"O_售票紀錄", "座位編號", Rule::SoldOnce},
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

bool laterRule(Rule rule)
{
    return rule == Rule::SeatOnce || rule == Rule::SoldOnce;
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

QString shownDate(const QVariant& day)
{
    const QDate d =
        day.typeId() == QMetaType::QDate ? day.toDate() : QDate::fromString(day.toString(), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : day.toString();
}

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

// A text of up to twelve digits and capital letters (every ticket and transaction number) as one number,
// so that a million of them are held without a string each; 0 for any other text.
quint64 packed(QStringView text)
{
    if (text.isEmpty() || text.size() > 12) {
        return 0;
    }
    quint64 n = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text[i].unicode();
        quint64 digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = 1 + (c - u'0');
        } else if (c >= u'A' && c <= u'Z') {
            digit = 11 + (c - u'A');
        } else {
            return 0;
        }
        n = n * 37 + digit;
    }
    return n;
}

QString unpacked(quint64 n)
{
    QString text;
    for (; n != 0; n /= 37) {
        const int digit = int(n % 37);
        text += digit <= 10 ? QChar(u'0' + (digit - 1)) : QChar(u'A' + (digit - 11));
    }
    return text;
}

// A text value as it is held, without a copy; empty for any other value.
QStringView textOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? QStringView(*static_cast<const QString*>(v.constData()))
                                            : QStringView();
}

// A check of the table being read, with its columns found.
struct Bound
{
    const Check* check;
    int at;
    int other = -1;
};

} // namespace

QString RowLabel(const TargetTable& t, qint64 rowNumber, const QVariantList& row)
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

struct RowChecks::State
{
    const TargetTable* table = nullptr;
    std::vector<Bound> present;
    std::vector<Bound> rules;
    std::vector<Bound> later;
    std::vector<int> keyColumns;

    QSet<QString> stations;
    QSet<qint64> trains;
    QHash<QString, QSet<qint64>> codes;

    // Keys held as UTF-8: a ticket number fits a short string, so 200,000 of them stay small.
    std::unordered_map<std::string, qint64> keys;
    // A key of one text column that packs into a number, as most are.
    std::unordered_map<quint64, qint64> packedKeys;
    std::map<std::pair<qint64, qint64>, qint64> seats;
    // The sale row's place in the seat guard.
    int ticket = -1, travel = -1, line = -1, train = -1, carriage = -1, seat = -1, carriageClass = -1,
        refunded = -1;
    // The seat's first ticket, packed; a ticket number that does not pack is kept in takenTexts, its
    // place there marked by the top bit.
    std::unordered_map<SeatKey, quint64, SeatKeyHash> taken;
    std::vector<QString> takenTexts;
    static constexpr quint64 kTextPlace = quint64(1) << 63;
    std::string key;

    void rule(const Bound& b, const QVariant& v, QStringList& faults);
    QString repeatedKey(qint64 rowNumber, const QVariantList& row);
    QString once(const Bound& b, qint64 rowNumber, const QVariantList& row);
};

RowChecks::RowChecks() : d(std::make_unique<State>()) {}

RowChecks::~RowChecks() = default;

void RowChecks::begin(const TargetTable& t, qint64 expectedRows)
{
    State& s = *d;
    s.table = &t;
    s.present.clear();
    s.rules.clear();
    s.later.clear();
    s.keyColumns.clear();
    s.keys.clear();
    s.packedKeys.clear();
    s.seats.clear();
    s.taken.clear();
    s.takenTexts.clear();
    for (const Check& c : checks()) {
        if (t.name != QString::fromUtf8(c.table)) {
            continue;
        }
        const int at = ColumnIndex(t, QString::fromUtf8(c.column));
        if (at < 0) {
            continue;
        }
        Bound b{&c, at};
        if (c.rule == Rule::SeatOnce) {
            b.other = ColumnIndex(t, QString::fromUtf8(c.other));
        }
        if (c.rule == Rule::SoldOnce) {
            s.ticket = ColumnIndex(t, QStringLiteral("車票編號"));
            s.travel = ColumnIndex(t, QStringLiteral("乘車日期"));
            s.line = ColumnIndex(t, QStringLiteral("車線"));
            s.train = ColumnIndex(t, QStringLiteral("車次"));
            s.carriage = ColumnIndex(t, QStringLiteral("車廂編號"));
            s.seat = ColumnIndex(t, QStringLiteral("座位編號"));
            s.carriageClass = ColumnIndex(t, QStringLiteral("車種"));
            s.refunded = ColumnIndex(t, QStringLiteral("退票"));
        }
        (c.rule == Rule::Present ? s.present : laterRule(c.rule) ? s.later : s.rules).push_back(b);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].key) {
            s.keyColumns.push_back(int(i));
        }
    }
    // Room for every row at once: a growing table would be rehashed again and again.
    const size_t room = size_t(std::clamp<qint64>(expectedRows, 0, 50'000'000));
    if (s.keyColumns.size() == 1 && !t.columns[size_t(s.keyColumns.front())].caseless) {
        s.packedKeys.reserve(room);
    }
    if (s.ticket >= 0 && s.table->name == QStringLiteral("O_售票紀錄")) {
        s.taken.reserve(room);
    }
}

QString RowChecks::check(qint64 rowNumber, const QVariantList& row)
{
    State& s = *d;
    const TargetTable& t = *s.table;
    QStringList faults;
    for (const Bound& b : s.present) {
        if (!row.at(b.at).isValid()) {
            faults << QStringLiteral("%1 is empty").arg(t.columns[size_t(b.at)].name);
        }
    }
    if (faults.isEmpty()) {
        for (const Bound& b : s.rules) {
            const QVariant& v = row.at(b.at);
            if (v.isValid() && !v.isNull()) {
                s.rule(b, v, faults);
            }
        }
    }
    if (!faults.isEmpty()) {
        return QStringLiteral("%1: %2").arg(RowLabel(t, rowNumber, row), faults.join(QStringLiteral("; ")));
    }
    if (QString problem = s.repeatedKey(rowNumber, row); !problem.isEmpty()) {
        return problem;
    }
    for (const Bound& b : s.later) {
        if (QString problem = s.once(b, rowNumber, row); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

void RowChecks::State::rule(const Bound& b, const QVariant& v, QStringList& faults)
{
    const Check& c = *b.check;
    const TargetColumn& column = table->columns[size_t(b.at)];
    // Texts are shared, not copied; a number is shown as text only in a fault.
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString() : QString();
    const auto shown = [&] { return isText ? text : v.toString(); };
    const qint64 number = isText ? text.toLongLong() : v.toLongLong();
    const auto fault = [&](const QString& why) { faults << QStringLiteral("%1 %2").arg(column.name, why); };
    switch (c.rule) {
    case Rule::StationCode:
        if (text.size() != 4 || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('Z') ||
            !allDigits(QStringView(text).mid(1))) {
            fault(
                QStringLiteral("%1 is not a station code (a capital letter and three digits)").arg(shown()));
        } else {
            stations.insert(text);
        }
        break;
    case Rule::StationOrNone:
        if (shown().isEmpty()) {
            break;
        }
        [[fallthrough]];
    case Rule::Station:
        if (!stations.contains(shown())) {
            fault(QStringLiteral("%1 is not a station of B_車站代碼表").arg(shown()));
        }
        break;
    case Rule::Train:
        if (number <= 0) {
            fault(QStringLiteral("%1 is not a train number").arg(shown()));
        } else {
            trains.insert(number);
        }
        break;
    case Rule::TrainOrNone:
        if (number != 0 && !trains.contains(number)) {
            fault(QStringLiteral("%1 is not a train of B_車次表").arg(shown()));
        }
        break;
    case Rule::Code:
        if (!codes.value(QString::fromUtf8(c.other)).contains(number)) {
            fault(QStringLiteral("%1 is not a code of %2").arg(shown(), QString::fromUtf8(c.other)));
        }
        break;
    case Rule::Listed:
        if (number < 0) {
            fault(QStringLiteral("%1 is negative").arg(shown()));
        } else {
            codes[table->name].insert(number);
        }
        break;
    case Rule::Line:
        if (number != 1 && number != 2) {
            fault(QStringLiteral("%1 is not a line (1 main line, 2 branch line)").arg(shown()));
        }
        break;
    case Rule::Number:
        if (text.isEmpty() && !column.required) {
            break;
        }
        if (text.size() < 8 || !allDigits(QStringView(text).right(7)) ||
            !std::all_of(text.begin(), text.end(), asciiAlnum)) {
            fault(QStringLiteral("%1 is not a number of a prefix and seven digits").arg(shown()));
        }
        break;
    case Rule::Prefix:
        if (!std::all_of(text.begin(), text.end(), asciiAlnum)) {
            fault(QStringLiteral("%1 is not a ticket-number prefix (letters or digits)").arg(shown()));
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
            fault(QStringLiteral("%1 is negative").arg(shown()));
        }
        break;
    case Rule::Positive:
        if (number <= 0) {
            fault(QStringLiteral("%1 is not a positive number").arg(shown()));
        }
        break;
    case Rule::Present:
    case Rule::SeatOnce:
    case Rule::SoldOnce:
        break;
    }
}

QString RowChecks::State::repeatedKey(qint64 rowNumber, const QVariantList& row)
{
    if (keyColumns.empty()) {
        return {};
    }
    const TargetTable& t = *table;
    qint64 seenIn = 0;
    const QVariant& first = row.at(keyColumns.front());
    const quint64 n =
        keyColumns.size() == 1 && !t.columns[size_t(keyColumns.front())].caseless ? packed(textOf(first)) : 0;
    if (n != 0) {
        const auto [seen, fresh] = packedKeys.try_emplace(n, rowNumber);
        seenIn = fresh ? 0 : seen->second;
    } else {
        key.clear();
        for (int i : keyColumns) {
            const QVariant& v = row.at(i);
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                key += std::to_string(v.toLongLong());
            } else {
                const QString text = v.toString();
                key += (t.columns[size_t(i)].caseless ? text.toCaseFolded() : text).toStdString();
            }
            key += '\x1f';
        }
        const auto [seen, fresh] = keys.try_emplace(key, rowNumber);
        seenIn = fresh ? 0 : seen->second;
    }
    if (seenIn != 0) {
        return QStringLiteral("%1 repeats the key of row %2").arg(RowLabel(t, rowNumber, row)).arg(seenIn);
    }
    return {};
}

QString RowChecks::State::once(const Bound& b, qint64 rowNumber, const QVariantList& row)
{
    switch (b.check->rule) {
    case Rule::SeatOnce: {
        const std::pair<qint64, qint64> place{row.at(b.other).toLongLong(), row.at(b.at).toLongLong()};
        const auto [seen, fresh] = seats.try_emplace(place, rowNumber);
        if (!fresh) {
            return QStringLiteral("%1: seat %2 of carriage %3 is listed already in row %4")
                .arg(RowLabel(*table, rowNumber, row))
                .arg(place.second)
                .arg(place.first)
                .arg(seen->second);
        }
        return {};
    }
    case Rule::SoldOnce: {
        if (!(row.at(line).isValid() && row.at(line).toLongLong() == 1 && row.at(carriageClass).isValid() &&
              row.at(carriageClass).toLongLong() == 1 && row.at(refunded).toLongLong() == 0 &&
              row.at(travel).isValid())) {
            return {};
        }
        const SeatKey place{row.at(travel).toDate().toJulianDay(), row.at(train).toLongLong(),
                            row.at(carriage).toLongLong(), row.at(seat).toLongLong()};
        const QString number = row.at(ticket).toString();
        quint64 held = packed(number);
        if (held == 0) {
            held = kTextPlace | takenTexts.size();
        }
        const auto [first, fresh] = taken.try_emplace(place, held);
        if (fresh && (held & kTextPlace)) {
            takenTexts.push_back(number);
        }
        if (!fresh) {
            const quint64 was = first->second;
            const QString firstNumber =
                was & kTextPlace ? takenTexts[size_t(was & ~kTextPlace)] : unpacked(was);
            return QStringLiteral(
                       "double sale: tickets %1 and %2, travel date %3, train %4, carriage %5, seat %6")
                .arg(firstNumber, number, shownDate(row.at(travel)), row.at(train).toString(),
                     row.at(carriage).toString(), row.at(seat).toString());
        }
        return {};
    }
    default:
        return {};
    }
}

} // namespace mdbimport
