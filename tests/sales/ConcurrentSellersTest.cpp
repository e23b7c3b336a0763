/*
 * Starts several seller processes against one database and checks that no seat was sold twice. The
 * sellers print one result line for each checkout; the test gathers these lines, then opens the
 * database again and compares what is stored with what was reported. All processes must have ended
 * before the comparison, and the fixture's own connection is closed while they run. The test
 * passes only if the sellers both sold and collided, so a run without a real race counts as a
 * failure.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// 8 sellers with 250 checkouts each make 2,000 attempts, for 20 * 115 = 2,300 seats. With about
// 5,000 seats wanted, collisions are certain to be frequent.
constexpr int kSellers = 8;
constexpr int kCheckoutsEach = 250;
// Twenty travel days of 115 seats for some 5,000 wanted seats: many sell, many collide.
constexpr int kDays = 20;

// Eight real processes, each its own window with its own connection, race for the seats of one train
// through the program's own checkout.
TEST(ConcurrentSellers, NoSeatIsSoldTwiceAndEveryNumberAndTransactionHolds)
{
    TestEnv env(TestEnv::Data::Demo);
    // The seller program is expected in the same folder as this test's executable.
    const QString seller =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qrl-test-seller"));
    ASSERT_TRUE(QFile::exists(seller)) << seller.toStdString();
    // The fixture's connection must not hold the file while the sellers write.
    env.ctx().dbMain.reset();

    QElapsedTimer clock;
    clock.start();
    // Every process is started before the first is waited for, otherwise they would run one after
    // another and never compete. They are held by pointer because a QProcess can be neither copied
    // nor moved.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kSellers; ++i) {
        auto p = std::make_unique<QProcess>();
        // The second argument gives each process a number of its own, 7001 to 7008.
        p->start(seller, {env.folder(), QString::number(7001 + i), QString::number(kCheckoutsEach),
                          QString::number(kDays)});
        processes.push_back(std::move(p));
    }
    int stored = 0;
    int doubles = 0;
    int retries = 0;
    QStringList others;
    // Tickets per transaction number as the sellers report them, to be compared with the table at
    // the end.
    std::map<QString, int> reported;
    for (auto& p : processes) {
        ASSERT_TRUE(p->waitForFinished(240000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Retry lines come on top of the results, so they are counted and taken out first. What
        // remains must be exactly one line for each checkout.
        retries += int(lines.removeAll(QStringLiteral("retried busy")));
        EXPECT_EQ(lines.size(), kCheckoutsEach);
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.value(0) == QLatin1String("stored")) {
                ++stored;
                // The fields are the word "stored", the transaction number and the ticket count.
                // The map spans all sellers, so emplace fails if any two of them, or one twice,
                // got the same number.
                EXPECT_TRUE(reported.emplace(f.value(1), f.value(2).toInt()).second)
                    << "transaction number " << f.value(1).toStdString() << " handed out twice";
            } else if (line == QLatin1String("refused double")) {
                ++doubles;
            } else {
                // Kept as text, so that a failure shows what the seller was told.
                others << line;
            }
        }
    }
    // Covers process start as well as selling, so the rate printed below is on the low side.
    const double seconds = clock.elapsed() / 1000.0;
    const int attempts = kSellers * kCheckoutsEach;

    env.ctx().dbMain = Database::open(env.ctx().sConnectionString);
    Database& db = env.db();
    EXPECT_TRUE(others.isEmpty()) << "refused without the double-sale message: "
                                  << others.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(stored, 0);
    EXPECT_GT(doubles, 0) << "the sellers never collided";
    // Groups the tickets that are not refunded by travel date, train, car and seat. A refunded
    // ticket is left out because its seat may rightly be sold again.
    EXPECT_EQ(db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM (SELECT 1 FROM "O_售票紀錄" WHERE "退票" = 0
        GROUP BY "乘車日期", "車次", "車廂編號", "座位編號" HAVING COUNT(*) > 1) AS d)"))
                  .toInt(),
              0);
    // COUNT(DISTINCT) skips nulls, so a ticket without a number fails this check just as a
    // repeated number does.
    EXPECT_EQ(db.scalar(QStringLiteral(R"(SELECT COUNT(DISTINCT "車票編號") FROM "O_售票紀錄")")).toInt(),
              db.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt());
    // Every stored transaction holds exactly the tickets its seller sold in it, and nothing else is stored.
    std::map<QString, int> inDatabase;
    Query q(db, QStringLiteral(R"(SELECT "交易編號", COUNT(*) FROM "O_售票紀錄" GROUP BY "交易編號")"));
    while (q.next()) {
        inDatabase[q.value(0).toString()] = q.value(1).toInt();
    }
    // Equality works both ways: a reported sale that is missing fails, and so does a stored one
    // that no seller reported. It also requires that the table held no sales at the start.
    EXPECT_EQ(inDatabase, reported);

    std::printf("[ figures  ] %s, %d sellers: %d checkouts, %d stored, %d refused as double sales, %d saves "
                "pressed again after a busy database, %.0f checkouts/s\n",
                TestEnv::onServer() ? "server" : "file", kSellers, attempts, stored, doubles, retries,
                attempts / seconds);
}

} // namespace
