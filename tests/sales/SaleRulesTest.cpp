/*
 * Follows a ticket from the sale form to the sales table. funCheckTicket turns typed text into a
 * TicketRecord, or into a message and the field to focus; PurchaseList collects records and gives
 * them provisional numbers; funSaveTransaction stores the list in one transaction, renumbering it
 * where needed, or stores nothing of it. The last tests cover FreeSeats, which proposes seats that
 * are neither sold nor already listed. State lives in a TestEnv: its database, its clock and its
 * scripted UI, where an expected message is announced before the call that shows it.
 */
#include "FaultyFiles.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "data/modDB.h"
#include "sales/Checkout.h"
#include "sales/PurchaseList.h"
#include "sales/TicketForm.h"

#include <gtest/gtest.h>

namespace {

using ticketform::Field;
using ticketform::FormInput;

const QDate kDay(2026, 12, 20);

// Builds the form as typed text. The line and class flags keep FormInput's defaults, which the
// checks treat as main line and reserved class; a branch-line case has to clear both.
FormInput mainLine(const QString& train, const QString& from, const QString& to,
                   const QString& carriage = QStringLiteral("1"), const QString& seat = QStringLiteral("1"))
{
    FormInput f;
    f.date = kDay.toString(QStringLiteral("yyyy/MM/dd"));
    f.trainNumber = train;
    f.origin = from;
    f.destination = to;
    f.carriageNumber = carriage;
    f.seatNumber = seat;
    return f;
}

TicketRecord reserved(qint16 train, qint16 carriage, qint16 seat,
                      const QString& from = QStringLiteral("A001"),
                      const QString& to = QStringLiteral("A010"))
{
    TicketRecord t;
    t.TrainDate = kDay;
    t.TrainNumber = train;
    t.SID_Origin = from;
    t.SID_Destination = to;
    t.CarriageNumber = carriage;
    t.SeatNumber = seat;
    t.TicketPrice = 196;
    return t;
}

TicketRecord unreserved(const QString& from, const QString& to, qint16 line = 1)
{
    TicketRecord t;
    t.TrainLine = line;
    t.TrainDate = kDay;
    // A branch-line ticket has no train, so its number is 0; carriage and seat are left unset and
    // are stored as 0.
    t.TrainNumber = line == 1 ? 5 : 0;
    t.SID_Origin = from;
    t.SID_Destination = to;
    t.CarriageClass = 2;
    t.TicketPrice = 45;
    return t;
}

// The order of the checks is part of the result, since one failure decides message and focus. With
// train and destination both blank the destination is reported, so the stations come before the
// train; with carriage x and a blank seat the seat is reported, so a missing seat comes before the
// value of the carriage.
TEST(FormCheck, MessagesAndFocusInTheWindowsOrder)
{
    struct Case
    {
        const char* name;
        FormInput form;
        QString message; // empty: the check passes
        Field focus;
    };
    FormInput blankTrainAndDestination = mainLine(QString(), QStringLiteral("A001"), QString());
    FormInput badCarriageBlankSeat = mainLine(QStringLiteral("5"), QStringLiteral("A001"),
                                              QStringLiteral("A010"), QStringLiteral("x"), QString());
    FormInput noDate = mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"));
    noDate.date = QString();
    FormInput badDate = noDate;
    badDate.date = QStringLiteral("2026/02/30");
    FormInput branch;
    branch.mainLine = false;
    branch.reservedClass = false;
    branch.date = QStringLiteral("2026/12/20");
    branch.origin = QStringLiteral("B002");
    branch.destination = QStringLiteral("A017");
    // The one refusal in the table that moves no focus: the message is given with Field::None.
    FormInput noOrigin = mainLine(QStringLiteral("5"), QString(), QStringLiteral("A010"));

    // Seat numbers run from 1 to 24 without 23, so 23 is refused although 24 passes. Train 5 runs
    // from A001 towards A017 and train 6 the other way, so A017 to A001 fails for one and passes
    // for the other. A branch ticket passes with train, carriage and seat left blank.
    const Case cases[] = {
        {"train 5 A001→A010", mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010")),
         QString(), Field::None},
        {"train 5 A017→A001 runs the wrong way",
         mainLine(QStringLiteral("5"), QStringLiteral("A017"), QStringLiteral("A001")),
         QStringLiteral("車行方向起迄站輸入錯誤\r\n\r\n "), Field::Destination},
        {"train 6 A017→A001", mainLine(QStringLiteral("6"), QStringLiteral("A017"), QStringLiteral("A001")),
         QString(), Field::None},
        {"train 7 does not run",
         mainLine(QStringLiteral("7"), QStringLiteral("A001"), QStringLiteral("A010")),
         QStringLiteral("您輸入的[車次編號：7]不正確，請重新輸入！"), Field::TrainNumber},
        {"train not a number", mainLine(QStringLiteral("5a"), QStringLiteral("A001"), QStringLiteral("A010")),
         QStringLiteral("您輸入的車次編號 5a 並非數值格式"), Field::TrainNumber},
        {"blank train and destination", blankTrainAndDestination, QStringLiteral("迄站尚未輸入"),
         Field::Destination},
        {"blank origin keeps the focus", noOrigin, QStringLiteral("起站尚未輸入"), Field::None},
        {"same stations", mainLine(QStringLiteral("5"), QStringLiteral("A003"), QStringLiteral("A003")),
         QStringLiteral("起迄車站輸入錯誤\r\n\r\n起站不得與迄站相同"), Field::Destination},
        {"seat 23",
         mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("1"),
                  QStringLiteral("23")),
         QStringLiteral("[座位編號]不正確\r\n\r\n無[23]號座位編號"), Field::SeatNumber},
        {"seat 25",
         mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("1"),
                  QStringLiteral("25")),
         QStringLiteral("[座位編號]不正確\r\n\r\n無[25]號座位編號"), Field::SeatNumber},
        {"seat 24",
         mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("1"),
                  QStringLiteral("24")),
         QString(), Field::None},
        {"carriage 0",
         mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("0"),
                  QStringLiteral("1")),
         QStringLiteral("[車廂編號：0]輸入不正正確，請重新輸入"), Field::CarriageNumber},
        {"seat 0",
         mainLine(QStringLiteral("5"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("1"),
                  QStringLiteral("0")),
         QStringLiteral("[座位編號]不正確\r\n\r\n無[0]號座位編號"), Field::SeatNumber},
        {"bad carriage, blank seat", badCarriageBlankSeat, QStringLiteral("請輸入[座位編號]"),
         Field::SeatNumber},
        {"carriage 6 on train 211",
         mainLine(QStringLiteral("211"), QStringLiteral("A001"), QStringLiteral("A010"), QStringLiteral("6")),
         QStringLiteral("指定的車廂編號超過現有的車廂數量"), Field::CarriageNumber},
        {"no travel date", noDate,
         QStringLiteral("〔乘車日期〕不正確\r\n\r\n請輸入乘車日期，格式為 yyyy/mm/dd"), Field::Date},
        {"impossible travel date", badDate,
         QStringLiteral("〔乘車日期〕不正確\r\n\r\n請輸入乘車日期，格式為 yyyy/mm/dd"), Field::Date},
        {"branch line checks stations only", branch, QString(), Field::None},
    };
    // One environment serves the whole table, since no case here needs a stored sale.
    TestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketRecord t;
        const auto r = ticketform::funCheckTicket(env.ctx(), c.form, t);
        EXPECT_EQ(r.passed, c.message.isEmpty());
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.focus, c.focus);
    }
}

