/*
 * Runs modDB::Backup and its helpers on real database files in a test environment's folder. A test
 * usually stores sales, queues the answers to the prompts it expects, calls Backup, then examines
 * the prompts and opens the copy as a database of its own. Answers have to be queued before the
 * call, because the prompts come up while it runs. The environment's clock stands on a Friday, so
 * the file looked for is number 05. Several tests put an older file there first, to see whether it
 * is replaced or kept.
 */
#include "data/Backup.h"
#include "FaultyFiles.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "data/modDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(BackupNames, OneFilePerWeekdayFromMonday)
{
    const QDate monday(2026, 12, 14);
    for (int i = 0; i < 7; ++i) {
        // Day i gets number i + 1: Monday the 14th gives 01 and Sunday the 20th gives 07. The
        // folder is passed with its closing slash, as the file name follows it directly.
        EXPECT_EQ(backup::FileName(QStringLiteral("/b/"), monday.addDays(i)),
                  QStringLiteral("/b/備份資料檔-0%1-qrl.bak").arg(i + 1));
    }
}

TEST(BackupMessage, SizeRoundsHalfToEvenAndTimeIsMinutesAndSeconds)
{
    const qint64 mb = 1048576;
    // A half goes to the even neighbour: 0.5 MB gives 0, 2.5 gives 2 and 3.5 gives 4. A single
    // byte above half a megabyte already gives 1.
    const struct
    {
        qint64 bytes;
        qint64 expected;
    } sizes[] = {{0, 0}, {mb / 2, 0}, {mb / 2 + 1, 1}, {mb * 5 / 2, 2}, {mb * 7 / 2, 4}, {mb * 3 - 1, 3}, {mb * 3, 3}};
    for (const auto& s : sizes) {
        EXPECT_EQ(backup::SizeInMegabytes(s.bytes), s.expected) << s.bytes;
    }
    // 65 seconds become 1 minute and 5 seconds, each padded to two digits, and 3.5 MB goes through
    // the same rounding to 4.
    EXPECT_EQ(backup::DoneMessage(65, QStringLiteral("/b/x.bak"), mb * 7 / 2),
              QStringLiteral("備份完畢，共使用01分05秒\r\n\r\n備份路徑名稱：/b/x.bak\r\n檔案容量大小：4MB"));
}

// Callers vary only the ticket number; the other values are fixed, since the tests count sales or
// read back their numbers.
void insertSale(Database& db, const QString& ticket)
{
    StoredSale sale = bareSale(ticket);
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 2;
    sale.price = 100;
    storeSale(db, sale);
}

TEST(Backup, CopiesCommittedSalesOfOtherConnectionsAndReplacesTheWeekdayFile)
{
    TestEnv env; // the clock stands on Friday 2026-12-18
    const QString target = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These bytes are no database, so opening the target later proves that the file was replaced.
    old.write("last week");
    old.close();

    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    // The second connection stays open, so its commit may still be in the write-ahead log. The
    // copy has to contain the sale even then.
    insertSale(other->db(), QStringLiteral("A0000001"));

    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    const auto& p = env.ui().lastPrompt();
    EXPECT_EQ(p.title, QStringLiteral("備份"));
    EXPECT_EQ(p.icon, MsgIcon::Information);
    EXPECT_TRUE(p.text.startsWith(QStringLiteral("備份完畢，共使用00分")));
    EXPECT_TRUE(p.text.contains(QStringLiteral("備份路徑名稱：") + target + QStringLiteral("\r\n檔案容量大小：0MB")));
    // The context's database is closed by now, so env.db() is no longer usable and the copy gets a
    // connection of its own.
    EXPECT_EQ(env.ctx().dbMain, nullptr);

    auto copy = Database::open(ConnectionString{target, TestEnv::password()});
    EXPECT_EQ(copy->scalar(QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄")")).toString(), QStringLiteral("A0000001"));
    // The pattern also matches side files whose names begin with that of the temporary copy.
    EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty());
}

