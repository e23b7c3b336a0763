#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class Database;

// The columns of the two ticket format tables as the designer edits, stores and exchanges them.
namespace FormatTables {

inline const QString kHeadTable = QStringLiteral("HeadLabelFormat");
inline const QString kDetailTable = QStringLiteral("DetailLabelFormat");
inline const QString kTicketView = QStringLiteral("V_車票檢視表");

// What a column holds: the storage is typeless, so text, lengths, whole numbers and yes/no are told
// apart here. Double is for columns of other tables that hold a REAL.
enum class ColumnKind { Text, Single, Integer, Boolean, Double };

struct ColumnDef
{
    QString name;
    ColumnKind kind;
    // The table refuses a null here.
    bool required = false;
};

// In table order.
const std::vector<ColumnDef>& HeadColumns();
const std::vector<ColumnDef>& DetailColumns();

// The kind of a column: known for the format tables, otherwise from the declared type of the column
// in the database (REAL, INTEGER, else text).
ColumnKind KindOf(Database& db, const QString& table, const QString& column);

// Whether a column of a format table refuses a null value.
bool IsRequired(const QString& table, const QString& column);

// The stored value of a text, as the column's kind converts it; throws QrlError (type mismatch) for a
// text that is not a number of a number column (an empty text included) or not yes/no.
// Text converts as it stands; booleans are stored as -1 and 0. A refusal names the column `name`.
QVariant FromText(ColumnKind kind, const QString& text, const QString& name = {});

// The exchange text of a stored value: "1"/"0" for yes/no, point decimals, empty for null.
QString ToText(ColumnKind kind, const QVariant& value);

} // namespace FormatTables