// The same form is checked twice against one sale. While the sale stands, the message names its
// ticket and the focus goes to the carriage; once it is refunded the seat passes, and the typed
// text comes back in the record as numbers and a date.
TEST(FormCheck, ASoldSeatNamesItsTicket)
{
    TestEnv env;
    StoredSale sold = bareSale(QStringLiteral("A0000009"));
    sold.rideDate = QStringLiteral("2026-12-20");
    sold.line = 1;
    sold.train = 5;
    sold.carriageClass = 1;
    sold.carriage = 2;
    sold.seat = 7;
    storeSale(env.db(), sold);
    TicketRecord t;
    auto r =
        ticketform::funCheckTicket(env.ctx(),
                                   mainLine(QStringLiteral("5"), QStringLiteral("A001"),
                                            QStringLiteral("A010"), QStringLiteral("2"), QStringLiteral("7")),
                                   t);
    EXPECT_EQ(r.message, QStringLiteral("劃位錯誤\r\n\r\n此座位已有購票紀錄[車票代碼：A0000009]"));
    EXPECT_EQ(r.focus, Field::CarriageNumber);
    // A value of -1 marks a sale as refunded. No WHERE is needed, as the table holds this one
    // sale.
    env.db().execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1)"));
    r = ticketform::funCheckTicket(env.ctx(),
                                   mainLine(QStringLiteral("5"), QStringLiteral("A001"),
                                            QStringLiteral("A010"), QStringLiteral("2"), QStringLiteral("7")),
                                   t);
    EXPECT_TRUE(r.passed) << "a refunded sale frees the seat";
    EXPECT_EQ(t.CarriageNumber, 2);
    EXPECT_EQ(t.SeatNumber, 7);
    EXPECT_EQ(t.TrainNumber, 5);
    EXPECT_EQ(t.TrainDate, kDay);
}

