/*
 * Keeps the fixed column lists of the two format tables and converts cell values between exchange
 * text and stored values by a column's kind. A caller takes the kind from KindOf or from a column
 * definition, then passes it to FromText on the way in and to ToText on the way out. Columns in
 * the lists are answered without touching the database; for others the declared type in the
 * database decides. Input that does not fit ends in a QrlError, with code 13 for text of the wrong
 * form and code 6 for a number out of range, so no half-converted value comes back.
 */
#include "designer/FormatTables.h"

#include "core/QrlError.h"
#include "data/Database.h"
#include "designer/Values.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace FormatTables {

namespace {

QString fieldWords(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("欄位") : QStringLiteral("欄位「%1」").arg(name);
}

[[noreturn]] void mismatch(const QString& text, const QString& name, const char* what)
{
    throw QrlError(
        13, QStringLiteral("%1的內容「%2」不是%3").arg(fieldWords(name), text, QString::fromUtf8(what)),
        QStringLiteral("FormatTables"));
}

// A whole text that is a number: the exchange file holds nothing else in a number column.
bool parseNumber(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    // The C locale reads a point as the decimal mark whatever the user's locale is. The whole text
    // has to be a number, so "12mm" fails here although designer::Val would read 12 from it.
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(value);
}

} // namespace

// The order is relied on elsewhere: HeadLabelModel uses a column's position here as its index in a
// row and takes position 0 as the LabelID, so LabelID has to stay first.
const std::vector<ColumnDef>& HeadColumns()
{
    static const std::vector<ColumnDef> columns = {
        {QStringLiteral("LabelID"), ColumnKind::Text, true},
        {QStringLiteral("LabelName"), ColumnKind::Text},
        {QStringLiteral("DataTable"), ColumnKind::Text},
        {QStringLiteral("PrinterName"), ColumnKind::Text},
        {QStringLiteral("PaperWidth"), ColumnKind::Single},
        {QStringLiteral("PaperHeight"), ColumnKind::Single},
        {QStringLiteral("MarginTop"), ColumnKind::Single},
        {QStringLiteral("MarginLeft"), ColumnKind::Single},
        {QStringLiteral("LabelWidth"), ColumnKind::Single},
        {QStringLiteral("LabelHeight"), ColumnKind::Single},
        {QStringLiteral("LabelCols"), ColumnKind::Integer},
        {QStringLiteral("LabelRows"), ColumnKind::Integer},
        {QStringLiteral("LabelHD"), ColumnKind::Single},
        {QStringLiteral("LabelVD"), ColumnKind::Single},
    };
    return columns;
}

const std::vector<ColumnDef>& DetailColumns()
{
    static const std::vector<ColumnDef> columns = {
        {QStringLiteral("LabelID"), ColumnKind::Text, true},
        {QStringLiteral("ItemNo"), ColumnKind::Integer, true},
        {QStringLiteral("ColumnName"), ColumnKind::Text},
        {QStringLiteral("FormatText"), ColumnKind::Text},
        {QStringLiteral("SetX"), ColumnKind::Single},
        {QStringLiteral("SetY"), ColumnKind::Single},
        {QStringLiteral("Alignment"), ColumnKind::Integer},
        {QStringLiteral("FontName"), ColumnKind::Text},
        {QStringLiteral("FontSize"), ColumnKind::Integer},
        {QStringLiteral("FontBold"), ColumnKind::Boolean, true},
        {QStringLiteral("FontUnderline"), ColumnKind::Boolean, true},
        {QStringLiteral("FontItalic"), ColumnKind::Boolean, true},
        {QStringLiteral("FontStrikeOut"), ColumnKind::Boolean, true},
        {QStringLiteral("QRSize"), ColumnKind::Single, true},
    };
    return columns;
}

namespace {

// Null stands both for a table that is not a format table and for a column missing from its list;
// the callers treat the two alike. The pointer leads into a static list, so it stays valid.
const ColumnDef* knownColumn(const QString& table, const QString& column)
{
    const std::vector<ColumnDef>* known = nullptr;
    if (table.compare(kHeadTable, Qt::CaseInsensitive) == 0) {
        known = &HeadColumns();
    } else if (table.compare(kDetailTable, Qt::CaseInsensitive) == 0) {
        known = &DetailColumns();
    }
    if (known) {
        for (const ColumnDef& def : *known) {
            if (def.name.compare(column, Qt::CaseInsensitive) == 0) {
                return &def;
            }
        }
    }
    return nullptr;
}

} // namespace