// The file deleted while the program has it open: the copy is taken from the open database, the
// day's sales with it, and the message says the file is gone and how to put the copy back.
TEST(Backup, ADeletedDatabaseFileIsCopiedFromTheOpenDatabase)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "the server's data is not copied at exit";
    }
    TestEnv env;
    StoredSale sale = bareSale(QStringLiteral("A0000001"));
    sale.rideDate = QStringLiteral("2026-12-20");
    sale.line = 1;
    sale.train = 5;
    sale.carriageClass = 2;
    storeSale(env.db(), sale);
    // The file loses its name while a connection holds it open. On Unix-like systems the data
    // stays readable until the last handle is closed, which is what the backup relies on here.
    ASSERT_TRUE(QFile::remove(env.databasePath()));
    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    const QString target = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    const QString text = env.ui().lastPrompt().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("備份完畢"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("已在程式開啟之後被刪除或被取代"))) << text.toStdString();
    // The restore command in the message has to carry the real folder and the real path of the
    // copy, ready to be used.
    EXPECT_TRUE(text.contains(QStringLiteral("qrl-admin restore %1 %2").arg(env.folder(), target)))
        << text.toStdString();
    // The result is true because the copy was made, but the icon warns, since the database file
    // itself still has to be put back.
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    auto copy = Database::open(ConnectionString{target, TestEnv::password()}, Database::OpenMode::ReadOnly);
    EXPECT_EQ(copy->scalar(QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄")")).toString(),
              QStringLiteral("A0000001"));
}

TEST(Backup, AClosedDatabaseCopiesNothing)
{
    TestEnv env;
    // A null dbMain stands for a closed database. Backup has to answer with a message and false,
    // and leave no target file behind.
    env.ctx().dbMain.reset();
    env.ui().expectMessage();
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().lastPrompt().text, QStringLiteral("資料庫檔案路徑不正確"));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    EXPECT_FALSE(QFile::exists(QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"))));
}

TEST(Backup, AFailedCopyKeepsLastWeeksFileAndLeavingEndsWithoutAMessage)
{
    TestEnv env;
    const QString target = QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last week");
    old.close();
    // The temporary copy cannot be made: a folder stands where it would go.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral(".tmp") + QString::number(QCoreApplication::applicationPid())));

    // The first report is answered with 4, which tries the copy again, as in the retry test
    // further down. The folder is still in the way, so a second report follows; answering 3 ends
    // the backup without a closing message, hence two prompts in all.
    env.ui().expectErrorReport(4).expectErrorReport(3);
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().prompts().size(), 2u);
    EXPECT_TRUE(env.ui().prompts().front().text.endsWith(QStringLiteral("例外程序：\tmodDB.Backup\r\n")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last week"));
}

// The number 05 is fixed, so this holds only while the environment's clock stays on its Friday.
QString weekdayCopy(TestEnv& env)
{
    return QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"));
}

// Opened read-only, so counting does not alter the copy, and closed again when db goes out of
// scope.
qlonglong salesIn(const QString& file)
{
    auto db = Database::open(ConnectionString{file, TestEnv::password()}, Database::OpenMode::ReadOnly);
    return db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toLongLong();
}

// The weekday's copy holds two sales; a copy with fewer replaces it only when the clerk says so.
TEST(Backup, ACopyHoldingFewerSalesReplacesTheWeekdaysOnlyWhenConfirmed)
{
    // Each answer gets new environments, so the copy made in one turn cannot affect the other.
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        TestEnv full;
        insertSale(full.db(), QStringLiteral("A0000001"));
        insertSale(full.db(), QStringLiteral("A0000002"));
        full.ui().expectMessage();
        ASSERT_TRUE(modDB::Backup(full.ctx(), false));

        TestEnv fewer;
        // The second environment writes into the folder of the first, where Friday's copy with two
        // sales already lies. The slash is needed because the file name is appended as it is.
        fewer.ctx().sBackupPath = full.folder() + QLatin1Char('/');
        // Two prompts are expected in this order: the question, then the message telling how it
        // ended.
        fewer.ui().expectMessage(answer).expectMessage();
        EXPECT_EQ(modDB::Backup(fewer.ctx(), false), answer == MsgResult::Yes);
        ASSERT_EQ(fewer.ui().prompts().size(), 2u);
        const auto& question = fewer.ui().prompts().at(0);
        EXPECT_EQ(question.icon, MsgIcon::Question);
        // No is the default, so confirming without reading keeps the fuller copy.
        EXPECT_EQ(question.defaultButton, MsgResult::No);
        EXPECT_TRUE(question.text.contains(QStringLiteral("原有備份：2 筆售票紀錄"))) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QStringLiteral("新的備份：0 筆售票紀錄")));
        const auto& told = fewer.ui().prompts().at(1);
        EXPECT_EQ(told.icon, answer == MsgResult::Yes ? MsgIcon::Information : MsgIcon::Warning);
        EXPECT_EQ(told.text.startsWith(QStringLiteral("備份完畢")), answer == MsgResult::Yes);
        // Yes leaves the new copy with 0 sales, No leaves the old one with its 2.
        EXPECT_EQ(salesIn(weekdayCopy(full)), answer == MsgResult::Yes ? 0 : 2);
        EXPECT_TRUE(QDir(full.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty());
    }
}

