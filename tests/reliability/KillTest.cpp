#include "StoredSale.h"
#include "TestEnv.h"
#include "data/Backup.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

QString helper(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

// What the database holds after the faults: damage, seats sold twice, transactions stored in part
// (each seller's ticket price is 100 times its transaction's ticket count).
struct Verdict
{
    QStringList damage;
    int doubleSales = 0;
    int partialTransactions = 0;
    std::map<QString, int> transactions;
};

Verdict inspect(TestEnv& env)
{
    auto db = Database::open(env.ctx().sConnectionString);
    Verdict v;
    v.damage = db->integrityProblems(false);
    v.doubleSales =
        db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT 1 FROM "O_售票紀錄" WHERE "退票" = 0
        GROUP BY "乘車日期", "車次", "車廂編號", "座位編號" HAVING COUNT(*) > 1) AS d)"))
            .toInt();
    v.partialTransactions =
        db->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT "交易編號" FROM "O_售票紀錄"
        GROUP BY "交易編號" HAVING COUNT(*) * 100 <> MAX("票價") OR MIN("票價") <> MAX("票價")) AS p)"))
            .toInt();
    Query q(*db, QStringLiteral(R"(SELECT "交易編號", COUNT(*) FROM "O_售票紀錄" GROUP BY "交易編號")"));
    while (q.next()) {
        v.transactions[q.value(0).toString()] = q.value(1).toInt();
    }
    return v;
}

// The sellers' lines: what each reported stored (only after its commit), and the other answers.
struct Lines
{
    std::map<QString, int> stored;
    int doubles = 0;
    int retries = 0;
    QStringList others;

    void read(const QByteArray& output)
    {
        for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.value(0) == QLatin1String("stored") && f.size() == 3) {
                stored[f.value(1)] = f.value(2).toInt();
            } else if (line == QLatin1String("refused double")) {
                ++doubles;
            } else if (line == QLatin1String("retried busy")) {
                ++retries;
            } else {
                others << line;
            }
        }
    }
};

