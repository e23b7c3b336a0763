#include "AdminCommand.h"

#include "core/DataFiles.h"

#include "core/Clock.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The full check of the engine and the rows of every table; 0 when the database is whole.
int check(const AdminArgs& args)
{
    const QString name = QStringLiteral("check");
    const QString folder = args.path(0);
    const QString password = admin::password(args, folder);
    const bool recount = args.isSet(QStringLiteral("recount"));
    ConnectionString cs = installconfig::ReadConnection(folder);
    cs.password = password;
    if (cs.engine == Engine::File && password.isEmpty()) {
        return admin::fail(
            QStringLiteral("check: no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
    }
    const auto hold = admin::holdFolder(name, folder, recount ? admin::Use::Write : admin::Use::Read);
    if (!hold) {
        return 1;
    }
    // The header comes first whatever the database holds, and damage is told in the same words
    // whether the file's first pages, a later page or its end were lost.
    QString where = cs.engine == Engine::File ? cs.databasePath : cs.server;
    const auto refused = [&](const QrlError& e) {
        // A file the key does not open at all may as well be keyed with another password.
        constexpr int notADatabase = 26;
        if (e.kind() == QrlError::Kind::Damaged && e.number() != notADatabase) {
            return admin::fail(QStringLiteral("%1: 資料庫檔案已損壞：%2").arg(name, where));
        }
        return admin::fail(QStringLiteral("%1: %2").arg(name, admin::oneLine(e.description())));
    };
    std::unique_ptr<Database> db;
    try {
        db = Database::open(cs, recount ? Database::OpenMode::Existing : Database::OpenMode::ReadOnly);
    } catch (const QrlError& e) {
        admin::out(QStringLiteral("check %1").arg(where));
        return refused(e);
    }
    where = db->path();
    admin::out(QStringLiteral("check %1").arg(where));
    try {
        const QStringList problems = db->integrityProblems(false);
        admin::out(problems.isEmpty() ? QStringLiteral("  integrity: ok")
                                      : QStringLiteral("  integrity: DAMAGED\n    ") +
                                            problems.join(QStringLiteral("\n    ")));
        if (!problems.isEmpty()) {
            return admin::fail(QStringLiteral("%1: 資料庫檔案已損壞：%2").arg(name, where));
        }
        const QStringList required = schema::RequiredTables();
        QStringList missing;
        for (const QString& table : schema::OfficeTables()) {
            if (!db->hasTable(table)) {
                if (required.contains(table)) {
                    missing << table;
                } else {
                    admin::out(QStringLiteral("  %1: not there yet (qrl-admin upgrade adds it)").arg(table));
                }
                continue;
            }
            const qlonglong rows =
                db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(table)))
                    .toLongLong();
            admin::out(QStringLiteral("  %1: %2 rows").arg(table).arg(rows));
        }
        if (!missing.isEmpty()) {
            admin::out(QStringLiteral("  missing tables: %1").arg(missing.join(QStringLiteral(", "))));
        }
        // The daily report's totals of every sale read the kept day totals, not the sales.
        bool daysAgree = true;
        if (db->hasTable(schema::SalesDaysTable())) {
            if (recount && problems.isEmpty()) {
                schema::FillSalesDays(*db);
                admin::out(QStringLiteral("  sale days' totals: counted anew from the sales"));
            }
            const QStringList wrong = schema::SalesDaysDisagreement(*db);
            daysAgree = wrong.isEmpty();
            admin::out(daysAgree
                           ? QStringLiteral("  sale days' totals: ok")
                           : QStringLiteral("  sale days' totals: DIFFER from the sales on %1 day(s): %2\n"
                                            "    run `qrl-admin check FOLDER --recount` to count them anew")
                                 .arg(wrong.size())
                                 .arg(wrong.mid(0, 20).join(QStringLiteral(", "))));
        }
        return problems.isEmpty() && missing.isEmpty() && daysAgree ? 0 : 1;
    } catch (const QrlError& e) {
        return refused(e);
    }
}

// Whether a file is a whole installation's database. The look leaves nothing beside the file that
// was not there before it.
bool isWhole(const QString& file, const QString& password)
{
    QStringList made;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!QFileInfo::exists(file + suffix)) {
            made << file + suffix;
        }
    }
    bool whole = false;
    try {
        const auto db = Database::open(ConnectionString{file, password}, Database::OpenMode::ReadOnly);
        schema::CheckInstalled(*db);
        whole = true;
    } catch (const QrlError&) {
    }
    for (const QString& f : made) {
        QFile::remove(f);
    }
    return whole;
}

