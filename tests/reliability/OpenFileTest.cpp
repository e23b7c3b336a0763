/*
 * Runs a seller program in a process of its own on a temporary installation and interferes with
 * the database file it has open. What the seller prints is the evidence: its lines are parsed,
 * then compared with the transactions read back from the database, from the exit backup or from a
 * file set aside. Order matters throughout: the test drops its own connection first, waits until
 * the seller has reported what the case needs, and only then touches the file or runs admin
 * commands. The final comparisons wait until the seller has ended, so that its output is complete.
 */
#include "TestEnv.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>

namespace {

// The seller is looked up beside the test executable, so both must be built into the same folder.
QString seller()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qrl-test-seller"));
}

// A seller's lines, told apart by when they came: before it paused, or after it went on.
struct SellerLines
{
    // Transaction numbers are kept, not just counted, because they are looked up in the exit
    // backup later.
    std::set<QString> storedBefore;
    int storedAfter = 0;
    QStringList refusedAfter;
    QString backup;
};

// Reads the output in order, because "paused" is what divides it: a "stored" line before it goes
// into the set, one after it only raises the count. A refusal before the pause is dropped, as it
// has nothing to do with the file being swapped. Unknown lines are dropped too.
SellerLines readLines(const QByteArray& output)
{
    SellerLines lines;
    bool paused = false;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("paused")) {
            paused = true;
        } else if (line.startsWith(QLatin1String("backup "))) {
            lines.backup = line;
        } else if (line.startsWith(QLatin1String("stored "))) {
            if (paused) {
                ++lines.storedAfter;
            } else {
                // The second word of the line is the transaction number.
                lines.storedBefore.insert(line.section(QLatin1Char(' '), 1, 1));
            }
        } else if (paused && line.startsWith(QLatin1String("refused"))) {
            lines.refusedAfter << line;
        }
    }
    return lines;
}

// Opens read-only, so that looking at a backup or at the database does not change it. A sale of
// several tickets has one row for each ticket, hence DISTINCT. The file must be keyed with the
// test password.
std::set<QString> transactionsIn(const QString& file)
{
    std::set<QString> found;
    auto db = Database::open(ConnectionString{file, TestEnv::password()}, Database::OpenMode::ReadOnly);
    Query q(*db, QStringLiteral(R"(SELECT DISTINCT "交易編號" FROM "O_售票紀錄")"));
    while (q.next()) {
        found.insert(q.value(0).toString());
    }
    return found;
}

