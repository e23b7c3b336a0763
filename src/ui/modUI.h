#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

class AppContext;

// The text-field kit's rules that need no widget: what a field kind holds, the character filter,
// the Big5 length, reading dates and numbers, the lookups and the checks on leaving a field.
// The widget side (events, focus moves, messages) is modUI::TextField in "ui/TextField.h".
namespace modUI {

// What a text field holds; the number tells the kit how to filter, normalise and check it.
enum class FieldKind : qint16 {
    FreeText = 0,
    CodeText = 1,
    Date = 2,
    StationID = 11,
    TrainNumber = 12,
    SignedNumber = 40,
    UnsignedNumber = 44,
    Amount = 46,
};

// Process-wide state of the kit: the field text length when the key filter last ran (in any field),
// and the mark that the kit itself is rewriting a field, so its change check stands aside.
extern qint16 intLastTextLength;
extern bool bolSkipChange;

// The typed character after the kind's filter: upper-cased for kinds below 40, 0 when the kind
// does not take it. Control characters (1 to 31, Delete's 127) always pass.
ushort FilterKeyChar(FieldKind kind, ushort keyAscii);

// Complete length of a kind: 4 for a station code, 0 (never complete) otherwise.
qint16 funAutoNextLength(FieldKind kind);

// Length in bytes of the double-byte character set: one for an ASCII character, two for any other.
int Big5Length(const QString& text);
// The longest start of the text within `maxBytes`, never splitting a character.
QString Big5Left(const QString& text, int maxBytes);

// Reads year, month and day with separators ("/", "-" or "."), a year of one or two digits in the
// window 1930 to 2029, of three digits as a year of the Republic (year + 1911), of four as it stands.
bool ReadsAsDate(const QString& text, QDate& date);

// Whether the text reads as a date; `out` then holds it as "yyyy/MM/dd". Two-digit years of the
// Republic calendar are recognised relative to `today`.
bool funFormatDate(const QString& text, QString& out, const QDate& today);
// The same against the system clock's today; the kit itself passes its context's clock.
bool funFormatDate(const QString& text, QString& out);

// The value of a numeric text, else of its leading digits ("97/03/15" gives 97); 0 when it does not
// begin with a digit. Beyond 32 bits it stops at the largest value.
qint32 funLeadingNumber(const QString& text);

// For a station code: not empty and a known code. False for every other kind.
bool IsLookupValue(AppContext& ctx, const QString& text, FieldKind kind);

struct LookupCommand
{
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// The list of a lookup: for a station code the stations whose code or name begins with the trimmed
// text (all of them for an empty text), ordered by code, the text bound as a value. Empty for other kinds.
LookupCommand GetLookupCommandText(FieldKind kind, const QString& text);

// The refusal message of a field's text when it is left; empty when the text is accepted.
QString ValidateMessage(AppContext& ctx, FieldKind kind, const QString& text, const QDate& today);

// The text a field holds after it is left: a date normalised, codes and train numbers upper-cased.
QString LostFocusText(FieldKind kind, const QString& text, const QDate& today);

// The over-length message of the change check; it shows at most the first LengthMessageTextLimit
// characters of the text, then "…".
constexpr int LengthMessageTextLimit = 200;
QString LengthMessage(const QString& text, int maxLength);

} // namespace modUI