// A passed check returns the price, and a pair without a fare is refused with the reason. A001
// belongs to the main line and B001 to the branch, while A017 is on both: A017 to B002 sells as a
// branch ticket, but A017 to B001 is refused on the main line.
TEST(FormCheck, SellsOnlyAtAFareOfTheLineClassAndPair)
{
    struct Case
    {
        const char* name;
        bool mainLine;
        bool reservedClass;
        const char* origin;
        const char* destination;
        qint32 price;      // -1: refused
        const char* named; // a text the refusal must hold
    };
    const Case cases[] = {
        {"main line A001→A010, class 1", true, true, "A001", "A010", 196, ""},
        {"branch line A017→B002, class 2", false, false, "A017", "B002", 95, ""},
        {"branch line from a main-line station", false, false, "A001", "B002", -1,
         "[A001 嵐谷]不是雲峰線的車站"},
        {"main line to a branch station", true, false, "A017", "B001", -1, "[B001 曉霞]不是主線的車站"},
        {"branch line, the fare row is missing", false, false, "B002", "B001", -1, "沒有雲峰線青溪號的票價"},
    };
    TestEnv env;
    // The row is stored as B001 to B002 and the case asks for B002 to B001. Deleting one row takes
    // the fare from both directions, which leaves two valid branch stations without a price.
    env.db().execute(
        QStringLiteral(R"(DELETE FROM "B_車票售價表" WHERE "起站代碼" = 'B001' AND "迄站代碼" = 'B002')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormInput f;
        f.mainLine = c.mainLine;
        f.reservedClass = c.reservedClass;
        f.date = kDay.toString(QStringLiteral("yyyy/MM/dd"));
        f.trainNumber = QStringLiteral("211");
        f.origin = QString::fromLatin1(c.origin);
        f.destination = QString::fromLatin1(c.destination);
        f.carriageNumber = QStringLiteral("1");
        f.seatNumber = QStringLiteral("1");
        TicketRecord t;
        const auto r = ticketform::funCheckTicket(env.ctx(), f, t);
        EXPECT_EQ(r.passed, c.price >= 0);
        if (c.price >= 0) {
            EXPECT_EQ(r.price, c.price);
            continue;
        }
        EXPECT_EQ(r.focus, Field::Destination);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("查無票價")));
        EXPECT_TRUE(r.message.contains(QString::fromLatin1(c.origin)) &&
                    r.message.contains(QString::fromLatin1(c.destination)))
            << "the pair is named";
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.named)));
    }
}

