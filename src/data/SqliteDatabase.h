#pragma once

#include "data/Database.h"

#include <QByteArray>

#include <memory>
#include <sys/types.h>

struct sqlite3;
class IntegrityCheck;

// The encrypted database file (SQLCipher), the embedded engine of a single window.
class SqliteDatabase final : public Database
{
  public:
    static std::unique_ptr<SqliteDatabase> open(const ConnectionString& cs, OpenMode mode);
    ~SqliteDatabase() override;

    Engine engine() const override { return Engine::File; }
    void executeScript(const QString& script) override;
    void beginWrite() override;
    QStringList integrityProblems(bool quick) override;
    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    bool hasTable(const QString& table) override;
    QStringList indexNames(const QString& table) override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;

    // For the online backup, which only the file has.
    sqlite3* handle() const { return mDb; }
    // The engine's key of the open file (its salt included): a copy keyed with it opens as the file
    // does. Never shown or logged.
    const QByteArray& keySpec() const { return mKeySpec; }

    // Whether the path still names the file this connection opened: not deleted, not replaced by
    // another file, not overwritten by another database. Every commit asks first and is refused when
    // it does not, so nothing is reported stored in a file no later start can find.
    bool stillAtItsPath() const;
    // Commits wait for this check's verdict and are refused when it found damage.
    void guardCommitsWith(std::shared_ptr<IntegrityCheck> check) { mCheck = std::move(check); }
    // Why the last commit was refused by the guard, as the clerk reads it.
    QrlError commitRefusal() const;

  protected:
    bool engineInTransaction() const override;
    // Also runs scripts; a failure is noted as what may have ended the transaction.
    void control(const QString& sql) override;

  private:
    SqliteDatabase() = default;
    // What identifies the opened file: taken at the open, compared before every commit.
    void noteIdentity();
    QByteArray headerBytes() const;
    static int guardCommit(void* self);

    sqlite3* mDb = nullptr;
    bool mIdentified = false;
    dev_t mDevice = 0;
    ino_t mInode = 0;
    // The file's first bytes (the cipher's salt): another database copied over the opened file keeps
    // its inode but not these.
    QByteArray mHeader;
    std::shared_ptr<IntegrityCheck> mCheck;
    enum class Refusal { None, Moved, Damaged };
    Refusal mRefusal = Refusal::None;
    QStringList mDamage;
    QByteArray mKeySpec;
};