// A damaged file is never copied over the weekday's copy, and ignoring the failure does not make
// the backup done.
TEST(Backup, ADamagedFileIsNotCopiedAndNotReportedAsDone)
{
    TestEnv env;
    const QString target = weekdayCopy(env);
    // Stands in for an earlier good backup and is made before the damage is done.
    ASSERT_TRUE(QFile::copy(env.databasePath(), target));
    // The connection is closed first, so it neither holds old pages in memory nor writes over the
    // damage.
    env.ctx().dbMain.reset();
    {
        QFile f(env.databasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 64 bytes past the middle are overwritten. The file keeps its length, and its first page,
        // needed for opening, is left alone.
        f.seek(f.size() / 2 + 100);
        f.write(QByteArray(64, '\x5a'));
    }
    env.ctx().dbMain = Database::open(env.ctx().sConnectionString);
    // The advice is kept outside the environment, so it is set back after the call and does not
    // carry over to later tests.
    backup::SetDamageAdvice(env.folder(), env.folder() + QLatin1Char('/'));
    // Read through a file object local to the lambda, which is closed again before the backup
    // starts.
    const QByteArray before = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Answering 5 ignores the reported damage. A second prompt then has to say that the backup was
    // not completed, and the result stays false.
    env.ui().expectErrorReport(5).expectMessage();
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    backup::SetDamageAdvice(QString(), QString());
    ASSERT_EQ(env.ui().prompts().size(), 2u);
    EXPECT_TRUE(env.ui().prompts().at(0).text.contains(QStringLiteral("已損壞")))
        << env.ui().prompts().at(0).text.toStdString();
    const auto& told = env.ui().prompts().at(1);
    EXPECT_EQ(told.icon, MsgIcon::Warning);
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("備份沒有完成"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("備份資料檔-05-qrl.bak"))) << "the last good backup is named";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// The copy is taken in one pass, in rollback-journal mode (it opens from read-only media), and a
// failure retried to success is reported with the information icon.
TEST(Backup, ARetriedCopyIsDoneAndTheCopyIsInRollbackJournalMode)
{
    TestEnv env;
    // The path stops before the weekday number, so it is the beginning of both the target's name
    // and that of the temporary copy beside it.
    faultyfiles::arm(env.folder() + QStringLiteral("/備份資料檔"), faultyfiles::Fault::WriteError, 0, 1);
    env.ui().expectErrorReport(4).expectMessage();
    const bool done = modDB::Backup(env.ctx(), false);
    // Healed before anything is checked, so the fault cannot disturb reading the copy.
    faultyfiles::heal();
    EXPECT_TRUE(done);
    ASSERT_EQ(env.ui().prompts().size(), 2u);
    EXPECT_EQ(env.ui().prompts().at(1).icon, MsgIcon::Information);
    auto copy = Database::open(ConnectionString{weekdayCopy(env), TestEnv::password()}, Database::OpenMode::ReadOnly);
    // "delete" is SQLite's name for the ordinary rollback journal. A file in write-ahead mode
    // normally needs side files next to it, which read-only media cannot take.
    EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
}

// A copy that takes long can be cancelled: the weekday's copy stays and nothing is left behind.
TEST(Backup, ACancelledCopyKeepsTheWeekdaysAndLeavesNoTemporaryFile)
{
    TestEnv env;
    // Enough pages for several steps of the copy.
    env.db().execute(QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES (?, 'big'))"), {QString(1200000, QLatin1Char('x'))});
    const QString target = weekdayCopy(env);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("last week");
    old.close();
    // Has to be set before the call, as it cancels at the first progress update.
    env.ui().cancelProgressAt = 1;
    env.ui().expectMessage();
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    // Exactly one update shows that the copying stopped where it was cancelled and did not run on.
    EXPECT_EQ(env.ui().progressUpdates, 1);
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("取消")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("last week"));
    EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty());
}