// Puts a backup in place of the database: the backup must open with the password and pass the full
// check; the file it replaces is kept aside under a new name; the replacement is one rename.
int restore(const AdminArgs& args)
{
    const QString folder = args.path(0);
    const QString backupFile = args.path(1);
    const QString password = admin::password(args, folder);
    const ConnectionString installed = installconfig::ReadConnection(folder);
    if (installed.engine != Engine::File) {
        return admin::fail(
            QStringLiteral("restore: the installation's data is on a server; restore it there"));
    }
    if (password.isEmpty()) {
        return admin::fail(
            QStringLiteral("restore: no database password (qrl.conf, --password-file or QRL_DB_PASSWORD)"));
    }
    // A window still selling into the file would go on writing into the one set aside.
    const auto hold = admin::holdFolder(QStringLiteral("restore"), folder, admin::Use::Replace);
    if (!hold) {
        return 1;
    }
    const QString target = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    const QString stamp = SystemClock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString staged = target + QStringLiteral(".restore-") + stamp;
    try {
        {
            const auto db =
                Database::open(ConnectionString{backupFile, password}, Database::OpenMode::ReadOnly);
            const QStringList problems = db->integrityProblems(false);
            if (!problems.isEmpty()) {
                return admin::fail(QStringLiteral("restore: the backup %1 is damaged too: %2")
                                       .arg(backupFile, problems.join(QStringLiteral("; "))));
            }
            schema::CheckInstalled(*db);
        }
        // The copy goes beside the database first, so the swap is a rename within one folder.
        QFile::remove(staged);
        if (!datafiles::Copy(backupFile, staged)) {
            return admin::fail(QStringLiteral("restore: cannot copy %1 to %2").arg(backupFile, staged));
        }
        {
            const auto copy =
                Database::open(ConnectionString{staged, password}, Database::OpenMode::ReadOnly);
            if (!copy->integrityProblems(true).isEmpty()) {
                QFile::remove(staged);
                return admin::fail(
                    QStringLiteral("restore: the copy %1 does not check; nothing was replaced").arg(staged));
            }
        }
        // What the check of a copy in write-ahead mode left beside it holds nothing of it.
        QFile::remove(staged + QStringLiteral("-wal"));
        QFile::remove(staged + QStringLiteral("-shm"));
        QString keptAside;
        if (QFileInfo::exists(target)) {
            // Named for what it is: a whole file an administrator replaced is no damaged one.
            keptAside =
                target +
                (isWhole(target, password) ? QStringLiteral(".replaced-") : QStringLiteral(".damaged-")) +
                stamp;
            if (std::rename(QFile::encodeName(target).constData(),
                            QFile::encodeName(keptAside).constData()) != 0) {
                const QString why = QString::fromLocal8Bit(std::strerror(errno));
                QFile::remove(staged);
                return admin::fail(QStringLiteral("restore: cannot move %1 aside: %2").arg(target, why));
            }
            // The write-ahead log and its index belong to the file set aside, not to the restored one.
            for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                if (QFileInfo::exists(target + suffix)) {
                    std::rename(QFile::encodeName(target + suffix).constData(),
                                QFile::encodeName(keptAside + suffix).constData());
                }
            }
            // Kept aside, it still holds the office's sales.
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                datafiles::Restrict(keptAside + suffix);
            }
        }
        if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            return admin::fail(QStringLiteral("restore: cannot put %1 in place: %2 (the old file is %3)")
                                   .arg(staged, why, keptAside));
        }
        admin::out(QStringLiteral("restored %1 from %2").arg(target, backupFile));
        if (!keptAside.isEmpty()) {
            admin::out(QStringLiteral("  the replaced file is kept as %1").arg(keptAside));
        }
        return 0;
    } catch (const QrlError& e) {
        QFile::remove(staged);
        return admin::fail(QStringLiteral("restore: %1").arg(e.description()));
    }
}

const AdminCommand checkCommand("check", {{"FOLDER", AdminArgKind::Folder}},
                                {{"recount"}, admin::kPasswordFile}, check);
const AdminCommand restoreCommand("restore",
                                  {{"FOLDER", AdminArgKind::Folder}, {"BACKUP_FILE", AdminArgKind::InFile}},
                                  {admin::kPasswordFile}, restore);

} // namespace
