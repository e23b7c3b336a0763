#pragma once

#include "ScriptedInteraction.h"
#include "core/Clock.h"
#include "data/AppContext.h"

#include <QTemporaryDir>

#include <memory>

// A program folder of its own for one test: qrl.mdb made by the schema code (with the demo data
// unless asked otherwise), qrl.conf, and a settings store in a temporary XDG_CONFIG_HOME.
// The context is ready to use: dbMain open, station A001, ticket format T01, backup to the folder.
class TestEnv
{
  public:
    enum class Data { Demo, Empty };

    explicit TestEnv(Data data = Data::Demo);
    ~TestEnv();

    static QString password() { return QStringLiteral("test-5283705926"); }
    // Whether this run keeps its fixtures on the test server (QRL_TEST_SERVER) instead of in files.
    static bool onServer();
    static bool serverReachable();
    // Connection parameters that reach a schema of its own on the test server, without tables: an empty
    // database as the office's administrator makes it for init-db --server.
    static QString emptyServerSchema();

    const QString& folder() const { return mFolder; }
    QString databasePath() const;
    // Where the program says the data is: the file's path, or the server's host, port and database.
    QString shownLocation();
    AppContext& ctx() { return *mCtx; }
    ScriptedInteraction& ui() { return *mUi; }
    FixedClock& clock() { return *mClock; }
    Database& db() { return mCtx->db(); }

    // A second context on the same folder, as another program instance would have.
    std::unique_ptr<AppContext> openSecondContext(ScriptedInteraction*& ui);

  private:
    QTemporaryDir mDir;
    QTemporaryDir mConfigDir;
    QByteArray mOldConfigHome;
    QString mFolder;
    std::unique_ptr<AppContext> mCtx;
    ScriptedInteraction* mUi = nullptr;
    FixedClock* mClock = nullptr;
};

// A rule of the database that refuses writes (op: INSERT or UPDATE) of the rows of a table that meet a
// condition on NEW, with a message: a trigger in each engine's own form, as an administrator would add.
void refuseWrites(Database& db, const QString& op, const QString& table, const QString& condition,
                  const QString& message);

// A test that needs what this machine lacks (the Jet sample files, a service): under CI=true it fails,
// else it is skipped and the executable ends with the status CTest shows as skipped, so a run that left
// tests out never reads as all passed.
#define QRL_SKIP_MISSING(what)                                                                              \
    do {                                                                                                     \
        if (qEnvironmentVariable("CI") == QLatin1String("true")) {                                           \
            FAIL() << "missing under CI: " << (what);                                                        \
        }                                                                                                    \
        noteMissing(what);                                                                                   \
        GTEST_SKIP() << "skipped: missing " << (what);                                                       \
    } while (0)
void noteMissing(const char* what);
// What tests were skipped for: empty when none was.
QStringList missingForSkippedTests();

// What a run of the built qrl-admin gave: its exit status (-1 when it crashed or did not end within two
// minutes), its standard output and its standard error.
struct AdminRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The built qrl-admin.
QString adminProgram();

// Runs qrl-admin with the arguments, in the working folder when one is given. The caller's
// QRL_DB_PASSWORD is left out, so the installation's qrl.conf speaks, unless a password for the variable
// is given.
AdminRun runAdmin(const QStringList& args, const QString& passwordVariable = QString(),
                  const QString& workingFolder = QString());

// Each sale day's kept totals (its stations' rows summed), "day|sold|amount|refunded|fees", in day order.
QStringList keptDayTotals(Database& db);

// The text of a PDF the program wrote, through pdftotext (options such as -layout before the file).
QString pdfText(const QString& file, const QStringList& options = {});

// The sale days' totals as earlier versions left them: no table at all, or one row a day kept by a
// trigger on the sales (for the server, without the transaction number sequence either).
enum class EarlierDayTotals { None, KeptByTrigger };
void makeEarlierDayTotals(Database& db, EarlierDayTotals form);

// The triggers on the sales table, in the engine's own catalogue.
int salesTriggerCount(Database& db);

class QTableView;
// The first column of a grid's rows, top to bottom: the ticket numbers a window lists.
QStringList gridFirstColumn(QTableView* grid);