// Numbers are given when a ticket is added, before anything of the list is stored. The highest
// stored ticket is A0000041, so the rows become 42, 43 and 44 by their position; the transaction
// number is taken with the first ticket and stays X0000008 for the others.
TEST(PurchaseList, NumbersTicketsAfterTheStoredOnesAndTakesOneTransactionNumber)
{
    TestEnv env;
    StoredSale stored = bareSale(QStringLiteral("A0000041"));
    stored.transaction = QStringLiteral("X0000007");
    stored.rideDate = QStringLiteral("2026-12-01");
    stored.line = 1;
    stored.train = 5;
    stored.carriageClass = 2;
    storeSale(env.db(), stored);
    PurchaseList list;
    list.AddTicketRecord(env.ctx(), reserved(5, 1, 1));
    EXPECT_EQ(list.strTransactionID(), QStringLiteral("X0000008"));
    list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A003")));
    list.AddTicketRecord(env.ctx(), reserved(5, 1, 2));
    EXPECT_EQ(list.strTransactionID(), QStringLiteral("X0000008"));
    ASSERT_EQ(list.intTicketCount(), 3);
    EXPECT_EQ(list.rows()[0].ticketID, QStringLiteral("A0000042"));
    EXPECT_EQ(list.rows()[1].ticketID, QStringLiteral("A0000043"));
    EXPECT_EQ(list.rows()[2].ticketID, QStringLiteral("A0000044"));
    EXPECT_EQ(list.funGetTotalPrice(), 196 + 45 + 196);

    const QStringList cells = PurchaseList::cells(env.ctx(), list.rows()[1]);
    ASSERT_EQ(cells.size(), 18);
    EXPECT_EQ(cells[1], QStringLiteral("2026/12/20"));
    EXPECT_EQ(cells[4], QStringLiteral("嵐谷"));
    EXPECT_EQ(cells[6], QStringLiteral("青溪號"));
    // Carriage and seat of an unreserved ticket are shown blank, not as the 0 that is stored for
    // them.
    EXPECT_TRUE(cells[7].isEmpty());
    EXPECT_TRUE(cells[8].isEmpty());
    EXPECT_EQ(cells[13], QStringLiteral("A001"));
    EXPECT_EQ(cells[15], QStringLiteral("2"));
}

// The arguments are line, day, train, origin, destination, class, carriage and seat. The stations
// do not count: a seat is taken for the whole ride, so A004 to A009 clashes with the listed A001
// to A010. Each check after that changes one of the other values and must find no clash.
TEST(PurchaseList, DuplicateSeatsAreReservedSeatsOfTheSameTrainAndDay)
{
    TestEnv env;
    PurchaseList list;
    EXPECT_FALSE(list.IsDuplicateSeat(1, kDay, 5, QString(), QString(), 1, 3, 5)) << "empty list";
    list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A003")));
    list.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    EXPECT_TRUE(list.IsDuplicateSeat(1, kDay, 5, QStringLiteral("A004"), QStringLiteral("A009"), 1, 3, 5))
        << "other stations";
    EXPECT_FALSE(list.IsDuplicateSeat(1, kDay, 5, QString(), QString(), 2, 3, 5)) << "class 2";
    EXPECT_FALSE(list.IsDuplicateSeat(2, kDay, 5, QString(), QString(), 1, 3, 5)) << "branch line";
    EXPECT_FALSE(list.IsDuplicateSeat(1, kDay.addDays(1), 5, QString(), QString(), 1, 3, 5));
    EXPECT_FALSE(list.IsDuplicateSeat(1, kDay, 211, QString(), QString(), 1, 3, 5));
    EXPECT_FALSE(list.IsDuplicateSeat(1, kDay, 5, QString(), QString(), 1, 3, 6));
}

