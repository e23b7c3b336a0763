/*
 * Checks the sales rules of modQRL: names for codes, whether a seat is sold, what a ticket costs,
 * which number comes next, and the index use of their SQL. Helpers write sales and fares straight
 * into the tables of a TestEnv, then a rule is called with that environment's context and compared
 * with a table of cases. The list of prompts is watched as well: an ordinary negative answer
 * leaves it empty, while a failed lookup adds one report. Where a test must prove that no query
 * ran, it renames the table first, so that a query would show up as a report.
 */
#include "StoredSale.h"
#include "TestEnv.h"
#include "sales/PurchaseList.h"
#include "sales/modQRL.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Stores one sale without going through the rules under test. The four numbers are train, class,
// carriage and seat, all plain ints, so a swapped pair would compile: 211, 1, 3, 5 means class 1,
// carriage 3, seat 5.
void addSale(Database& db, const QString& ticketID, const QString& travelDate, int train, int carriageClass,
             int carriage, int seat, bool refunded = false, const QString& transactionID = QStringLiteral("X0000001"))
{
    storeSale(db, {.ticket = ticketID,
                   .soldAt = QStringLiteral("2026-12-18 09:00:00"),
                   .rideDate = travelDate,
                   .train = train,
                   .destination = QStringLiteral("A010"),
                   .carriageClass = carriageClass,
                   .carriage = carriage,
                   .seat = seat,
                   .price = 196,
                   .transaction = transactionID,
                   .refunded = refunded,
                   .keepDayTotals = false});
}

void setFare(Database& db, const QString& from, const QString& to, int line, const QVariant& class1,
             const QVariant& class2)
{
    // A fare already stored for the pair has to go first, or the insert would collide with the
    // table's unique key. A row stored the other way round is not removed.
    db.execute(QStringLiteral(R"(DELETE FROM "B_車票售價表" WHERE "起站代碼" = ? AND "迄站代碼" = ? AND "線別代碼" = ?)"),
               {from, to, line});
    db.execute(QStringLiteral(R"(INSERT INTO "B_車票售價表" VALUES (?, ?, ?, ?, ?))"), {from, to, line, class1, class2});
}

// The clerk reads each ticket's line, class, fare kind and trip in the purchase list by name; a code the
// office has no name for shows no name, never a wrong one, while the code itself is still carried.
TEST(ModQrlNames, ThePurchaseListNamesEachTicketsCodes)
{
    TestEnv env;
    struct Case
    {
        qint16 line, carriageClass, priceType, tripType;
        QStringList names; // line, class, fare kind, trip
    };
    // The first three rows cover both lines, classes and fare kinds and the trips 0 to 2. The last
    // has an unknown code in each position: four empty names, with the codes still shown.
    const std::vector<Case> cases = {
        {1,
         1,
         1,
         0,
         {QStringLiteral("主線"), QStringLiteral("翠嶺號"), QStringLiteral("全票"), QStringLiteral("單程")}},
        {2,
         2,
         2,
         1,
         {QStringLiteral("雲峰支線"), QStringLiteral("青溪號"), QStringLiteral("半票"),
          QStringLiteral("去程")}},
        {1,
         2,
         1,
         2,
         {QStringLiteral("主線"), QStringLiteral("青溪號"), QStringLiteral("全票"), QStringLiteral("回程")}},
        {3, -1, 0, 3, {QString(), QString(), QString(), QString()}},
    };
    for (const Case& c : cases) {
        PurchaseList::Row row;
        row.ticketID = QStringLiteral("A0000001");
        row.ticket.TrainLine = c.line;
        row.ticket.CarriageClass = c.carriageClass;
        row.ticket.TicketPriceType = c.priceType;
        row.ticket.TicketTripType = c.tripType;
        const QStringList cells = PurchaseList::cells(env.ctx(), row);
        ASSERT_EQ(cells.size(), 18);
        // Names and codes sit in separate cells of one row: the line in 2 and 12, the class in 6
        // and 15, the fare kind in 9 and 16, the trip in 10 and 17.
        const QStringList shown{cells[2], cells[6], cells[9], cells[10]};
        EXPECT_EQ(shown, c.names) << "line " << c.line << ", class " << c.carriageClass;
        const QStringList codes{cells[12], cells[15], cells[16], cells[17]};
        EXPECT_EQ(codes, (QStringList{QString::number(c.line), QString::number(c.carriageClass),
                                      QString::number(c.priceType), QString::number(c.tripType)}));
    }
}

