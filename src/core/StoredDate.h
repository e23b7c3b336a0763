#pragma once

#include <QString>
#include <QVariant>

// Dates reach callers as QDate or QDateTime from one engine and as ISO text (yyyy-MM-dd,
// yyyy-MM-dd HH:mm:ss) from the other; these two functions treat both alike, so every place that shows
// a stored date shows it in the office's form.
namespace StoredDate {

// The value as a date: QDate and QDateTime as they are, ISO date or moment text as QDate or QDateTime;
// any other value unchanged.
QVariant asDate(const QVariant& value);

// The text a screen or ticket shows for a stored value: a date as yyyy/MM/dd, a moment with a time of
// day as yyyy/MM/dd HH:mm:ss (a moment at midnight shows its date only, as the old office's did);
// any other value as its own text, null as empty text.
QString displayText(const QVariant& value);

} // namespace StoredDate
