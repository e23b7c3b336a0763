/*
 * Gives each benchmark a temporary program folder with its own copy of a generated demo database,
 * so a run can write to it without changing the cached one. The constructor finds or builds the
 * cached file under a lock, copies it and stores the password in the folder; the first call of
 * ctx() then opens the copy. The shared and the report-day environments are function statics built
 * on first use, so later benchmarks of the same program see the rows that earlier ones left.
 */
#include "BenchEnv.h"
#include "data/FileCipher.h"

#include "SalesGenerator.h"
#include "data/InstallConfig.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cstdio>
#include <map>

namespace {

class SilentInteraction : public Interaction
{
  public:
    using Interaction::message;
    MsgResult message(const MessageRequest& r) override
    {
        std::fprintf(stderr, "[message] %s\n", qPrintable(r.text));
        return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
    int errorReport(const QString& text) override
    {
        std::fprintf(stderr, "[error report] %s\n", qPrintable(text));
        return 3;
    }
    // 0 is QDialog::Rejected, and the empty results below are what a cancelled file, font or print
    // dialog would give.
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return true; }
};

} // namespace

std::unique_ptr<Interaction> makeSilentInteraction()
{
    return std::make_unique<SilentInteraction>();
}

QString benchDataFolder()
{
    const QString dir =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-data"));
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

BenchEnv::BenchEnv(qint64 sales)
{
    mFolder = mDir.path();
    // Named by the generator's and the schema's version and the key derivation too, so a changed index
    // or cipher never goes unmeasured.
    const QString cached = QDir(benchDataFolder())
                               .filePath(QStringLiteral("demo-g%1-s%2-k%3-%4.mdb")
                                             .arg(salesgen::kVersion)
                                             .arg(schema::Level())
                                             .arg(filecipher::NewScheme().scryptLogN)
                                             .arg(sales));
    // Benchmark programs of several build folders share the folder: one makes a database while the others
    // wait, so none removes the file another is filling. A lock left by a program that died is taken over.
    QLockFile making(cached + QStringLiteral(".lock"));
    // Zero turns off expiry by age. Filling a million rows can outlast the default of thirty
    // seconds, and a waiting program would then take over a lock still in use.
    making.setStaleLockTime(0);
    making.lock();
    if (!QFile::exists(cached)) {
        const QString temp = cached + QStringLiteral(".tmp");
        // Whatever an interrupted run left under the temporary name is thrown away. The cached
        // name is given only at the end, by the rename.
        QFile::remove(temp);
        schema::CreateDatabaseFile(temp, password(), true);
        if (sales > 0) {
            auto db = Database::open(ConnectionString{temp, password()});
            salesgen::Options o;
            o.rows = sales;
            salesgen::Fill(*db, o);
            // Moves everything from the write-ahead log into the main file, because that file
            // alone is renamed and the log is deleted below.
            db->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        }
        QFile::remove(temp + QStringLiteral("-wal"));
        QFile::remove(temp + QStringLiteral("-shm"));
        QFile::rename(temp, cached);
    }
    making.unlock();
    // Needs no lock: this code writes to the cached file only before it gets its name.
    QFile::copy(cached, databasePath());
    QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    installconfig::WritePassword(mFolder, password());
}

QString BenchEnv::databasePath() const
{
    return QDir(mFolder).filePath(QStringLiteral("qrl.mdb"));
}

AppContext& BenchEnv::ctx()
{
    // Built once and then returned as it stands, so what a benchmark changes in it lasts. mCtx is
    // declared after mDir and is therefore destroyed before the folder is removed.
    if (!mCtx) {
        mCtx = std::make_unique<AppContext>(
            std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 18), QTime(10, 0))),
            makeSilentInteraction());
        mCtx->programFolder = mFolder;
        mCtx->sDatabaseName = databasePath();
        mCtx->sConnectionString = ConnectionString{databasePath(), password()};
        mCtx->dbMain = Database::open(mCtx->sConnectionString);
        mCtx->sLocalStationID = QStringLiteral("A001");
        mCtx->strLabelID = QStringLiteral("T01");
        mCtx->sBackupPath = mFolder + QDir::separator();
    }
    return *mCtx;
}

AppContext& reportDayContext()
{
    // Separate from the environment that sharedBenchEnv(1000000) returns, so the extra sales stay
    // out of other benchmarks. The flag matters: a second fill would start again at the first
    // seats of the same travel day.
    static BenchEnv env(1000000);
    static bool filled = false;
    if (!filled) {
        salesgen::FillSaleDay(env.ctx().db(), kReportDay, 1000);
        filled = true;
    }
    return env.ctx();
}

BenchEnv& sharedBenchEnv(qint64 sales)
{
    static std::map<qint64, std::unique_ptr<BenchEnv>> envs;
    // A new number of sales gets a null pointer here, filled through the reference.
    auto& env = envs[sales];
    if (!env) {
        env = std::make_unique<BenchEnv>(sales);
    }
    return *env;
}

double processMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // The field must include its colon. With "VmRSS:" and a line that goes on with 204800
            // kB, trimming and splitting leave 204800, and the result is 200.
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}