bool IsRequired(const QString& table, const QString& column)
{
    const ColumnDef* def = knownColumn(table, column);
    return def && def->required;
}

// The fixed lists go first. A format table's column that is not in its list falls through to the
// database like a column of another table, and Text is the answer when nothing is found.
ColumnKind KindOf(Database& db, const QString& table, const QString& column)
{
    if (const ColumnDef* def = knownColumn(table, column)) {
        return def->kind;
    }
    if (!db.hasTable(table)) {
        return ColumnKind::Text;
    }
    Query q(db, QStringLiteral("SELECT \"name\", \"type\" FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QString type = q.value(1).toString().toUpper();
        // INT is looked for first, as in SQLite's own affinity rules, so BIGINT and SMALLINT are
        // whole numbers. NUMERIC or an empty type matches none of the patterns and reads as text.
        if (type.contains(QLatin1String("INT"))) {
            return ColumnKind::Integer;
        }
        if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
            type.contains(QLatin1String("DOUB"))) {
            return ColumnKind::Double;
        }
        return ColumnKind::Text;
    }
    return ColumnKind::Text;
}

QVariant FromText(ColumnKind kind, const QString& text, const QString& name)
{
    double value = 0;
    switch (kind) {
    case ColumnKind::Text:
        return text;
    case ColumnKind::Single:
        if (!parseNumber(text, value)) {
            mismatch(text, name, "數字");
        }
        // Tested while still a double, because converting a double beyond float's range is
        // undefined. For example 1e39 is refused, as the largest float is about 3.4e38.
        if (std::fabs(value) > double(std::numeric_limits<float>::max())) {
            throw QrlError(6,
                           QStringLiteral("%1的值 %2 超出單精度數值可容納的範圍").arg(fieldWords(name), text),
                           QStringLiteral("FormatTables"));
        }
        return designer::SingleValue(float(value));
    case ColumnKind::Double:
        if (!parseNumber(text, value)) {
            mismatch(text, name, "數字");
        }
        return value;
    case ColumnKind::Integer:
        if (!parseNumber(text, value)) {
            mismatch(text, name, "整數");
        }
        // A fraction is rounded and not refused: "2.5" gives 2. "40000" is a number but lies
        // beyond 16 bits, so RoundInteger throws.
        return qlonglong(designer::RoundInteger(value, name));
    case ColumnKind::Boolean: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return -1;
        }
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return 0;
        }
        if (!parseNumber(t, value)) {
            mismatch(text, name, "是否值（1、0）");
        }
        // Each non-zero number means yes, so "1", "-1" and "2" are all stored as -1, and "0.0" as
        // 0.
        return value != 0 ? -1 : 0;
    }
    }
    return text;
}

QString ToText(ColumnKind kind, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    const bool isInteger = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
    const bool isReal = value.typeId() == QMetaType::Double;
    switch (kind) {
    case ColumnKind::Boolean: {
        double d = 0;
        if (isInteger || isReal) {
            d = value.toDouble();
        } else if (!parseNumber(value.toString(), d)) {
            // Text that is no number counts as yes only when it says "true"; other words and the
            // empty text give "0".
            const QString t = value.toString().trimmed();
            return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                              : QStringLiteral("0");
        }
        return d != 0 ? QStringLiteral("1") : QStringLiteral("0");
    }
    case ColumnKind::Single:
        // Only a stored real needs the single-precision text; a whole number or a text leaves the
        // switch and goes out through toString unchanged.
        if (isReal) {
            return designer::SingleText(float(value.toDouble()));
        }
        break;
    case ColumnKind::Double:
    case ColumnKind::Integer:
        // A whole-number column can hold a real, since the storage is typeless; 3.0 then goes out
        // as "3".
        if (isReal) {
            return designer::DoubleText(value.toDouble());
        }
        break;
    case ColumnKind::Text:
        break;
    }
    if (isReal) {
        return designer::DoubleText(value.toDouble());
    }
    return value.toString();
}

} // namespace FormatTables