// The change is text for display: 500 less 380 gives 120, and 300 less 380 gives -80 when the
// money is short. Spaces around the amount are dropped, but a sign, a fraction or other text gives
// an empty string.
TEST(Change, ReceivedMinusDue)
{
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("500"), 380), QStringLiteral("120"));
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral(" 300 "), 380), QStringLiteral("-80"));
    // Only a whole amount is money received.
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("-5"), 0), QString());
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("-1.5"), 1240), QString());
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("12.5"), 2), QString());
    EXPECT_EQ(checkout::subRefreshChange(QString(), 380), QString());
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("--"), 380), QString());
    EXPECT_EQ(checkout::subRefreshChange(QStringLiteral("abc"), 380), QString());
}

// Refunded sales are counted too, so the figure shows whether any row was written.
const QString kCount = QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")");

// The ticket is listed while the settings are in order, and they are spoilt afterwards. The save
// therefore has to look up station and prefix again; the numbers the list already shows do not let
// it through.
TEST(Checkout, NothingIsStoredWithoutItsNumbers)
{
    struct Case
    {
        const char* name;
        QString office;
        bool prefixless;
    };
    const Case cases[] = {{"no local station", QString(), false},
                          {"a station without a ticket prefix", QStringLiteral("A001"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        PurchaseList list;
        list.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
        // The setting changed under an open list (the list's numbers are provisional).
        env.ctx().sLocalStationID = c.office;
        if (c.prefixless) {
            env.db().execute(
                QStringLiteral(R"(UPDATE "B_車站代碼表" SET "車票編碼" = NULL WHERE "車站代碼" = 'A001')"));
        }
        env.ui().expectMessage();
        EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), list));
        EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("【系統設定】")));
        EXPECT_EQ(env.db().scalar(kCount).toInt(), 0);
    }
}

TEST(Checkout, StoresEveryTicketOfTheTransaction)
{
    TestEnv env;
    // With the clock fixed, the stored time of sale can be compared to the second.
    env.clock().setNow(QDateTime(QDate(2026, 12, 18), QTime(10, 15, 30)));
    PurchaseList list;
    list.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("B002"), QStringLiteral("A017"), 2));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), list));
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_FALSE(env.ctx().shared.bolConnOpen);
    // Ordered by ticket number, which is the order of the list: first the reserved main-line
    // ticket, then the branch one, whose train, carriage and seat are stored as 0.
    Query q(
        env.db(),
        QStringLiteral(
            R"(SELECT "車票編號", "購票日期", "乘車日期", "車線", "車次", "車種", "車廂編號", "座位編號", "交易編號", "退票", "退票日期" FROM "O_售票紀錄" ORDER BY "車票編號")"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("A0000001"));
    EXPECT_EQ(q.value(1), QVariant(QDateTime(QDate(2026, 12, 18), QTime(10, 15, 30))));
    EXPECT_EQ(q.value(2), QVariant(QDate(2026, 12, 20)));
    EXPECT_EQ(q.value(6).toInt(), 3);
    EXPECT_EQ(q.value(7).toInt(), 5);
    EXPECT_EQ(q.value(8).toString(), QStringLiteral("X0000001"));
    EXPECT_EQ(q.value(9).toInt(), 0);
    EXPECT_FALSE(q.value(10).isValid());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(3).toInt(), 2);
    EXPECT_EQ(q.value(4).toInt(), 0);
    EXPECT_EQ(q.value(5).toInt(), 2);
    EXPECT_EQ(q.value(6).toInt(), 0);
    EXPECT_EQ(q.value(7).toInt(), 0);
    EXPECT_FALSE(q.next());
    PurchaseList empty;
    EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), empty)) << "an empty list saves nothing";
}