// A code must match exactly in case and in its length of four. The last two cases have four
// characters, so they get past the length check to the query, where wildcard and quote are
// compared as plain text.
TEST(ModQrlStations, NameLookup)
{
    TestEnv env;
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("A001"), QStringLiteral("嵐谷")},
        {QStringLiteral("B002"), QStringLiteral("千岩")},
        {QStringLiteral("a001"), QString()},
        {QStringLiteral("A01"), QString()},
        {QStringLiteral("A0011"), QString()},
        {QString(), QString()},
        {QStringLiteral("A%%%"), QString()},
        {QStringLiteral("'--;"), QString()},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(modQRL::GetStationName(env.ctx(), code), name) << code.toStdString();
    }
    EXPECT_TRUE(env.ui().prompts().empty());
}

// With the table renamed a query cannot succeed quietly. The three-character code leaves no
// report, so it was turned away before the database; the four-character code reaches the missing
// table and leaves one.
TEST(ModQrlStations, CodeOfOtherLengthMakesNoQuery)
{
    TestEnv env;
    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_車站代碼表" RENAME TO "B_舊車站")"));
    EXPECT_EQ(modQRL::GetStationName(env.ctx(), QStringLiteral("A01")), QString());
    EXPECT_TRUE(env.ui().prompts().empty());
    env.ui().expectErrorReport(3);
    EXPECT_EQ(modQRL::GetStationName(env.ctx(), QStringLiteral("A001")), QString());
    EXPECT_EQ(env.ui().prompts().size(), 1u);
}

class ModQrlSeats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addSale(env.db(), QStringLiteral("A0000007"), QStringLiteral("2026-12-20"), 211, 1, 3, 5);
        addSale(env.db(), QStringLiteral("A0000006"), QStringLiteral("2026-12-20"), 5, 1, 2, 1, true);
        addSale(env.db(), QStringLiteral("A0000008"), QStringLiteral("2026-12-20"), 5, 2, 0, 0);
        // The same seat as the next sale, but refunded. The lookup has to pass over this row and
        // name A0000010, not stop at the first match.
        addSale(env.db(), QStringLiteral("A0000009"), QStringLiteral("2026-12-20"), 6, 1, 1, 9, true);
        addSale(env.db(), QStringLiteral("A0000010"), QStringLiteral("2026-12-20"), 6, 1, 1, 9);
    }
    TestEnv env;
};

// Checks each state together with what it leaves in result: the ticket number for Sold, the reason
// for Refused, and no change for Free, which the marker text makes visible.
TEST_F(ModQrlSeats, Outcomes)
{
    using modQRL::SeatState;
    const QString tooMany = QStringLiteral("指定的車廂編號超過現有的車廂數量");
    const QString untouched = QStringLiteral("untouched");
    struct Case
    {
        const char* name;
        QDate date;
        qint32 train;
        qint16 carriage;
        qint16 seat;
        SeatState state;
        QString result;
    };
    const QDate day(2026, 12, 20);
    // Train 211 has five carriages, so 5 is looked up and 6 refused. Train 7 does not run and
    // counts as having none, which puts even carriage 1 over the limit. Carriage 0 is below the
    // limit and finds a class 2 sale, because class is not part of the search.
    const std::vector<Case> cases = {
        {"sold seat", day, 211, 3, 5, SeatState::Sold, QStringLiteral("A0000007")},
        {"next seat free", day, 211, 3, 6, SeatState::Free, untouched},
        {"other day free", day.addDays(1), 211, 3, 5, SeatState::Free, untouched},
        {"other train free", day, 214, 3, 5, SeatState::Free, untouched},
        {"refunded sale does not hold the seat", day, 5, 2, 1, SeatState::Free, untouched},
        {"sold again after a refund", day, 6, 1, 9, SeatState::Sold, QStringLiteral("A0000010")},
        {"carriage 6 of train 211 is refused", day, 211, 6, 1, SeatState::Refused, tooMany},
        {"carriage 5 of train 211 is looked up", day, 211, 5, 1, SeatState::Free, untouched},
        {"carriage 7 of train 5 is refused", day, 5, 7, 1, SeatState::Refused, tooMany},
        {"a train that does not run has no carriages", day, 7, 1, 1, SeatState::Refused, tooMany},
        {"carriage 0 is looked up, class is not part of it", day, 5, 0, 0, SeatState::Sold,
         QStringLiteral("A0000008")},
    };
    for (const Case& c : cases) {
        QString result = untouched;
        EXPECT_EQ(modQRL::IsSeatSold(env.ctx(), c.date, c.train, c.carriage, c.seat, result), c.state) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_TRUE(env.ui().prompts().empty());
}

// Carriage 6 is over the limit of train 211 and is refused without a report, so the limit is
// checked before the sales. Carriage 3 is allowed, its query fails, and the answer is Free with
// one report.
TEST_F(ModQrlSeats, RefusalMakesNoQueryAndAFailedLookupReadsAsFree)
{
    env.db().execute(QStringLiteral(R"(ALTER TABLE "O_售票紀錄" RENAME TO "O_舊售票")"));
    QString result;
    EXPECT_EQ(modQRL::IsSeatSold(env.ctx(), QDate(2026, 12, 20), 211, 6, 1, result), modQRL::SeatState::Refused);
    EXPECT_TRUE(env.ui().prompts().empty());

    env.ui().expectErrorReport(3);
    // The refusal above left its message in result; without this the last check would read that
    // old text.
    result.clear();
    EXPECT_EQ(modQRL::IsSeatSold(env.ctx(), QDate(2026, 12, 20), 211, 3, 5, result), modQRL::SeatState::Free);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().prompts()[0].text.contains(QStringLiteral("modDB.GetStatementValue")));
    EXPECT_TRUE(result.isEmpty());
}

