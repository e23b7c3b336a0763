#include "TestEnv.h"

#include "data/InstallConfig.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Each keyed create costs a key derivation and the demo load; the template is made once per process.
QString templatePath(TestEnv::Data data)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(data == TestEnv::Data::Demo ? QStringLiteral("demo.mdb") : QStringLiteral("empty.mdb"));
    if (!QFile::exists(path)) {
        schema::CreateDatabaseFile(path, TestEnv::password(), data == TestEnv::Data::Demo);
    }
    return path;
}

} // namespace

TestEnv::TestEnv(Data data)
{
    mFolder = mDir.path();
    mOldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", mConfigDir.path().toLocal8Bit());
    // The settings store reads XDG_CONFIG_HOME once per process; each test needs its own store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mConfigDir.path());
    const QString db = databasePath();
    if (!QFile::copy(templatePath(data), db)) {
        throw std::runtime_error("cannot copy the template database");
    }
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    installconfig::WritePassword(mFolder, password());

    auto clock = std::make_unique<FixedClock>();
    auto ui = std::make_unique<ScriptedInteraction>();
    mClock = clock.get();
    mUi = ui.get();
    mCtx = std::make_unique<AppContext>(std::move(clock), std::move(ui));
    mCtx->programFolder = mFolder;
    mCtx->sDatabaseName = db;
    mCtx->sConnectionString = ConnectionString{db, password()};
    mCtx->dbMain = Database::open(mCtx->sConnectionString);
    mCtx->sLocalStationID = QStringLiteral("A001");
    mCtx->strLabelID = QStringLiteral("T01");
    mCtx->sBackupPath = mFolder + QDir::separator();
}

TestEnv::~TestEnv()
{
    mCtx.reset();
    if (mOldConfigHome.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", mOldConfigHome);
    }
}

QString TestEnv::databasePath() const
{
    return QDir(mFolder).filePath(QStringLiteral("qrl.mdb"));
}

std::unique_ptr<AppContext> TestEnv::openSecondContext(ScriptedInteraction*& ui)
{
    auto owned = std::make_unique<ScriptedInteraction>();
    ui = owned.get();
    auto ctx = std::make_unique<AppContext>(std::make_unique<FixedClock>(mClock->now()), std::move(owned));
    ctx->programFolder = mFolder;
    ctx->sDatabaseName = databasePath();
    ctx->sConnectionString = mCtx->sConnectionString;
    ctx->dbMain = Database::open(ctx->sConnectionString);
    ctx->sLocalStationID = mCtx->sLocalStationID;
    ctx->strLabelID = mCtx->strLabelID;
    ctx->sBackupPath = mCtx->sBackupPath;
    return ctx;
}
