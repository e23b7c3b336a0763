// An old file's stored values in the new columns' forms.
#include "migration/MdbImport.h"

#include "migration/JetConvert.h"

#include <limits>
#include <optional>

namespace mdbimport {

namespace {

// Bool is left out on purpose: Accepts adds it for yes/no columns alone, so a number column
// refuses a stored Bool.
bool isWhole(JetType type)
{
    return type == JetType::Byte || type == JetType::Int16 || type == JetType::Int32;
}

// A stored number as a whole number, when it is one.
std::optional<qint64> wholeOf(const JetValue& v)
{
    // A Money value also sits in the integer field but in its own scale, so it goes through
    // moneyToWhole and is not returned as it stands.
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

// Serves the problem texts only. Seventeen digits keep near misses visible: 2.9999999999999996 is
// not shown as 3, which would make "is not a whole number" baffling.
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

} // namespace

// Judges the type, not the value: a Double column passes for Int16, and a 2.5 in it is refused
// later by ConvertValue. mapTables asks this once per column before any row is read.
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

// On failure, why is a phrase that copyTable puts after the column's name. True with an invalid
// out means null, which copyTable reports as a fault if the column is required.
bool ConvertValue(const TargetColumn& column, const JetValue& value, QVariant& out, QString& why)
{
    // The caller reuses one row list, so without this a failed value would leave the previous
    // row's value in place, and RowLabel could show it.
    out = QVariant();
    if (!Accepts(column.kind, value.type)) {
        why = QStringLiteral("is stored as %1").arg(jetTypeName(value.type));
        return false;
    }
    // Damage is tested before null, so a damaged value is reported and never replaced by the
    // column's fallback.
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
        // Int32 and Amount share the 32-bit range. The comparison is made in 64 bits, so 40000 is
        // refused for Int16 instead of wrapping to a negative number.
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
        // Every nonzero number counts as yes and is stored as -1, so 1 and -1 end up alike.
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
            // The time is kept to the second: 13:30 is 48600 seconds, or 48600000 milliseconds.
            out = QDateTime(moment->date, QTime::fromMSecsSinceStartOfDay(moment->seconds * 1000));
        }
        return true;
    }
    case Kind::Length:
        switch (value.type) {
        case JetType::Single:
            // Plain widening would turn a Single 0.1 into 0.10000000149011612.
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

} // namespace mdbimport
