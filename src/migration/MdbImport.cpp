// The import that ties the mapping, the conversion, the checks and the reading child together.
#include "migration/MdbImport.h"

#include "core/DataFiles.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "migration/MdbChecks.h"
#include "migration/MdbReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <memory>

namespace mdbimport {

namespace {

const QString kSource = QStringLiteral("mdbimport");

struct Mapped
{
    const TargetTable* target = nullptr;
    // Per target column, the old column's index.
    std::vector<int> source;
    QStringList leftOut;
};

class Importer
{
  public:
    Importer(JetFile& file, Result& result) : mFile(file), mResult(result) {}

    // Maps every table's columns; false when a table or column is missing or of a type that cannot be carried
    // over.
    bool mapTables();
    // Reads and checks every row; with a database, writes them too.
    void copyRows(Database* db);

  private:
    void copyTable(const Mapped& m, TableReport& report, Database* db);

    JetFile& mFile;
    Result& mResult;
    std::vector<Mapped> mMapped;
    RowChecks mChecks;
};

bool Importer::mapTables()
{
    QStringList missing;
    int present = 0;
    for (const TargetTable& t : Tables()) {
        if (t.newInSchema) {
            continue;
        }
        if (mFile.hasTable(t.name)) {
            ++present;
        } else {
            missing << t.name;
        }
    }
    if (present == 0) {
        throw QrlError(3078,
                       QStringLiteral("%1: not a ticket office database (none of its tables %2 is there)")
                           .arg(mFile.path(), QStringLiteral("B_車站代碼表, O_售票紀錄, HeadLabelFormat …")),
                       kSource);
    }
    for (const QString& name : missing) {
        mResult.problems << QStringLiteral("the old file has no table %1").arg(name);
    }
    for (const TargetTable& t : Tables()) {
        if (t.newInSchema || !mFile.hasTable(t.name)) {
            continue;
        }
        const std::unique_ptr<JetTable> src = mFile.table(t.name);
        Mapped m;
        m.target = &t;
        QSet<int> used;
        for (const TargetColumn& c : t.columns) {
            const int i = src->columnIndex(c.name);
            m.source.push_back(i);
            if (i < 0 && c.newInSchema) {
                continue;
            }
            if (i < 0) {
                mResult.problems << QStringLiteral("%1 has no column %2").arg(t.name, c.name);
                continue;
            }
            used.insert(i);
            const JetType type = src->columns()[size_t(i)].type;
            if (!Accepts(c.kind, type)) {
                mResult.problems << QStringLiteral("%1.%2 is stored as %3, which that column cannot take")
                                        .arg(t.name, c.name, jetTypeName(type));
            }
        }
        for (size_t i = 0; i < src->columns().size(); ++i) {
            if (!used.contains(int(i))) {
                m.leftOut << src->columns()[i].name;
            }
        }
        mMapped.push_back(std::move(m));
    }
    QStringList others;
    for (const QString& name : mFile.tableNames()) {
        bool ours = false;
        for (const TargetTable& t : Tables()) {
            ours = ours || t.name.compare(name, Qt::CaseInsensitive) == 0;
        }
        if (!ours) {
            others << name;
        }
    }
    if (!others.isEmpty()) {
        mResult.notes << QStringLiteral("old tables the program does not use, left out: %1")
                             .arg(others.join(QStringLiteral(", ")));
    }
    return mResult.problems.isEmpty();
}

void Importer::copyRows(Database* db)
{
    mResult.tables.clear();
    size_t next = 0;
    for (const TargetTable& t : Tables()) {
        TableReport report;
        report.table = t.name;
        if (t.newInSchema) {
            report.leftEmpty = true;
        } else {
            const Mapped& m = mMapped.at(next++);
            report.leftOut = m.leftOut;
            copyTable(m, report, db);
        }
        mResult.tables.push_back(report);
    }
}

void Importer::copyTable(const Mapped& m, TableReport& report, Database* db)
{
    const TargetTable& t = *m.target;
    const std::unique_ptr<JetTable> src = mFile.table(t.name);
    // The check comes first and alone; the writing pass only converts, and the schema's own keys
    // still stand guard behind it.
    const bool checking = db == nullptr;
    Statement* insert = nullptr;
    if (db) {
        QStringList names;
        QStringList marks;
        for (const TargetColumn& c : t.columns) {
            names << quoteIdentifier(c.name);
            marks << QStringLiteral("?");
        }
        insert = &db->cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoteIdentifier(t.name), names.join(QStringLiteral(", ")),
                                      marks.join(QStringLiteral(", "))));
    }
    if (checking) {
        mChecks.begin(t, src->declaredRows());
    }
    QVariantList row(qsizetype(t.columns.size()));
    qint64 rowNumber = 0;
    while (src->next()) {
        ++rowNumber;
        QStringList faults;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const TargetColumn& c = t.columns[i];
            QVariant& v = row[qsizetype(i)];
            QString why;
            if (m.source[i] < 0) {
                v = c.fallback;
            } else if (!ConvertValue(c, src->value(m.source[i]), v, why)) {
                faults << QStringLiteral("%1 %2").arg(c.name, why);
            } else if (!v.isValid() && c.required) {
                faults << QStringLiteral("%1 is empty").arg(c.name);
            }
        }
        if (!faults.isEmpty()) {
            mResult.problems << QStringLiteral("%1: %2").arg(RowLabel(t, rowNumber, row),
                                                             faults.join(QStringLiteral("; ")));
            continue;
        }
        if (checking) {
            if (QString problem = mChecks.check(rowNumber, row); !problem.isEmpty()) {
                mResult.problems << problem;
                continue;
            }
        }
        if (insert) {
            insert->bind(row);
            insert->step();
            ++report.rowsWritten;
        }
    }
    if (insert) {
        insert->reset();
    }
    report.rowsRead = rowNumber;
    if (rowNumber != src->declaredRows()) {
        mResult.problems
            << QStringLiteral(
                   "%1: the table's definition counts %2 rows but %3 could be read; the file is damaged "
                   "(compact and repair it in Access, then import again)")
                   .arg(t.name)
                   .arg(src->declaredRows())
                   .arg(rowNumber);
    }
}

