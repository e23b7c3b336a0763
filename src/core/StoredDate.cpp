#include "core/StoredDate.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace StoredDate {
namespace {

bool isDigitAt(const QString& s, qsizetype i)
{
    return s.at(i).unicode() >= u'0' && s.at(i).unicode() <= u'9';
}

// Whether s is digits at every place of the shape, `-`, ` ` and `:` where the shape has them.
bool hasShape(const QString& s, QLatin1String shape)
{
    if (s.size() != shape.size()) {
        return false;
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = shape.at(i).toLatin1();
        if (c == '9' ? !isDigitAt(s, i) : s.at(i) != QLatin1Char(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

QVariant asDate(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return value;
    }
    const QString s = value.toString();
    if (hasShape(s, QLatin1String("9999-99-99"))) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d) : value;
    }
    if (hasShape(s, QLatin1String("9999-99-99 99:99:99"))) {
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? QVariant(dt) : value;
    }
    return value;
}

QString displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    const QVariant v = asDate(value);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) {
            return dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        }
        return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace StoredDate
