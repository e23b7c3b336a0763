#pragma once

#include "migration/JetFile.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QrlError;

// Moving an installation's old Jet 4 qrl.mdb into a new encrypted database with the program's schema.
namespace mdbimport {

// What a column of the new database holds, and so which stored values it takes and how.
enum class Kind {
    Text,
    Int16,  // codes, counts and positions: 16-bit whole numbers
    Int32,  // train numbers
    Amount, // whole currency units, 32-bit
    YesNo,  // -1 true, 0 false
    Date,   // a day (QDate)
    Moment, // a moment to the second (QDateTime)
    Length, // millimetres
};

struct TargetColumn
{
    QString name;
    Kind kind = Kind::Text;
    // Part of the table's key: no two rows may share the key.
    bool key = false;
    // Must hold a value (every key column does).
    bool required = false;
    // Keys compared without regard to letter case, as the format tables' IDs are.
    bool caseless = false;
    // What an empty old value becomes in a column that must hold one; invalid for none.
    QVariant fallback;
    // A column old files never had: it takes the fallback.
    bool newInSchema = false;
};

struct TargetTable
{
    QString name;
    std::vector<TargetColumn> columns;
    // A table of the new schema that old files never held: it is left empty.
    bool newInSchema = false;
};

// The tables the program uses, in the order they are imported.
const std::vector<TargetTable>& Tables();

// The index of the table's column of that name, or -1.
int ColumnIndex(const TargetTable& t, const QString& name);

// Whether a column of this kind takes values stored with that type.
bool Accepts(Kind kind, JetType type);

// One old value in the new column's form; an invalid QVariant for an empty value with no fallback.
// False with the reason when the value cannot be carried over exactly.
bool ConvertValue(const TargetColumn& column, const JetValue& value, QVariant& out, QString& why);

struct TableReport
{
    QString table;
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
    // Old columns the new table has no place for.
    QStringList leftOut;
    bool leftEmpty = false;
};

struct Result
{
    bool succeeded = false;
    std::vector<TableReport> tables;
    QStringList notes;
    // Why nothing was written: old double sales, values that cannot be carried over exactly,
    // repeated keys, missing tables or columns.
    QStringList problems;
};

// Reads the old file, checks every row, and only when nothing stands in the way writes newFile
// (keyed with the password) through a temporary file renamed into place. newFile must not exist.
// The old file is read in a child process, so a file that crashes the Jet library ends in a QrlError
// like any other damaged file. Throws QrlError when the old file cannot be read at all or the new one
// cannot be made; in either case, and whenever problems are returned, newFile is not created.
Result Import(const QString& oldFile, const QString& newFile, const QString& password);

// What the reading child sends back: its result, or the error that stopped it.
QByteArray EncodeReport(const Result& result);
QByteArray EncodeReport(const QrlError& error);
// The child's report; throws the child's own QrlError, or a QrlError for a report that is cut short or
// is not one.
Result DecodeReport(const QByteArray& bytes);

// Removes the temporary files of an import that is being written, so that an interrupted import leaves
// nothing behind. Safe to call from a signal handler; does nothing when no import is writing.
void RemoveTemporaryFiles() noexcept;

// One line per table: rows read, rows written, what was left out.
QStringList ReportLines(const Result& result);

} // namespace mdbimport