// The child's whole work: reads and checks the old file and, when nothing stands in the way, fills the
// new database at tempPath. libmdb runs only here, so a file that crashes it takes only this process.
Result readAndWrite(const QString& oldFile, const QString& tempPath, const QString& password)
{
    Result result;
    const std::unique_ptr<JetFile> file = JetFile::open(oldFile);
    if (file->isEncoded()) {
        result.notes << QStringLiteral("the old file is encoded; it was read with the key it holds");
    }
    Importer importer(*file, result);
    if (!importer.mapTables()) {
        return result;
    }
    // Everything is read and checked once before a byte is written.
    importer.copyRows(nullptr);
    if (!result.problems.isEmpty()) {
        return result;
    }

    {
        auto db = Database::open(ConnectionString{tempPath, password}, Database::OpenMode::Create);
        // A file nobody else opens until it is renamed needs no write-ahead log: the rows go straight
        // into the file, once. A failure deletes the file, so the journal may live in memory.
        db->executeScript(QStringLiteral("PRAGMA journal_mode=MEMORY;"));
        schema::Create(*db, false);
        Transaction t(*db);
        // The schema's indexes are built once over the loaded rows, which is far quicker than keeping
        // them up to date row by row; the check has already found any row they would refuse. The sale
        // days' totals are counted once over the loaded sales too.
        QStringList dropSql;
        QStringList createSql;
        {
            Query q(
                *db,
                QStringLiteral(
                    R"(SELECT "type", "name", "sql" FROM "sqlite_master" WHERE "type" IN ('index', 'trigger') AND "sql" IS NOT NULL)"));
            while (q.next()) {
                dropSql << QStringLiteral("DROP %1 %2")
                               .arg(q.value(0).toString().toUpper(), quoteIdentifier(q.value(1).toString()));
                createSql << q.value(2).toString();
            }
        }
        for (const QString& sql : dropSql) {
            db->execute(sql);
        }
        importer.copyRows(db.get());
        for (const QString& sql : createSql) {
            db->executeScript(sql);
        }
        schema::FillSalesDays(*db);
        if (!result.problems.isEmpty()) {
            throw QrlError(
                3078,
                QStringLiteral("the old file changed while it was read: %1").arg(result.problems.first()),
                kSource);
        }
        for (const TableReport& r : result.tables) {
            const qint64 stored =
                db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(r.table)).toLongLong();
            if (r.rowsWritten != r.rowsRead || stored != r.rowsRead) {
                throw QrlError(
                    3078,
                    QStringLiteral("%1: %2 rows read but %3 stored").arg(r.table).arg(r.rowsRead).arg(stored),
                    kSource);
            }
        }
        schema::CreateCrossViews(*db);
        t.commit();
        db->executeScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    QFile::remove(tempPath + QStringLiteral("-wal"));
    QFile::remove(tempPath + QStringLiteral("-shm"));
    result.succeeded = true;
    return result;
}

} // namespace

Result Import(const QString& oldFile, const QString& newFile, const QString& password)
{
    if (QFileInfo::exists(newFile)) {
        throw QrlError(
            58, QStringLiteral("%1 already exists; the import never overwrites a database").arg(newFile),
            kSource);
    }
    if (password.isEmpty()) {
        throw QrlError(5, QStringLiteral("no database password for the new database"), kSource);
    }
    const QFileInfo target(newFile);
    QTemporaryFile temp(target.dir().filePath(target.fileName() + QStringLiteral(".import-XXXXXX")));
    if (!temp.open()) {
        throw QrlError(
            75, QStringLiteral("cannot create a file in %1: %2").arg(target.path(), temp.errorString()),
            kSource);
    }
    const QString tempPath = temp.fileName();
    datafiles::Restrict(tempPath);
    temp.setAutoRemove(false);
    temp.close();
    ArmRemoval(tempPath);

    Result result;
    try {
        result = ReadInChild(oldFile, [&] { return readAndWrite(oldFile, tempPath, password); });
        if (result.succeeded) {
            // Qt's rename refuses an existing target, so a file made meanwhile is never replaced.
            if (!QFile::rename(tempPath, newFile)) {
                throw QrlError(
                    58,
                    QStringLiteral("cannot rename the new database to %1 (does it exist now?)").arg(newFile),
                    kSource);
            }
        } else {
            RemoveDatabaseFiles(tempPath);
        }
    } catch (...) {
        DisarmRemoval();
        RemoveDatabaseFiles(tempPath);
        throw;
    }
    DisarmRemoval();
    return result;
}

} // namespace mdbimport