// Gives an empty array for a file that cannot be opened.
QByteArray hashOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// A window selling in its own process while its database file is deleted, replaced by another file
// or overwritten by a copy: not one save after that is reported stored, each is refused saying what
// happened, and the exit backup still copies the database the window has open.
TEST(OpenFile, NoSaveIsReportedStoredAfterTheFileWasDeletedOrReplaced)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "a file of the file engine";
    }
    struct Case
    {
        const char* name;
        // Swaps the file under the running seller. An ASSERT inside such a function leaves only
        // that function, not the test, and needs it to return void.
        std::function<void(const QString& db, const QString& other)> swap;
        // True where the open handle still reaches the old data. On POSIX systems a file deleted
        // or renamed over lives on for the process that has it open; one overwritten in place has
        // lost its old bytes for everybody.
        bool backupKeepsTheSales;
    };
    const Case cases[] = {
        {"deleted", [](const QString& db, const QString&) { ASSERT_TRUE(QFile::remove(db)); }, true},
        {"replaced by a rename",
         [](const QString& db, const QString& other) {
             // std::rename replaces an existing target in one step, whereas QFile::rename refuses
             // when the target exists.
             ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(db).constData()),
                       0);
         },
         true},
        // cp over it: the same file, another database's bytes.
        {"overwritten by a copy",
         [](const QString& db, const QString& other) {
             QFile from(other);
             QFile to(db);
             ASSERT_TRUE(from.open(QIODevice::ReadOnly));
             // Truncating keeps the file itself and changes its content, so the seller's open
             // handle now sees the other database. Both files close at the end of the function,
             // which flushes the bytes before the seller is told to go on.
             ASSERT_TRUE(to.open(QIODevice::WriteOnly | QIODevice::Truncate));
             to.write(from.readAll());
         },
         false},
    };
    // The seller is asked for 12 + 30 = 42 checkouts with a pause after 12, which leaves exactly
    // 30 to be refused.
    constexpr int kBefore = 12;
    constexpr int kAfter = 30;
    int storedAfter = 0;
    int refusedAfter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        // Gives up the test's own connection before the seller starts, so that it plays no part in
        // what happens to the file.
        env.ctx().dbMain.reset();
        // Another whole database of the office, keyed alike: what an administrator might copy in.
        const QString other = env.folder() + QStringLiteral("/other.mdb");
        schema::CreateDatabaseFile(other, TestEnv::password(), true);
        QProcess p;
        p.start(seller(), {env.folder(), QStringLiteral("77"), QString::number(kBefore + kAfter),
                           QStringLiteral("30"), QString::number(kBefore)});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray output;
        // Output comes in pieces, so it is gathered until the marker is whole. The check of the
        // state ends the loop if the seller dies early; the assertion below then shows its error
        // output.
        while (!output.contains("paused\n") && p.state() == QProcess::Running) {
            p.waitForReadyRead(10000);
            output += p.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("paused\n")) << p.readAllStandardError().toStdString();
        c.swap(env.databasePath(), other);
        // The seller waits for this line, so the swap above falls between two checkouts and not
        // inside one.
        p.write("go\n");
        ASSERT_TRUE(p.waitForFinished(120000));
        output += p.readAllStandardOutput();
        const SellerLines lines = readLines(output);

        EXPECT_FALSE(lines.storedBefore.empty()) << output.toStdString();
        EXPECT_EQ(lines.storedAfter, 0) << output.toStdString();
        // Together with no stored sale, this shows that each of the 30 later checkouts was
        // answered, none passed over in silence.
        EXPECT_EQ(lines.refusedAfter.size(), kAfter);
        for (const QString& line : lines.refusedAfter) {
            EXPECT_TRUE(line.contains(QStringLiteral("儲存失敗！本次交易的車票都沒有儲存")))
                << line.toStdString();
        }
        // Made a std::string so that the text is compared, not two pointers. The overwritten case
        // is left out: its file is still in place, so the refusal need not speak of a deleted or
        // replaced one.
        if (std::string(c.name) != "overwritten by a copy") {
            // The first refusal is the commit's: it says what happened to the file.
            ASSERT_FALSE(lines.refusedAfter.isEmpty());
            EXPECT_TRUE(lines.refusedAfter.front().contains(QStringLiteral("被刪除，或被另一個檔案取代")))
                << lines.refusedAfter.front().toStdString();
        }
        storedAfter += lines.storedAfter;
        refusedAfter += int(lines.refusedAfter.size());
        if (c.backupKeepsTheSales) {
            ASSERT_EQ(lines.backup, QStringLiteral("backup done")) << output.toStdString();
            const QStringList copies =
                QDir(env.folder()).entryList({QStringLiteral("備份資料檔-0?-qrl.bak")}, QDir::Files);
            ASSERT_EQ(copies.size(), 1);
            const std::set<QString> kept = transactionsIn(QDir(env.folder()).filePath(copies.front()));
            // Sales from before the swap must be in the copy, even though the path no longer leads
            // to the database that holds them.
            for (const QString& t : lines.storedBefore) {
                EXPECT_EQ(kept.count(t), 1u) << t.toStdString() << " is not in the exit backup";
            }
        }
    }
    std::printf("[ figures  ] file deleted, renamed over or copied over while a window sells: %d saves "
                "refused after it, %d reported stored\n",
                refusedAfter, storedAfter);
}

