#pragma once

#include <QString>
#include <QVariant>

// Formats a value with a display pattern of the language the stored ticket formats and reports use:
// date and time patterns (yyyy, m, mmm, d, dddd, h, n, s, AM/PM, c, ...), number patterns (0, #, ",",
// ".", %, E+, up to four ";" sections: positive; negative; zero; null) and text patterns (@, &, <, >, !),
// with quoted literals and backslash escapes; "<" and ">" force the case of any kind of result. The named
// formats (Currency, Fixed, Long Date, Yes/No, ...) are recognised whatever their letter case.
//
// The pattern's first date, number or text element decides how the value is read. Text that reads as
// a number or a date is formatted as one when the pattern asks for it (the print engine's lookups
// yield text); a value that cannot be read the way the pattern asks, or that overflows (a date beyond
// 9999, a number scaled past the largest double), comes back as its own text.
// An empty pattern gives the value's general form, a null value an empty text (or the fourth section
// of a number pattern).
//
// The conventions are fixed, not taken from the machine: "." for decimals, "," for thousands, "/" for
// dates, ":" for times, English month and day names, short date yyyy/mm/dd, long time hh:nn:ss, and
// text that holds a date is read as that date first, also by a number pattern.
QString VarFormat(const QVariant& value, const QString& pattern);
