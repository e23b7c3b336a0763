#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Dates reach callers as QDate (a day) or QDateTime (a moment) from both engines. The file keeps
// them as ISO text (yyyy-MM-dd, yyyy-MM-dd HH:mm:ss), which sorts and compares as the dates do; these
// functions are the one conversion between that text, the values and what a screen shows.
namespace StoredDate {

// A day's stored text, yyyy-MM-dd; also a moment's text at midnight. Invalid for any other text.
QDate dayFromText(QStringView text);

// A moment's stored text: yyyy-MM-dd HH:mm:ss (with or without fractions of a second, a T in place of
// the space, or without seconds), or a day alone for its midnight. Invalid for any other text.
QDateTime momentFromText(QStringView text);

// The stored text of a day and of a moment (to the second).
QString dayText(const QDate& day);
QString momentText(const QDateTime& moment);

// The value as a date: QDate and QDateTime as they are, ISO date or moment text as QDate or QDateTime;
// any other value unchanged.
QVariant asDate(const QVariant& value);

// The text a screen or ticket shows for a stored value: a date as yyyy/MM/dd, a moment with a time of
// day as yyyy/MM/dd HH:mm:ss (a moment at midnight shows its date only, as the old office's did);
// any other value as its own text, null as empty text.
QString displayText(const QVariant& value);

} // namespace StoredDate