// Fixture with fares at the edges of the price rules. Pairs the cases use but SetUp does not set,
// such as A001 and A010, come from the fares TestEnv already holds.
class ModQrlFares : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Database& db = env.db();
        setFare(db, QStringLiteral("A001"), QStringLiteral("A002"), 1, 75, 74);
        setFare(db, QStringLiteral("A003"), QStringLiteral("A004"), 1, 100, 10);
        // Only the file's loosely typed columns hold text or numbers beyond a whole amount as a price.
        const bool loose = db.engine() == Engine::File;
        setFare(db, QStringLiteral("A004"), QStringLiteral("A005"), 1, QVariant(),
                loose ? QVariant(QStringLiteral("abc")) : QVariant());
        // On another engine this pair gets no fare here, so the cases that ask for it are marked
        // looseOnly and skipped.
        if (loose) {
            setFare(db, QStringLiteral("A005"), QStringLiteral("A006"), 1, QStringLiteral("  "),
                    QStringLiteral(" 60 "));
        }
        setFare(db, QStringLiteral("A006"), QStringLiteral("A007"), 1,
                loose ? QVariant(QStringLiteral("1e12")) : QVariant(), -20);
        // The largest qint32 shows that halving and the 0.7 step do not overflow on the way, and 0
        // that a free ride is a price and not a missing one.
        setFare(db, QStringLiteral("A007"), QStringLiteral("A008"), 1, 2147483647, 0);
    }
    TestEnv env;
};