// While a window sells in its own process, the commands that replace or rebuild the database refuse,
// name the window and change nothing; once it has closed, restore goes ahead.
TEST(OpenFile, CommandsThatReplaceTheDatabaseRefuseWhileAWindowSells)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "restore puts a file in place";
    }
    TestEnv env;
    env.ctx().dbMain.reset();
    const QString backupFile = env.folder() + QStringLiteral("/備份資料檔-02-qrl.bak");
    // Copied before the first sale and with the test's connection closed; the restore at the end
    // puts this file back.
    ASSERT_TRUE(QFile::copy(env.databasePath(), backupFile));
    // An old office's file; the refusal comes before it is read.
    const QString oldFile = env.folder() + QStringLiteral("/old.mdb");
    {
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
    }
    QTemporaryDir otherFolder;
    ASSERT_EQ(runAdmin({QStringLiteral("init-db"), otherFolder.path()}, TestEnv::password()).exitCode, 0);

    QProcess p;
    // So many checkouts are asked for that the seller is still at work while the commands run; it
    // gets no pause argument and is ended by a signal.
    p.start(seller(), {env.folder(), QStringLiteral("78"), QStringLiteral("100000"), QStringLiteral("60")});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray output;
    // One stored sale proves that the seller has the database open; a command run earlier might
    // find nobody using it.
    while (!output.contains("stored ") && p.state() == QProcess::Running) {
        p.waitForReadyRead(10000);
        output += p.readAllStandardOutput();
    }
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    // The bracket is left open on purpose, so that the match holds whatever follows the process
    // number.
    const QString holder = QStringLiteral("qrl (pid %1").arg(p.processId());

    // In each command the folder in use is the one to be changed; for copy-db and import-mdb it
    // comes last, after the source.
    const QList<QStringList> commands = {
        {QStringLiteral("restore"), env.folder(), backupFile},
        {QStringLiteral("upgrade"), env.folder()},
        {QStringLiteral("copy-db"), otherFolder.path(), env.folder()},
        {QStringLiteral("import-mdb"), oldFile, env.folder()},
    };
    int refused = 0;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const AdminRun r = runAdmin(args);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("is in use"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(holder)) << r.err.toStdString();
            // Counted only when the command both failed and named the seller; 3 rounds of 4
            // commands can give 12.
            refused += r.exitCode == 1 && r.err.contains(holder) ? 1 : 0;
        }
    }
    EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("qrl.mdb.*-*")}, QDir::Files).isEmpty())
        << "a refused command set the file aside";
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    // Read after the seller has ended, to include sales it reported between the last command and
    // the signal.
    output += p.readAllStandardOutput();
    // Every sale the window reported went into the installation's file, none into one set aside.
    std::set<QString> reported;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("stored "))) {
            reported.insert(line.section(QLatin1Char(' '), 1, 1));
        }
    }
    const std::set<QString> stored = transactionsIn(env.databasePath());
    for (const QString& t : reported) {
        EXPECT_EQ(stored.count(t), 1u) << t.toStdString();
    }
    // Taken once the seller is gone and before the restore, so it is the fingerprint of the file
    // about to be set aside.
    const QByteArray before = hashOf(env.databasePath());

    // The same arguments as the refused restore: the seller having closed is what makes the
    // difference.
    const AdminRun r = runAdmin({QStringLiteral("restore"), env.folder(), backupFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The file it replaced was whole: kept aside as replaced, not as damaged.
    const QStringList aside =
        QDir(env.folder())
            .entryList({QStringLiteral("qrl.mdb.replaced-*[0-9]"), QStringLiteral("qrl.mdb.damaged-*[0-9]")},
                       QDir::Files);
    // Both names are searched, so that a file set aside under the wrong one is shown by the next
    // check instead of merely missing. The pattern ends in a digit, which leaves out names with a
    // further ending.
    ASSERT_EQ(aside.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(aside.front().startsWith(QStringLiteral("qrl.mdb.replaced-"))) << aside.front().toStdString();
    // Equal hashes mean that the restore moved the old database aside unchanged, with the seller's
    // sales still in it.
    EXPECT_EQ(hashOf(QDir(env.folder()).filePath(aside.front())), before);
    std::printf("[ figures  ] %d of %d restore, upgrade, copy-db and import-mdb runs refused while a window "
                "sold (%zu sales reported, all in the installation's file)\n",
                refused, kRounds * int(commands.size()), reported.size());
}

} // namespace
