/*
 * Imports an old database file into an installation, either as a new qrl.mdb in a folder or into
 * the server that the folder's qrl.conf points at. The target's engine is looked at first and
 * decides the way. On the server way the import goes to a temporary file and then through
 * copydb::Copy; on the file way it writes straight to the folder. Both ways hold the folder while
 * they work, list the problems of a refused import, and write a code secret only if the folder has
 * none. On the file way, guard objects undo the signal handlers and a folder made for nothing.
 */
#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/CopyDb.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "migration/MdbImport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <iterator>
#include <vector>

namespace {

// The default action must be back before the signal is raised again: otherwise raise would call
// this function once more instead of ending the process. Ending by the signal lets the caller see
// that the command was interrupted.
extern "C" void removePartialImport(int sig)
{
    mdbimport::RemoveTemporaryFiles();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ctrl-C, a closed terminal or a kill while the new file is written: remove it, then end as the signal says.
class InterruptCleanup
{
  public:
    // The handlers that were set before are kept in the order of kSignals, so mOld[0] belongs to
    // SIGINT, mOld[1] to SIGTERM and mOld[2] to SIGHUP. The destructor relies on that order.
    InterruptCleanup()
    {
        for (int sig : kSignals) {
            mOld.push_back(std::signal(sig, removePartialImport));
        }
    }
    ~InterruptCleanup()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            std::signal(kSignals[i], mOld[i]);
        }
    }
    // A copy would put the old handlers back when it ends, while the first object still needs its
    // own.
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    std::vector<void (*)(int)> mOld;
};

// A server installation made by init-db --server: the old file is imported into a temporary encrypted
// file first, with every check of the import, and that file is then copied into the server, all or nothing.
int importToServer(const QString& name, const QString& oldFile, const QString& folder,
                   const ConnectionString& server)
{
    // Goes with all its contents on every return. The two databases are opened in the inner block,
    // so they are out of scope before the folder is removed.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return admin::fail(QStringLiteral("%1: cannot make a temporary folder").arg(name));
    }
    const QString staged = dir.filePath(QStringLiteral("qrl.mdb"));
    // The key is made for this run and stored nowhere; it only has to be the same for the import
    // and for the opening below.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        const mdbimport::Result result = mdbimport::Import(oldFile, staged, key);
        if (!result.succeeded) {
            admin::fail(
                QStringLiteral("%1: nothing was written; settle these in the old file and import again:")
                    .arg(name));
            for (const QString& p : result.problems) {
                admin::fail(QStringLiteral("  ") + p);
            }
            return 1;
        }
        auto from = Database::open(ConnectionString(staged, key));
        auto to = Database::open(server);
        copydb::Copy(*from, *to);
        // Reached only after the copy has succeeded. A secret the folder already has is kept,
        // because printed codes are checked with it.
        if (installconfig::ReadCodeSecret(folder).isEmpty()) {
            installconfig::WriteNewCodeSecret(folder);
        }
        admin::out(QStringLiteral("imported %1 into %2").arg(oldFile, to->path()));
        for (const QString& line : mdbimport::ReportLines(result)) {
            admin::out(QStringLiteral("  ") + line);
        }
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("%1: %2").arg(name, e.description()));
    }
    return 0;
}

int importMdb(const AdminArgs& args)
{
    const QString name = QStringLiteral("import-mdb");
    // Asked for without a folder, so what the user gives comes first; the folder's qrl.conf is
    // read further down only if this is empty.
    QString password = admin::password(args, QString());
    const QString oldFile = args.path(0);
    const QString folder = args.path(1);
    // The new database is made for the folder: no program or other command may have it open meanwhile.
    if (const ConnectionString target = installconfig::ReadConnection(folder);
        target.engine == Engine::Server) {
        // The hold lives until importToServer has returned. The password is not passed on: this
        // way uses the connection from qrl.conf.
        const auto hold = admin::holdFolder(name, folder, admin::Use::Replace);
        return hold ? importToServer(name, oldFile, folder, target) : 1;
    }
    if (password.isEmpty()) {
        password = installconfig::ReadPassword(folder);
    }
    if (password.isEmpty()) {
        return admin::fail(QStringLiteral("%1: give the new database's password with --password-file FILE, "
                                          "QRL_DB_PASSWORD or the folder's qrl.conf")
                               .arg(name));
    }
    if (const QString problem = installconfig::NewPasswordProblem(password); !problem.isEmpty()) {
        return admin::fail(QStringLiteral("%1: %2").arg(name, problem));
    }
    // A refused import writes nothing: a folder it made for the new database goes again.
    const bool madeHere = !QFileInfo::exists(folder);
    // mkpath also succeeds for a folder that exists, so madeHere has to be read before this call.
    if (!QDir().mkpath(folder)) {
        return admin::fail(QStringLiteral("%1: cannot create folder %2").arg(name, folder));
    }
    // Must be declared before the hold: locals end in reverse order, so the hold is released
    // before its lock file and the folder are removed. An empty path means the folder was there
    // before, and nothing is touched.
    struct FolderMadeHere
    {
        QString path;
        bool keep = false;
        ~FolderMadeHere()
        {
            // Its hold's lock file is all a refused import leaves in it.
            QDir dir(path);
            // The pattern matches every name but exactly qrl.lock. A folder with only qrl.lock
            // gives an empty list and is removed; one with qrl.lock and qrl.mdb leaves qrl.mdb in
            // the list and stays.
            if (!keep && !path.isEmpty() &&
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .filter(QRegularExpression(QStringLiteral("^(?!qrl\\.lock$)")))
                    .isEmpty()) {
                dir.remove(QStringLiteral("qrl.lock"));
                QDir().rmdir(path);
            }
        }
    } made{madeHere ? folder : QString()};
    const auto hold = admin::holdFolder(name, folder, admin::Use::Replace);
    if (!hold) {
        return 1;
    }
    const QString newFile = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    // The import reads one file while it writes the other, so the two must not be the same.
    if (QFileInfo(newFile).absoluteFilePath() == oldFile) {
        return admin::fail(
            QStringLiteral("%1: the old file is the folder's qrl.mdb; copy it elsewhere first").arg(name));
    }
    try {
        const InterruptCleanup cleanup;
        const mdbimport::Result result = mdbimport::Import(oldFile, newFile, password);
        if (!result.succeeded) {
            admin::fail(
                QStringLiteral("%1: nothing was written; settle these in the old file and import again:")
                    .arg(name));
            for (const QString& p : result.problems) {
                admin::fail(QStringLiteral("  ") + p);
            }
            return 1;
        }
        // Written only after a successful import, so a refused one leaves qrl.conf as it was; an
        // equal password is not written again.
        if (installconfig::ReadPassword(folder) != password) {
            installconfig::WritePassword(folder, password);
        }
        if (installconfig::ReadCodeSecret(folder).isEmpty()) {
            installconfig::WriteNewCodeSecret(folder);
        }
        made.keep = true;
        admin::out(QStringLiteral("imported %1 into %2").arg(oldFile, newFile));
        for (const QString& line : mdbimport::ReportLines(result)) {
            admin::out(QStringLiteral("  ") + line);
        }
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("%1: %2").arg(name, e.description()));
    }
    return 0;
}

const AdminCommand importMdbCommand("import-mdb",
                                    {{"OLD.mdb", AdminArgKind::InFile}, {"FOLDER", AdminArgKind::NewFolder}},
                                    {admin::kPasswordFile}, importMdb);

} // namespace