// Main-line rules by example: half of 75 is 37.5 and becomes 38, and the return leg takes 0.7 of
// that rounded amount, 26.6, which becomes 27. A full return of 75 is 52.5 and becomes 53, but 10
// must give exactly 7, with no floating-point excess rounded up to 8.
TEST_F(ModQrlFares, Table)
{
    struct Case
    {
        const char* name;
        qint16 line;
        qint16 carriageClass;
        const char* from;
        const char* to;
        qint16 priceType;
        qint16 tripType;
        // -1 stands for no price, whether a code is unknown, the row is missing or the amount is
        // unusable. Zero is a valid fare, so a caller has to test for a negative value.
        qint32 expected;
        // A price only a column of the file can hold.
        bool looseOnly = false;
    };
    // A full-fare class 1 return between A017 and A001 has a fixed price of 281 in both
    // directions, where 0.7 of the single fare 329 would be about 230; half fare or class 2 on
    // that pair follows the 0.7 rule. On the branch line a return leg is half the fare with ties
    // going to the even number: 65 gives 32.5 and so 32, while 75 gives 37.5 and so 38.
    const std::vector<Case> cases = {
        {"A001→A010 single, full, class 1", 1, 1, "A001", "A010", 1, 0, 196},
        {"A010→A001 single, full, class 1 (direction does not matter)", 1, 1, "A010", "A001", 1, 0, 196},
        {"A001→A010 single, full, class 2", 1, 2, "A001", "A010", 1, 0, 114},
        {"half of 75 rounds up to 38", 1, 1, "A001", "A002", 2, 0, 38},
        {"half of 74 is 37", 1, 2, "A002", "A001", 2, 0, 37},
        {"outbound leg costs a single fare", 1, 1, "A001", "A002", 1, 1, 75},
        {"outbound leg at half fare", 1, 1, "A001", "A002", 2, 1, 38},
        {"main line return leg of 75 is 53", 1, 1, "A001", "A002", 1, 2, 53},
        {"main line return leg of a half fare of 75 is 27", 1, 1, "A002", "A001", 2, 2, 27},
        {"main line return leg of 100 is 70", 1, 1, "A003", "A004", 1, 2, 70},
        {"main line return leg of 10 is 7 (no float above 7)", 1, 2, "A003", "A004", 1, 2, 7},
        {"A017→A001 return, full, class 1 is 281", 1, 1, "A017", "A001", 1, 2, 281},
        {"A001→A017 return, full, class 1 is 281", 1, 1, "A001", "A017", 1, 2, 281},
        {"A017→A010 return, full, class 1 is 112", 1, 1, "A017", "A010", 1, 2, 112},
        {"A017→A001 return, half, class 1 follows the 0.7 rule", 1, 1, "A017", "A001", 2, 2, 116},
        {"A017→A001 return, full, class 2 follows the 0.7 rule", 1, 2, "A017", "A001", 1, 2, 134},
        {"A017→A010 return, half, class 1 follows the 0.7 rule", 1, 1, "A010", "A017", 2, 2, 56},
        {"A017→A001 single, full, class 1 is the table's", 1, 1, "A017", "A001", 1, 0, 329},
        {"A017→A002 return, full, class 1 has no fixed fare", 1, 1, "A002", "A017", 1, 2, 217},
        {"branch return leg of 65 is 32", 2, 1, "B001", "A017", 1, 2, 32},
        {"branch return leg of 45 is 22", 2, 2, "B001", "A017", 1, 2, 22},
        {"branch return leg of 75 is 38", 2, 1, "B002", "B001", 1, 2, 38},
        {"branch return leg of 95 is 48", 2, 2, "A017", "B002", 1, 2, 48},
        {"branch return leg of 140 is 70", 2, 1, "A017", "B002", 1, 2, 70},
        {"branch return leg of a half fare of 75 (38) is 19", 2, 1, "B001", "B002", 2, 2, 19},
        {"branch single of 50", 2, 2, "B002", "B001", 1, 0, 50},
        {"line 3", 3, 1, "A001", "A010", 1, 0, -1},
        {"line 0", 0, 1, "A001", "A010", 1, 0, -1},
        {"class 3", 1, 3, "A001", "A010", 1, 0, -1},
        {"price type 3", 1, 1, "A001", "A010", 3, 0, -1},
        {"price type 0", 1, 1, "A001", "A010", 0, 0, -1},
        {"trip type 3", 1, 1, "A001", "A010", 1, 3, -1},
        {"trip type -1", 1, 1, "A001", "A010", 1, -1, -1},
        {"no fare row across the lines", 1, 1, "A001", "B001", 1, 0, -1},
        {"no fare row on the other line", 2, 1, "A001", "A002", 1, 0, -1},
        {"same station", 1, 1, "A001", "A001", 1, 0, -1},
        {"empty stations", 1, 1, "", "", 1, 0, -1},
        {"empty price", 1, 1, "A004", "A005", 1, 0, -1},
        {"non-numeric price", 1, 2, "A004", "A005", 1, 0, -1, true},
        {"blank price", 1, 1, "A005", "A006", 1, 0, -1, true},
        {"price with spaces around it", 1, 2, "A006", "A005", 1, 0, 60, true},
        {"price beyond a whole amount", 1, 1, "A006", "A007", 1, 0, -1, true},
        {"negative price", 1, 2, "A006", "A007", 1, 0, -1},
        {"free ride", 1, 2, "A007", "A008", 1, 2, 0},
        {"largest price, half", 1, 1, "A007", "A008", 2, 0, 1073741824},
        {"largest price, main line return", 1, 1, "A007", "A008", 1, 2, 1503238553},
        {"station text with quotes is a value", 1, 1, "A001' OR '1'='1", "A010", 1, 0, -1},
        {"station text with a wildcard is a value", 1, 1, "A00%", "A010", 1, 0, -1},
    };
    for (const Case& c : cases) {
        if (c.looseOnly && env.db().engine() != Engine::File) {
            continue;
        }
        EXPECT_EQ(modQRL::GetTicketPrice(env.ctx(), c.line, c.carriageClass, QString::fromUtf8(c.from),
                                         QString::fromUtf8(c.to), c.priceType, c.tripType),
                  c.expected)
            << c.name;
    }
    EXPECT_TRUE(env.ui().prompts().empty());
}