TEST(Checkout, ASeatTakenByAnotherTransactionStoresNothingOfThisOne)
{
    TestEnv env;
    PurchaseList first;
    first.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), first));

    // Composed before the first was saved: it wants the same seat and another one.
    PurchaseList second;
    // The free seat is listed ahead of the taken one, so a ticket that could be stored comes
    // before the refusal. The count staying at 1 shows that it was not kept.
    second.AddTicketRecord(env.ctx(), reserved(5, 2, 1));
    second.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    second.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A002")));
    env.ui().expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), second));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 1);
    const auto& p = env.ui().lastPrompt();
    EXPECT_EQ(p.title, QStringLiteral("購票交易儲存"));
    EXPECT_EQ(p.icon, MsgIcon::Critical);
    // The message names the sale that holds the seat, A0000001, and the refused ticket. The second
    // list was numbered from A0000002 and the taken seat is in its second row, hence A0000003.
    EXPECT_EQ(p.text, checkout::DoubleSaleMessage(QStringLiteral("A0000001"), QStringLiteral("A0000003"),
                                                  QStringLiteral("2026/12/20"), QStringLiteral("5"),
                                                  QStringLiteral("3"), QStringLiteral("5")));
    // The refusal has to end its transaction, or the refund and the next save would run inside it.
    EXPECT_EQ(env.db().transactionDepth(), 0);

    // Once the first sale is refunded the seat sells again.
    env.db().execute(QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1)"));
    PurchaseList third;
    third.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    EXPECT_TRUE(checkout::funSaveTransaction(env.ctx(), third));
}

// The day totals the database keeps are written in the sale's own transaction: a refused sale's rows
// were counted there before the refusal, and the roll-back takes the counts back with the rows.
TEST(Checkout, ARefusedSaleLeavesTheKeptDayTotalsAsTheyWere)
{
    TestEnv env;
    // Gives one line of text for each day with sales, in date order, so that before and after can
    // be compared whole: the amounts and refund columns as well as the counts.
    const auto kept = [&env] {
        QStringList rows;
        Query q(env.db(),
                QStringLiteral(R"(SELECT "發售日期", "已發售張數", "發售金額", "已退票張數", "退票手續費"
                                            FROM "O_每日售票統計" WHERE "已發售張數" <> 0 ORDER BY "發售日期")"));
        while (q.next()) {
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString()}
                        .join(QLatin1Char('|'));
        }
        return rows;
    };
    PurchaseList first;
    first.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), first));
    const QStringList before = kept();
    ASSERT_EQ(before.size(), 1);
    // The sale is booked under the day of the environment's clock with a count of one; the amount
    // is left to the comparison at the end.
    EXPECT_TRUE(before.first().startsWith(
        QStringLiteral("%1|1|").arg(env.clock().now().date().toString(Qt::ISODate))))
        << before.first().toStdString();

    PurchaseList second;
    second.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A002")));
    second.AddTicketRecord(env.ctx(), reserved(5, 2, 1));
    second.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
    env.ui().expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), second));
    EXPECT_EQ(kept(), before);
}

// Another window of the station stored numbers this list had shown: the save takes the next free
// ones inside its transaction, stores and hands back exactly those.
TEST(Checkout, NumbersAnotherWindowStoredMeanwhileAreTakenAgain)
{
    TestEnv env;
    PurchaseList list;
    list.AddTicketRecord(env.ctx(), reserved(5, 1, 1));
    list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A002")));
    ASSERT_EQ(list.rows().at(1).ticketID, QStringLiteral("A0000002"));
    // A second context on the same database plays the other window. Its list also starts at
    // A0000001, as the first list has stored nothing yet, and it is saved first.
    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    PurchaseList theirs;
    theirs.AddTicketRecord(*other, reserved(6, 2, 2));
    theirs.AddTicketRecord(*other, reserved(6, 2, 3));
    ASSERT_TRUE(checkout::funSaveTransaction(*other, theirs));

    ASSERT_TRUE(checkout::funSaveTransaction(env.ctx(), list));
    EXPECT_TRUE(env.ui().prompts().empty());
    // The save writes the new numbers back into the list: tickets 1 and 2 became 3 and 4, and
    // X0000001 became X0000002. Code that uses the numbers after a save must read the rows again.
    EXPECT_EQ(list.rows().at(0).ticketID, QStringLiteral("A0000003"));
    EXPECT_EQ(list.rows().at(1).ticketID, QStringLiteral("A0000004"));
    EXPECT_EQ(list.strTransactionID(), QStringLiteral("X0000002"));
    Query q(env.db(),
            QStringLiteral(R"(SELECT "車票編號", "交易編號", "車次" FROM "O_售票紀錄" ORDER BY "車票編號")"));
    QStringList stored;
    while (q.next()) {
        // The train tells whose row it is: 6 belongs to the other window, 5 to this list.
        stored << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString() + QLatin1Char('/') +
                      q.value(2).toString();
    }
    EXPECT_EQ(stored,
              (QStringList{QStringLiteral("A0000001/X0000001/6"), QStringLiteral("A0000002/X0000001/6"),
                           QStringLiteral("A0000003/X0000002/5"), QStringLiteral("A0000004/X0000002/5")}));
}