// Sellers race on one database and are killed with SIGKILL in the middle of their checkouts, again and
// again: the file stays whole, every transaction is all or nothing, and every reported sale is there.
TEST(Kill, SellersKilledInTheMiddleOfCheckoutsLeaveWholeTransactions)
{
    TestEnv env(TestEnv::Data::Demo);
    const QString seller = helper("qrl-test-seller");
    ASSERT_TRUE(QFile::exists(seller)) << seller.toStdString();
    env.ctx().dbMain.reset();

    constexpr int kSlots = 4;
    constexpr int kKills = 100;
    std::mt19937 random(20261218);
    std::vector<std::unique_ptr<QProcess>> sellers(kSlots);
    Lines lines;
    int seed = 9000;
    const auto spawn = [&](int i) {
        sellers[i] = std::make_unique<QProcess>();
        sellers[i]->start(
            seller, {env.folder(), QString::number(++seed), QStringLiteral("100000"), QStringLiteral("60")});
        sellers[i]->waitForStarted();
    };
    for (int i = 0; i < kSlots; ++i) {
        spawn(i);
    }
    int kills = 0;
    while (kills < kKills) {
        QProcess& p = *sellers[kills % kSlots];
        // Killed only once it is checking out: it has told its first checkout.
        QByteArray output;
        while (output.isEmpty() && p.state() == QProcess::Running) {
            p.waitForReadyRead(10000);
            output += p.readAllStandardOutput();
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        QThread::usleep(std::uniform_int_distribution<int>(0, 30000)(random));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        output += p.readAllStandardOutput();
        lines.read(output);
        ++kills;
        spawn((kills - 1) % kSlots);
    }
    for (auto& p : sellers) {
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(10000);
        lines.read(p->readAllStandardOutput());
    }

    const Verdict v = inspect(env);
    EXPECT_TRUE(v.damage.isEmpty()) << v.damage.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(v.doubleSales, 0);
    EXPECT_EQ(v.partialTransactions, 0);
    EXPECT_TRUE(lines.others.isEmpty()) << lines.others.join(QLatin1Char('\n')).toStdString();
    int lost = 0;
    for (const auto& [transaction, count] : lines.stored) {
        const auto it = v.transactions.find(transaction);
        if (it == v.transactions.end() || it->second != count) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "reported sales missing after the kills";
    EXPECT_GT(lines.stored.size(), 0u);
    std::printf(
        "[ figures  ] %s: %d kills during checkouts, %zu checkouts reported stored, %d refused as double "
        "sales, %d saves pressed again after a busy database, %zu transactions survive whole, 0 partial\n",
        TestEnv::onServer() ? "server" : "file", kills + kSlots, lines.stored.size(), lines.doubles,
        lines.retries, v.transactions.size());
}

QByteArray hashOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The exit backup killed at random points: the weekday's copy is always either the old one, untouched,
// or a new one that is complete; the next start clears what the killed copies left.
TEST(Kill, AKilledExitBackupLeavesTheOldCopyOrACompleteNewOne)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "the server's data is not copied at exit";
    }
    TestEnv env;
    const QString backupTool = helper("qrl-test-backup");
    ASSERT_TRUE(QFile::exists(backupTool));
    // A few megabytes, so that a kill also finds the copy in the middle.
    env.db().execute(QStringLiteral(R"(INSERT INTO "M_系統版本" VALUES (?, 'big'))"),
                     {QString(3000000, QLatin1Char('x'))});
    env.ctx().dbMain.reset();
    QElapsedTimer timer;
    timer.start();
    {
        QProcess first;
        first.start(backupTool, {env.folder()});
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().toStdString();
    }
    const int fullMs = int(timer.elapsed());
    // The copy is named by the day on the backup's own clock: take the name it wrote. A copy killed
    // after a midnight would write the next day's file and leave this one as it was.
    const QStringList written =
        QDir(env.folder()).entryList({QStringLiteral("備份資料檔-0?-qrl.bak")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    const QString weekday = QDir(env.folder()).filePath(written.front());
    QByteArray good = hashOf(weekday);
    ASSERT_FALSE(good.isEmpty());
    {
        auto db = Database::open(env.ctx().sConnectionString);
        StoredSale sale = bareSale(QStringLiteral("A0000001"));
        sale.rideDate = QStringLiteral("2026-12-20");
        sale.line = 1;
        sale.train = 5;
        sale.carriageClass = 2;
        sale.price = 100;
        sale.transaction = QStringLiteral("X0000001");
        storeSale(*db, sale);
    }

    std::mt19937 random(1218);
    int intact = 0;
    int complete = 0;
    constexpr int kKills = 24;
    for (int k = 0; k < kKills; ++k) {
        QProcess p;
        p.start(backupTool, {env.folder()});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(std::uniform_int_distribution<int>(0, fullMs * 2)(random));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        const QByteArray now = hashOf(weekday);
        if (now == good) {
            ++intact;
            continue;
        }
        auto copy =
            Database::open(ConnectionString{weekday, TestEnv::password()}, Database::OpenMode::ReadOnly);
        EXPECT_TRUE(copy->integrityProblems(true).isEmpty());
        EXPECT_EQ(copy->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(), 1);
        good = now;
        ++complete;
    }
    backup::RemoveLeftovers(env.folder() + QLatin1Char('/'));
    EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty());
    std::printf("[ figures  ] exit backup (%d ms): %d kills, old copy intact %d times, new copy complete %d "
                "times, 0 half copies\n",
                fullMs, kKills, intact, complete);
}

// A folder that takes no more data (the file size limit of a full disk) while a seller sells: each save
// is stored whole or refused with a clear message, never the engine's own text, and once there is
// room again the next seller sells.
TEST(Faults, AFullFolderRefusesSavesClearlyAndTheNextSellerSells)
{
    if (TestEnv::onServer()) {
        GTEST_SKIP() << "the server's disk is not this machine's";
    }
    TestEnv env;
    env.ctx().dbMain.reset();
    QProcess full;
    full.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    full.start(helper("qrl-test-seller"),
               {env.folder(), QStringLiteral("31"), QStringLiteral("300"), QStringLiteral("60")});
    ASSERT_TRUE(full.waitForFinished(120000));
    Lines before;
    before.read(full.readAllStandardOutput());
    EXPECT_FALSE(before.others.isEmpty()) << "the limit never refused a save";
    for (const QString& line : before.others) {
        EXPECT_TRUE(line.contains(QStringLiteral("儲存失敗！本次交易的車票都沒有儲存")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("無法讀寫")) ||
                    line.contains(QStringLiteral("磁碟空間已滿")))
            << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("disk")) || line.contains(QStringLiteral("savepoint")))
            << line.toStdString();
    }

    QProcess room;
    room.start(helper("qrl-test-seller"),
               {env.folder(), QStringLiteral("32"), QStringLiteral("20"), QStringLiteral("60")});
    ASSERT_TRUE(room.waitForFinished(60000));
    Lines after;
    after.read(room.readAllStandardOutput());
    EXPECT_GT(after.stored.size(), 0u);
    EXPECT_TRUE(after.others.isEmpty()) << after.others.join(QLatin1Char('\n')).toStdString();

    const Verdict v = inspect(env);
    EXPECT_TRUE(v.damage.isEmpty()) << v.damage.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(v.partialTransactions, 0);
    for (const auto& [transaction, count] : before.stored) {
        EXPECT_EQ(v.transactions.count(transaction), 1u) << transaction.toStdString();
    }
    std::printf(
        "[ figures  ] full folder: %zu stored, %lld refused clearly; then %zu stored with room again\n",
        before.stored.size(), qlonglong(before.others.size()), after.stored.size());
}

} // namespace