// A failed query returns the same -1 as a missing fare; the report is what tells the two apart.
TEST_F(ModQrlFares, FailedLookupGivesNoPrice)
{
    env.db().execute(QStringLiteral(R"(ALTER TABLE "B_車票售價表" RENAME TO "B_舊票價")"));
    env.ui().expectErrorReport(5);
    EXPECT_EQ(modQRL::GetTicketPrice(env.ctx(), 1, 1, QStringLiteral("A001"), QStringLiteral("A010"), 1, 0), -1);
    EXPECT_EQ(env.ui().prompts().size(), 1u);
}

// The next number is the highest stored one of the prefix, plus one, plus the offset: after
// A0000123 an offset of 2 gives A0000126. The offset lets tickets of one unsaved transaction get
// different numbers.
TEST(ModQrlNumbering, TicketIDs)
{
    struct Case
    {
        const char* name;
        QString prefix;
        QStringList stored;
        qint16 offset;
        QString expected;
    };
    // Highest means last in text order. AZZ and A00001X3 both sort after A0000123, and as their
    // tails are not seven digits the counter restarts at 1. Seven digits is a minimum width, so
    // A9999999 is followed by A10000000. Neighbours such as & after % hold the higher 0000999, so
    // a prefix search reaching too far would show.
    const std::vector<Case> cases = {
        {"first ticket of an empty table", QStringLiteral("A"), {}, 0, QStringLiteral("A0000001")},
        {"second ticket of an empty table", QStringLiteral("A"), {}, 1, QStringLiteral("A0000002")},
        {"third ticket of an empty table", QStringLiteral("A"), {}, 2, QStringLiteral("A0000003")},
        {"after A0000123", QStringLiteral("A"), {QStringLiteral("A0000122"), QStringLiteral("A0000123")}, 0,
         QStringLiteral("A0000124")},
        {"after A0000123, third of the transaction", QStringLiteral("A"), {QStringLiteral("A0000123")}, 2,
         QStringLiteral("A0000126")},
        {"other prefixes do not count", QStringLiteral("A"),
         {QStringLiteral("A0000005"), QStringLiteral("B0000999"), QStringLiteral("0000999")}, 0,
         QStringLiteral("A0000006")},
        {"a highest number without seven digits restarts the counter", QStringLiteral("A"),
         {QStringLiteral("A0000123"), QStringLiteral("AZZ")}, 0, QStringLiteral("A0000001")},
        {"a non-numeric tail restarts the counter", QStringLiteral("A"),
         {QStringLiteral("A0000123"), QStringLiteral("A00001X3")}, 0, QStringLiteral("A0000001")},
        {"lower-case prefix is another prefix", QStringLiteral("A"), {QStringLiteral("a0000500")}, 0,
         QStringLiteral("A0000001")},
        {"counter beyond seven digits", QStringLiteral("A"), {QStringLiteral("A9999999")}, 0,
         QStringLiteral("A10000000")},
        {"% in the prefix matches only itself", QStringLiteral("%"),
         {QStringLiteral("%0000005"), QStringLiteral("A0000999"), QStringLiteral("&0000999")}, 0,
         QStringLiteral("%0000006")},
        {"_ in the prefix matches only itself", QStringLiteral("_"),
         {QStringLiteral("_0000004"), QStringLiteral("Z0000999"), QStringLiteral("a0000999")}, 1,
         QStringLiteral("_0000006")},
        {"quote in the prefix", QStringLiteral("A'"), {QStringLiteral("A'0000041"), QStringLiteral("A0000999")}, 0,
         QStringLiteral("A'0000042")},
        {"Chinese prefix", QStringLiteral("嵐"), {QStringLiteral("嵐0000010"), QStringLiteral("嵑0000999")}, 0,
         QStringLiteral("嵐0000011")},
        {"two-letter prefix", QStringLiteral("AB"),
         {QStringLiteral("AB0000077"), QStringLiteral("AC0000999"), QStringLiteral("A0000999")}, 0,
         QStringLiteral("AB0000078")},
    };
    for (const Case& c : cases) {
        TestEnv env;
        // The prefix is not an argument of GetNewTicketID; it is read from the row of the local
        // station, here A001.
        env.db().execute(QStringLiteral(R"(UPDATE "B_車站代碼表" SET "車票編碼" = ? WHERE "車站代碼" = 'A001')"),
                         {c.prefix});
        for (const QString& id : c.stored) {
            addSale(env.db(), id, QStringLiteral("2026-12-20"), 5, 2, 0, 0);
        }
        EXPECT_EQ(modQRL::GetNewTicketID(env.ctx(), c.offset), c.expected) << c.name;
        EXPECT_TRUE(env.ui().prompts().empty()) << c.name;
    }
}