// The station lost its ticket prefix after the tickets were listed: nothing is stored without numbers,
// and the clerk is sent to the settings.
TEST(Checkout, NoSaleIsStoredWhileTheStationHasNoTicketPrefix)
{
    TestEnv env;
    PurchaseList list;
    list.AddTicketRecord(env.ctx(), reserved(5, 1, 1));
    // The list already shows a number when the prefix goes, so the refusal has to come from the
    // save itself.
    env.db().execute(
        QStringLiteral(R"(UPDATE "B_車站代碼表" SET "車票編碼" = '' WHERE "車站代碼" = 'A001')"));
    env.ui().expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), list));
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("【系統設定】")));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 0);
}

TEST(Checkout, AnyOtherFailureWhileWritingStoresNothing)
{
    TestEnv env;
    PurchaseList list;
    list.AddTicketRecord(env.ctx(), reserved(5, 1, 1));
    // The reserved ticket can be written and the class 2 ticket after it breaks the rule, so the
    // failure comes with one row already in the table. The count of 0 shows that this row was
    // rolled back.
    list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A002")));
    // A rule of the database refuses the second row after the first was written.
    refuseWrites(env.db(), QStringLiteral("INSERT"), QStringLiteral("O_售票紀錄"),
                 QStringLiteral(R"(NEW."車種" = 2)"), QStringLiteral("no unreserved today"));
    env.ui().expectMessage();
    EXPECT_FALSE(checkout::funSaveTransaction(env.ctx(), list));
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存失敗！本次交易的車票都沒有儲存")));
    EXPECT_EQ(env.db().scalar(kCount).toInt(), 0);
    EXPECT_EQ(list.rows().at(0).ticketID, QStringLiteral("A0000001")) << "an unsaved list keeps its numbers";
}

// A disk that refuses the save: the clerk reads what went wrong and its number, nothing is stored,
// and once the disk is back the same list saves, with no report about the earlier failure.
TEST(Checkout, AFailedWriteIsToldAndTheNextPayUpWorks)
{
    struct Case
    {
        const char* name;
        faultyfiles::Fault fault;
        const char* told;
    };
    const Case cases[] = {
        {"unwritable file", faultyfiles::Fault::WriteError, "資料庫檔案無法讀寫"},
        {"full disk", faultyfiles::Fault::DiskFull, "磁碟空間已滿"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        PurchaseList list;
        list.AddTicketRecord(env.ctx(), reserved(5, 3, 5));
        list.AddTicketRecord(env.ctx(), unreserved(QStringLiteral("A001"), QStringLiteral("A002")));
        // Armed after the list is filled, so that the fault meets the save and not the lookups
        // that number the tickets.
        faultyfiles::arm(env.folder(), c.fault);
        env.ui().expectMessage();
        // Starts as true, so that an exception, which would skip the assignment, cannot pass for a
        // refused save.
        bool saved = true;
        EXPECT_NO_THROW(saved = checkout::funSaveTransaction(env.ctx(), list));
        // The fault is lifted before the checks, because they read the same database.
        faultyfiles::heal();
        EXPECT_FALSE(saved);
        const QString told = env.ui().lastPrompt().text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("儲存失敗！本次交易的車票都沒有儲存")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("錯誤編號："))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("savepoint"))) << told.toStdString();
        EXPECT_EQ(env.db().scalar(kCount).toInt(), 0);
        // The context and the database each count open transactions. Both must be back at 0, or
        // the next save would be nested in the failed one.
        EXPECT_EQ(env.ctx().shared.intTransLevel, 0);
        EXPECT_EQ(env.db().transactionDepth(), 0);

        // Drops the failure message, so that the last check sees prompts of the second attempt
        // alone.
        env.ui().clear();
        EXPECT_EQ(modDB::GetStatementValue(env.ctx(), kCount), QStringLiteral("0"));
        EXPECT_TRUE(checkout::funSaveTransaction(env.ctx(), list));
        EXPECT_EQ(env.db().scalar(kCount).toInt(), 2);
        EXPECT_TRUE(env.ui().prompts().empty());
    }
}

