#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class JetTable;

// The stored type of a column in a Jet 4 file.
enum class JetType { Bool, Byte, Int16, Int32, Money, Single, Double, DateTime, Text, Memo, Other };

QString jetTypeName(JetType type);

struct JetColumn
{
    QString name;
    JetType type = JetType::Other;
};

// One value of the current row, taken from the stored bytes rather than libmdb's text form.
struct JetValue
{
    JetType type = JetType::Other;
    bool isNull = true;
    // Bool, Byte, Int16, Int32, and Money in units of 1/10000.
    qint64 integer = 0;
    // Single, Double, and DateTime as an OLE date.
    double real = 0.0;
    float single = 0.0f;
    QString text;
    // False when a text holds a character that cannot be decoded exactly.
    bool intact = true;
    // The stored bytes do not form a value of the column's type (a cut row, a broken memo chain).
    bool damaged = false;
};

// A read-only Jet 4 (Access 2000 to 2003) database file, read with libmdb. Opening checks the file
// kind first, so a Jet 3 file, an .accdb, a damaged or truncated file gives one clear QrlError.
// Password-protected and encoded files are read without the password, as Jet itself stores them.
class JetFile
{
  public:
    static std::unique_ptr<JetFile> open(const QString& path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    const QString& path() const { return mPath; }
    // The user tables, in catalog order.
    const QStringList& tableNames() const { return mTables; }
    bool hasTable(const QString& name) const;
    // Every page after the first is encrypted with a key kept in the file.
    bool isEncoded() const;

    // Opens a table for reading its rows from the start; throws QrlError when it cannot be read.
    std::unique_ptr<JetTable> table(const QString& name);

  private:
    JetFile() = default;

    QString mPath;
    QStringList mTables;
    void* mMdb = nullptr;
};

// The rows of one table, read forward once.
class JetTable
{
  public:
    ~JetTable();
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;

    const QString& name() const { return mName; }
    const std::vector<JetColumn>& columns() const { return mColumns; }
    // Column index by name, compared without regard to case as Jet does; -1 when absent.
    int columnIndex(const QString& name) const;
    // The row count the table's definition holds.
    qint64 declaredRows() const { return mDeclaredRows; }

    bool next();
    // The current row's value of one column, decoded on demand.
    JetValue value(int column) const;

  private:
    friend class JetFile;
    JetTable() = default;

    QString mName;
    std::vector<JetColumn> mColumns;
    qint64 mDeclaredRows = 0;
    void* mMdb = nullptr;
    void* mTable = nullptr;
    std::vector<std::unique_ptr<char[]>> mBoolBuffers;
    std::vector<int> mBoolSlot;
};