// Both numbers need a local station, even the transaction number, whose letter X does not come
// from the station's ticket prefix.
TEST(ModQrlNumbering, NoLocalStationGivesNoNumbers)
{
    TestEnv env;
    env.ctx().sLocalStationID.clear();
    EXPECT_EQ(modQRL::GetNewTicketID(env.ctx(), 0), QString());
    EXPECT_EQ(modQRL::GetNewTransactionID(env.ctx()), QString());
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST(ModQrlNumbering, TransactionIDs)
{
    struct Case
    {
        const char* name;
        QStringList stored;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"first transaction", {}, QStringLiteral("X0000001")},
        {"after X0000041", {QStringLiteral("X0000040"), QStringLiteral("X0000041")}, QStringLiteral("X0000042")},
        {"past four digits", {QStringLiteral("X0012345")}, QStringLiteral("X0012346")},
        {"other letters do not count",
         {QStringLiteral("X0000007"), QStringLiteral("Y0000900"), QStringLiteral("x0000950"), QStringLiteral("A0000999")},
         QStringLiteral("X0000008")},
        {"a malformed highest number restarts the counter", {QStringLiteral("X0000007"), QStringLiteral("XYZ")},
         QStringLiteral("X0000001")},
    };
    for (const Case& c : cases) {
        TestEnv env;
        // Gives each stored sale its own ticket number, A0000001, A0000002 and so on, because that
        // number is the table's key.
        int n = 0;
        for (const QString& id : c.stored) {
            addSale(env.db(), QStringLiteral("A%1").arg(++n, 7, 10, QLatin1Char('0')), QStringLiteral("2026-12-20"), 5,
                    2, 0, 0, false, id);
        }
        EXPECT_EQ(modQRL::GetNewTransactionID(env.ctx()), c.expected) << c.name;
    }
}

} // namespace

namespace {

// Every lookup of the rules walks an index: a scan of the sales table grows with every sale.
TEST(ModQrlQueries, PlansUseIndexes)
{
    TestEnv env;
    struct Case
    {
        const char* name;
        QString sql;
        QVariantList params;
        QString index;
    };
    // The values matter little here but must match the placeholders of each statement.
    // HighestTicketID takes the prefix and the text just after it as bounds, HighestTicketIDFrom a
    // lower bound alone. SQLite uses sqlite_autoindex names for the indexes behind primary key and
    // unique constraints.
    const std::vector<Case> cases = {
        {"seat sold", modQRL::sql::SeatSold(), {QDate(2026, 12, 20), 211, 3, 5},
         QStringLiteral("ix_售票_乘車日期_車次 (乘車日期=? AND 車次=?)")},
        {"highest ticket of a prefix", modQRL::sql::HighestTicketID(), {QStringLiteral("%"), QStringLiteral("&")},
         QStringLiteral("O_售票紀錄 USING PRIMARY KEY")},
        {"highest ticket from a prefix", modQRL::sql::HighestTicketIDFrom(), {QStringLiteral("A")},
         QStringLiteral("O_售票紀錄 USING PRIMARY KEY")},
        {"highest transaction", modQRL::sql::HighestTransactionID(), {QStringLiteral("X"), QStringLiteral("Y")},
         QStringLiteral("ix_售票_交易編號")},
        {"fare", modQRL::sql::Fare(1), {QStringLiteral("A001"), QStringLiteral("A010"), 1},
         QStringLiteral("sqlite_autoindex_B_車票售價表")},
        {"station name", modQRL::sql::StationName(), {QStringLiteral("A001")},
         QStringLiteral("sqlite_autoindex_B_車站代碼表")},
    };
    for (const Case& c : cases) {
        QStringList plan;
        // SQLite answers with the steps it would take, without running the statement; the fourth
        // column holds the readable detail.
        Query q(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + c.sql, c.params);
        while (q.next()) {
            plan << q.value(3).toString();
        }
        const QString text = plan.join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(c.index)) << c.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SCAN"))) << c.name << ": " << text.toStdString();
        // A temporary B-tree would mean that rows are collected and sorted first, so finding the
        // highest number would read far more than one row.
        EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE"))) << c.name << ": " << text.toStdString();
    }
}

} // namespace