TEST(FreeSeats, ProposesFreeSeatsLessThoseOfTheList)
{
    TestEnv env;
    const QDate day = env.clock().today().addDays(3);
    auto rows = ticketform::FreeSeats(env.ctx(), day, QStringLiteral("211"), {});
    // Train 211 has five carriages of 23 seats, which makes 115 rows, each holding date, train,
    // carriage and seat as text.
    ASSERT_EQ(rows.size(), 5 * 23);
    EXPECT_EQ(rows.first(), (QStringList{day.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("211"),
                                         QStringLiteral("1"), QStringLiteral("1")}));
    // Seats passed in are left out as if they were sold. The first belongs to train 211 and takes
    // a row away; the second is on train 5 and must not, so 114 rows remain and start with seat 2
    // of carriage 1.
    rows = ticketform::FreeSeats(env.ctx(), day, QStringLiteral("211"), {{day, 211, 1, 1}, {day, 5, 1, 2}});
    ASSERT_EQ(rows.size(), 5 * 23 - 1);
    EXPECT_EQ(rows.first().at(3), QStringLiteral("2"));
    // With neither date nor train the search is open, and the row limit is what bounds the result.
    EXPECT_LE(ticketform::FreeSeats(env.ctx(), QDate(), QString(), {}).size(), ticketform::FreeSeatRowLimit);
}

TEST(FreeSeats, FollowTheProgramsClockOnAnyDay)
{
    TestEnv env;
    struct Case
    {
        const char* name;
        QDate today;
    };
    const Case cases[] = {
        {"a leap day years before the machine's", QDate(2008, 2, 29)},
        {"years after it", QDate(2031, 1, 1)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.clock().setNow(QDateTime(c.today, QTime(9, 0)));
        // Both cases share one database, so each sale needs its own number. The pattern leaves
        // room for one digit, enough for nine cases.
        StoredSale sale = bareSale(QStringLiteral("A000000%1").arg(++n));
        sale.rideDate = c.today;
        sale.line = 1;
        sale.train = 5;
        sale.carriageClass = 1;
        sale.carriage = 1;
        sale.seat = 1;
        storeSale(env.db(), sale);
        const QString day = c.today.toString(QStringLiteral("yyyy/MM/dd"));
        const QList<QStringList> ofTrain = ticketform::FreeSeats(env.ctx(), c.today, QStringLiteral("5"), {});
        // Train 5 has six carriages of 23 seats: 138 less the one sold is 137.
        ASSERT_EQ(ofTrain.size(), 6 * 23 - 1) << "every seat but the one sold that day";
        EXPECT_EQ(ofTrain.first(),
                  (QStringList{day, QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("2")}));
        // Without a date the search starts at the clock's today.
        const QList<QStringList> any = ticketform::FreeSeats(env.ctx(), QDate(), QString(), {});
        ASSERT_EQ(any.size(), ticketform::FreeSeatRowLimit);
        EXPECT_EQ(any.first(),
                  (QStringList{day, QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("2")}));
        // Rows run in date order from today, and the limit is reached on the third day after it.
        // Changing the limit or the trains that TestEnv holds can move this day.
        EXPECT_EQ(any.last().at(0), c.today.addDays(3).toString(QStringLiteral("yyyy/MM/dd")));
    }
}

} // namespace
