/*
 * Runs single statements on the shared connection and turns database values into C++ numbers, text
 * and booleans. GetStatementValue and ExecuteNoQuery pass their open, work and close steps through
 * an ErrorTrap one by one and stop at the first step it does not let continue. The field readers
 * have no trap: a value they refuse is thrown as a QrlError for the caller to report. The numeric
 * readers and FieldToBoolean rest on toNumber, which settles what counts as a number.
 */
#include "data/modDB.h"

#include "core/ErrorReport.h"
#include "core/QrlError.h"
#include "core/StoredDate.h"
#include "data/AppContext.h"
#include "data/modConn.h"

#include <cmath>
#include <limits>

namespace modDB {

QString GetStatementValue(AppContext& ctx, const QString& selectCommandText, const QVariantList& params)
{
    QString value;
    if (selectCommandText.isEmpty()) {
        return value;
    }
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringLiteral("例外程序：\tmodDB.GetStatementValue\r\nSelectCommandText:") +
               selectCommandText;
    });
    if (!trap.run([&] { modConn::OpenConnection(ctx); })) {
        return value;
    }
    // The query object lives only inside this step, so it is destroyed before the connection is
    // closed below.
    if (!trap.run([&] {
            Query q(*ctx.shared.cnnMain, selectCommandText, params);
            if (q.next()) {
                value = FieldToString(q.value(0));
            }
        })) {
        return value;
    }
    if (!trap.run([&] { modConn::CloseConnection(ctx); })) {
        return value;
    }
    return value;
}

int ExecuteNoQuery(AppContext& ctx, const QString& statement, const QVariantList& params, int options)
{
    if (statement.isEmpty()) {
        return -1;
    }
    // Stays 0 when the statement fails and the trap lets the work go on, so 0 can mean no row
    // changed or a failure passed over.
    int affected = 0;
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringLiteral("例外程序：\tmodDB.ExecuteNoQuery\r\nStatement  :\t") + statement +
               QStringLiteral("\r\nOptions    :\t") + QString::number(options);
    });
    if (!trap.run([&] { modConn::OpenConnection(ctx); })) {
        return -1;
    }
    if (!trap.run([&] { affected = ctx.shared.cnnMain->execute(statement, params); })) {
        return -1;
    }
    if (!trap.run([&] { modConn::CloseConnection(ctx); })) {
        return -1;
    }
    return affected;
}

namespace {

// Returns false for an absent, null or unreadable value; callers must test the result before they
// use out.
bool toNumber(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull()) {
        return false;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True counts as -1, so FieldToInteger gives -1 for it, and FieldToBoolean, which tests
        // for non-zero, still gives true.
        out = v.toBool() ? -1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        out = v.toDouble();
        return true;
    default: {
        bool ok = false;
        const QString t = v.toString().trimmed();
        out = t.toDouble(&ok);
        return ok && !t.isEmpty() && std::isfinite(out);
    }
    }
}

// How a refusal names the field it read: by the caller's name for it when it gave one.
QString fieldWords(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("欄位") : QStringLiteral("欄位「%1」").arg(name);
}

// Whole conversions round a half to the even neighbour and refuse a value out of range.
template <typename T> T toWhole(const QVariant& field, const QString& name, const char* kindWords)
{
    double d = 0;
    if (!toNumber(field, d)) {
        return 0;
    }
    // Rounding comes before the range test: for a 16-bit target 32767.4 becomes 32767 and is kept,
    // while 32767.5 becomes 32768 and is refused.
    const double r = std::nearbyint(d);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max())) {
        throw QrlError(6,
                       QStringLiteral("%1的值 %2 超出%3可容納的範圍（%4 至 %5）")
                           .arg(fieldWords(name), field.toString().trimmed(), QString::fromUtf8(kindWords))
                           .arg(std::numeric_limits<T>::min())
                           .arg(std::numeric_limits<T>::max()),
                       QStringLiteral("modDB"));
    }
    return T(r);
}

} // namespace

bool IsNumeric(const QVariant& value)
{
    double d = 0;
    return toNumber(value, d);
}

qint16 FieldToInteger(const QVariant& field, const QString& name)
{
    return toWhole<qint16>(field, name, "整數");
}

qint32 FieldToLong(const QVariant& field, const QString& name)
{
    return toWhole<qint32>(field, name, "長整數");
}

float FieldToSingle(const QVariant& field, const QString& name)
{
    double d = 0;
    if (!toNumber(field, d)) {
        return 0;
    }
    // Tested before the cast, because converting a double beyond the range of float is undefined.
    // Digits lost within the range raise no error.
    if (std::fabs(d) > double(std::numeric_limits<float>::max())) {
        throw QrlError(6,
                       QStringLiteral("%1的值 %2 超出單精度數值可容納的範圍")
                           .arg(fieldWords(name), field.toString().trimmed()),
                       QStringLiteral("modDB"));
    }
    return float(d);
}

QList<QStringList> ReadRowsAsText(Database& db, const QString& sql, const QVariantList& params,
                                  QStringList* columns)
{
    Query q(db, sql, params);
    // The names are taken before the first row is read, so a query without rows still fills them.
    if (columns) {
        *columns = q.columnNames();
    }
    const int count = q.columnCount();
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c) {
            row << StoredDate::displayText(q.value(c));
        }
        rows << row;
    }
    return rows;
}

QString FieldToString(const QVariant& field)
{
    if (!field.isValid() || field.isNull()) {
        return {};
    }
    switch (field.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 reads as
        // 0.3.
        return QString::number(field.toDouble(), 'g', 15);
    // A day or moment reads as the office writes it, as on the old office's machines.
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return StoredDate::displayText(field);
    default:
        return field.toString();
    }
}

// Tries the value as a number first, so -1 and the text "2" are true and "0.0" is false; then the
// words true and false in any letter case. Other text, blank text included, throws.
bool FieldToBoolean(const QVariant& field, const QString& name)
{
    if (!field.isValid() || field.isNull()) {
        return false;
    }
    double d = 0;
    if (toNumber(field, d)) {
        return d != 0;
    }
    const QString t = field.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    throw QrlError(
        13, QStringLiteral("%1的值「%2」不是是否值（應為數字，0 為否，其他為是）").arg(fieldWords(name), t),
        QStringLiteral("modDB"));
}

// Raises the last code point by one to give the exclusive end of a range: "ab" gives "ac". An
// empty result means there is no upper end, so a caller must leave that bound out.
QString PrefixSuccessor(const QString& prefix)
{
    // Whole code points are used, since raising half of a UTF-16 surrogate pair could break the
    // character.
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint& last = points.last();
        if (last < 0x10FFFF) {
            ++last;
            // D800 to DFFF are surrogates, not characters, so D7FF is followed by E000.
            if (last == 0xD800) {
                last = 0xE000;
            }
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
        }
        // The highest code point cannot be raised, so it is dropped and the one before it is
        // raised instead.
        points.removeLast();
    }
    return {};
}

} // namespace modDB