// Another program commits all along: the copy still ends, in one pass, with what was stored when it began.
TEST(Backup, OtherWritersDoNotRestartTheCopy)
{
    TestEnv env;
    // The large text spreads the copy over several steps, so that progress is reported while it is
    // under way.
    env.db().execute(QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES (?, 'big'))"), {QString(1200000, QLatin1Char('x'))});
    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    int written = 0;
    // Every progress update commits one more sale through the second connection, numbered
    // B0000001, B0000002 and so on. SQLite's backup normally starts over when another connection
    // changes the source between steps, so these writes would show a copy that does not hold on to
    // its starting state.
    env.ui().onProgress = [&](int) { insertSale(other->db(), QStringLiteral("B%1").arg(++written, 7, 10, QLatin1Char('0'))); };
    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    // At least two sales were committed during the copy; without them the next two checks would
    // prove nothing.
    EXPECT_GT(written, 1);
    EXPECT_LT(env.ui().progressUpdates, 20) << "the copy began again";
    EXPECT_EQ(salesIn(weekdayCopy(env)), 0) << "the copy is the state at its start";
}

// Files made by earlier versions have smaller pages. Such a file opens as it is, with the sale another
// window still holds in its write-ahead log, and its backup opens with the same pages.
TEST(Backup, AFileOfEarlierVersionsOpensAndIsCopiedWithItsPages)
{
    TestEnv env;
    const QString earlier = env.databasePath() + QStringLiteral(".earlier");
    // The connection may open only files that exist: an empty one is a new database to it.
    ASSERT_TRUE(QFile(earlier).open(QIODevice::WriteOnly));
    // Path and key are bound as parameters, so quotes in them cannot break the statement.
    env.db().execute(QStringLiteral("ATTACH DATABASE ? AS earlier KEY ?"), {earlier, TestEnv::password()});
    // The page size has to be set before anything is written to the attached file. The export then
    // fills it with the tables and their rows, and detaching closes it so that it can be renamed.
    env.db().executeScript(QStringLiteral("PRAGMA earlier.cipher_page_size=1024;"
                                          "SELECT sqlcipher_export('earlier'); DETACH DATABASE earlier;"));
    // Closed before its file is removed, so that no handle is left on the old one when the export
    // takes its name.
    env.ctx().dbMain.reset();
    ASSERT_TRUE(QFile::remove(env.databasePath()));
    ASSERT_TRUE(QFile::rename(earlier, env.databasePath()));

    // This connection opens first and stays open, so its sale can still be in the write-ahead log
    // when the main one opens the file below.
    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    EXPECT_EQ(other->db().scalar(QStringLiteral("PRAGMA page_size")).toInt(), 1024);
    insertSale(other->db(), QStringLiteral("A0000001"));

    env.ctx().dbMain = Database::open(env.ctx().sConnectionString);
    EXPECT_EQ(env.db().scalar(QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄")")).toString(),
              QStringLiteral("A0000001"));
    EXPECT_TRUE(env.db().integrityProblems(false).isEmpty());

    env.ui().expectMessage();
    EXPECT_TRUE(modDB::Backup(env.ctx(), false));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Information);
    auto copy = Database::open(ConnectionString{weekdayCopy(env), TestEnv::password()}, Database::OpenMode::ReadOnly);
    // The copy keeps the 1024-byte pages of its source and is not rewritten with the current size.
    EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 1024);
    EXPECT_EQ(copy->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(), 1);
}

TEST(Backup, MissingBackupFolderIsReported)
{
    TestEnv env;
    env.ctx().sBackupPath = QDir(env.folder()).filePath(QStringLiteral("no/such/folder/"));
    // Only one report is queued; the answer 3 gives up, so no closing message follows and the last
    // prompt is the report itself.
    env.ui().expectErrorReport(3);
    EXPECT_FALSE(modDB::Backup(env.ctx(), false));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("備份資料夾不存在")))
        << env.ui().lastPrompt().text.toStdString();
}

} // namespace
