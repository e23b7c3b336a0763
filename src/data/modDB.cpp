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

bool toNumber(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull()) {
        return false;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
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

// Whole conversions round a half to the even neighbour and refuse a value out of range.
template <typename T> T toWhole(const QVariant& field, const char* typeName)
{
    double d = 0;
    if (!toNumber(field, d)) {
        return 0;
    }
    const double r = std::nearbyint(d);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max())) {
        throw QrlError(
            6, QStringLiteral("Overflow: %1 does not fit %2").arg(field.toString(), QLatin1String(typeName)),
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

qint16 FieldToInteger(const QVariant& field)
{
    return toWhole<qint16>(field, "Integer");
}

qint32 FieldToLong(const QVariant& field)
{
    return toWhole<qint32>(field, "Long");
}

float FieldToSingle(const QVariant& field)
{
    double d = 0;
    if (!toNumber(field, d)) {
        return 0;
    }
    if (std::fabs(d) > double(std::numeric_limits<float>::max())) {
        throw QrlError(6, QStringLiteral("Overflow: %1 does not fit Single").arg(field.toString()),
                       QStringLiteral("modDB"));
    }
    return float(d);
}

QList<QStringList> ReadRowsAsText(Database& db, const QString& sql, const QVariantList& params,
                                  QStringList* columns)
{
    Query q(db, sql, params);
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
    if (field.typeId() == QMetaType::Double) {
        return QString::number(field.toDouble(), 'g', 15);
    }
    return field.toString();
}

bool FieldToBoolean(const QVariant& field)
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
    throw QrlError(13, QStringLiteral("Type mismatch: %1 is not yes/no").arg(t), QStringLiteral("modDB"));
}

} // namespace modDB
