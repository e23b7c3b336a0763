/*
 * Checks refunding a ticket through aftersale::CancelTicket, and the reading of the fee text
 * through RefundFee. A test stores sales, queues the clerk's answers in the order the prompts will
 * come, calls CancelTicket, and then compares the outcome, the prompts and the row read back by
 * rowOf. The row matters as much as the outcome: a refusal must leave it unrefunded, or leave an
 * earlier refund as it was. Time comes from the environment's fixed clock, which lets a test
 * compare the stored refund moment exactly. One test changes the row from a second connection
 * while the question is open.
 */
#include "aftersale/Refund.h"
#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "core/QrlError.h"

#include <gtest/gtest.h>

using aftersale::RefundOutcome;

namespace {

// The refund columns of one sale. The flag is compared with zero rather than with 1, since a
// refund can be stored as -1, as the racing update further down does.
struct RowState
{
    qint64 refunded = 0;
    QVariant refundedAt;
    QVariant fee;
};

RowState rowOf(Database& db, const QString& ticket)
{
    Query q(db,
            QStringLiteral(R"(SELECT "退票", "退票日期", "退票金額" FROM "O_售票紀錄" WHERE "車票編號" = ?)"),
            {ticket});
    RowState s;
    // Without a matching row the defaults stay, which look like an unrefunded sale, so callers ask
    // for tickets they have stored.
    if (q.next()) {
        s.refunded = q.value(0).toLongLong();
        s.refundedAt = q.value(1);
        s.fee = q.value(2);
    }
    return s;
}

const QString kTitle = QStringLiteral("退票作業");

// Runs one table of inputs through CancelTicket: refusals before the question, the answer No, and
// completed refunds, with the fee limits 0 and the whole fare included.
TEST(RefundTest, RefusalsQuestionAndUpdate)
{
    struct Case
    {
        const char* name;
        QString ticket;
        QString fee;
        std::optional<MsgResult> answer; // the answer to the question, when it is asked
        // The expected result; it also decides whether a closing message is queued, since a
        // declined refund ends with the question.
        RefundOutcome outcome;
        QString lastText;
        MsgIcon lastIcon;
        // Without a value the row must stay unrefunded with a null fee; with one, the row must be
        // refunded at the clock's time with that fee.
        std::optional<int> storedFee;
        // Stands last so that most cases can leave it out. The cases with 48 put the fee at the
        // fare, which is accepted, and at 99, which is refused.
        int fare = 100;
    };
    const QString unknown =
        QStringLiteral("退票錯誤\r\n\r\n您欲退票的車票代碼[ %1 ]，無此車票代碼或者已被退票");
    const QString badFee = QStringLiteral("退票錯誤！\r\n\r\n尚未輸入退票金額，或者您輸入的退票金額不正確");
    const QString done = QStringLiteral("〔車票代碼：A0000001〕已退票成功");
    // The fee "3O" ends in the letter O, not a zero. The ticket number holding quotes must be
    // treated as plain text: it finds no sale, and the message repeats it unchanged. The padded "
    // A0000001 " and " 45 " must be accepted as if trimmed.
    const Case cases[] = {
        {"no ticket number", QString(), QStringLiteral("30"), std::nullopt, RefundOutcome::NoTicketNumber,
         QStringLiteral("退票錯誤！\r\n\r\n尚未輸入車票編號"), MsgIcon::Warning, std::nullopt},
        {"blank ticket number", QStringLiteral("  "), QStringLiteral("30"), std::nullopt,
         RefundOutcome::NoTicketNumber, QStringLiteral("退票錯誤！\r\n\r\n尚未輸入車票編號"),
         MsgIcon::Warning, std::nullopt},
        {"unknown ticket", QStringLiteral("A9999999"), QStringLiteral("30"), std::nullopt,
         RefundOutcome::NoSuchTicket, unknown.arg(QStringLiteral("A9999999")), MsgIcon::Warning,
         std::nullopt},
        {"ticket refunded before", QStringLiteral("A0000002"), QStringLiteral("30"), std::nullopt,
         RefundOutcome::NoSuchTicket, unknown.arg(QStringLiteral("A0000002")), MsgIcon::Warning,
         std::nullopt},
        {"quote in the number", QStringLiteral("A0000001' OR '1'='1"), QStringLiteral("30"), std::nullopt,
         RefundOutcome::NoSuchTicket, unknown.arg(QStringLiteral("A0000001' OR '1'='1")), MsgIcon::Warning,
         std::nullopt},
        {"empty fee", QStringLiteral("A0000001"), QString(), std::nullopt, RefundOutcome::BadFee, badFee,
         MsgIcon::Warning, std::nullopt},
        {"fee not a number", QStringLiteral("A0000001"), QStringLiteral("3O"), std::nullopt,
         RefundOutcome::BadFee, badFee, MsgIcon::Warning, std::nullopt},
        {"negative fee", QStringLiteral("A0000001"), QStringLiteral("-5"), std::nullopt,
         RefundOutcome::BadFee, badFee, MsgIcon::Warning, std::nullopt},
        {"fee in fractions", QStringLiteral("A0000001"), QStringLiteral("12.5"), std::nullopt,
         RefundOutcome::BadFee, badFee, MsgIcon::Warning, std::nullopt},
        {"answered No", QStringLiteral("A0000001"), QStringLiteral("30"), MsgResult::No,
         RefundOutcome::Declined,
         QStringLiteral("確定退票？\r\n\r\n確定作廢〔車票編號：A0000001〕？\r\n\r\n"
                        "票價：100 元\r\n退票手續費：30 元\r\n應退還金額：70 元"),
         MsgIcon::Question, std::nullopt},
        {"fee above the fare", QStringLiteral("A0000001"), QStringLiteral("99"), std::nullopt,
         RefundOutcome::BadFee,
         QStringLiteral(
             "退票錯誤！\r\n\r\n退票手續費 99 元超過車票的票價 48 元\r\n退票手續費應在 0 到 48 元之間"),
         MsgIcon::Warning, std::nullopt, 48},
        {"fee the whole fare", QStringLiteral("A0000001"), QStringLiteral("48"), MsgResult::Yes,
         RefundOutcome::Refunded, done, MsgIcon::Information, 48, 48},
        {"fee 30", QStringLiteral("A0000001"), QStringLiteral("30"), MsgResult::Yes, RefundOutcome::Refunded,
         done, MsgIcon::Information, 30},
        {"fee 0", QStringLiteral("A0000001"), QStringLiteral("0"), MsgResult::Yes, RefundOutcome::Refunded,
         done, MsgIcon::Information, 0},
        {"number and fee with spaces", QStringLiteral(" A0000001 "), QStringLiteral(" 45 "), MsgResult::Yes,
         RefundOutcome::Refunded, done, MsgIcon::Information, 45},
    };
    for (const Case& c : cases) {
        // A new environment per case keeps a refund made by one case from turning the next into a
        // refusal.
        TestEnv env;
        insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1, c.fare});
        insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2, 100, true});
        env.clock().setNow(QDateTime(QDate(2026, 12, 18), QTime(10, 11, 12)));
        if (c.answer) {
            // The question comes first and the closing message second, so the answers are queued
            // in that order. The case "fee 30" queues Yes, then Ok; "empty fee" queues just Ok;
            // "answered No" queues just No.
            env.ui().expectMessage(*c.answer);
        }
        if (c.outcome != RefundOutcome::Declined) {
            env.ui().expectMessage(MsgResult::Ok);
        }

        EXPECT_EQ(aftersale::CancelTicket(env.ctx(), c.ticket, c.fee), c.outcome) << c.name;

        // Must stop the test here, because the next lines read the last prompt.
        ASSERT_FALSE(env.ui().prompts().empty()) << c.name;
        const auto& last = env.ui().lastPrompt();
        EXPECT_EQ(last.text, c.lastText) << c.name;
        EXPECT_EQ(last.title, kTitle) << c.name;
        EXPECT_EQ(last.icon, c.lastIcon) << c.name;
        if (c.answer) {
            // When a question is asked it is the first prompt, and No must be its default button,
            // so that a stray Enter does not refund a ticket.
            const auto& question = env.ui().prompts().front();
            EXPECT_EQ(question.icon, MsgIcon::Question) << c.name;
            EXPECT_EQ(question.buttons, MsgButtons::YesNo) << c.name;
            EXPECT_EQ(question.defaultButton, std::optional<MsgResult>(MsgResult::No)) << c.name;
        }
        // An answer left over means that an expected prompt did not appear.
        EXPECT_EQ(env.ui().pending(), 0u) << c.name;

        const RowState row = rowOf(env.db(), QStringLiteral("A0000001"));
        if (c.storedFee) {
            EXPECT_NE(row.refunded, 0) << c.name;
            EXPECT_EQ(row.refundedAt, QVariant(QDateTime(QDate(2026, 12, 18), QTime(10, 11, 12)))) << c.name;
            EXPECT_EQ(row.fee.toInt(), *c.storedFee) << c.name;
        } else {
            EXPECT_EQ(row.refunded, 0) << c.name;
            EXPECT_TRUE(row.fee.isNull()) << c.name;
        }
    }
}

// A ticket already refunded is refused before any question, so one Ok is queued for the second
// call, and the first refund's time and fee must remain.
TEST(RefundTest, SecondRefundIsRefusedAndKeepsTheFirst)
{
    TestEnv env;
    insertSale(env.db(), {QStringLiteral("A0000001")});
    env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
    ASSERT_EQ(aftersale::CancelTicket(env.ctx(), QStringLiteral("A0000001"), QStringLiteral("30")),
              RefundOutcome::Refunded);
    const RowState first = rowOf(env.db(), QStringLiteral("A0000001"));

    // Ten minutes later and with a fee of 80 instead of 30, a second write would show in both
    // columns.
    env.clock().advanceSeconds(600);
    env.ui().expectMessage(MsgResult::Ok);
    EXPECT_EQ(aftersale::CancelTicket(env.ctx(), QStringLiteral("A0000001"), QStringLiteral("80")),
              RefundOutcome::NoSuchTicket);
    const RowState after = rowOf(env.db(), QStringLiteral("A0000001"));
    EXPECT_EQ(after.refundedAt, first.refundedAt);
    EXPECT_EQ(after.fee.toInt(), 30);
}

// Another office refunds the ticket while this clerk is still looking at the question.
class RacingInteraction : public ScriptedInteraction
{
  public:
    // Keeps a reference, so the database must outlive this object.
    explicit RacingInteraction(Database& other) : mOther(other) {}
    using ScriptedInteraction::message;
    // The update runs before the scripted Yes is returned, which places it after CancelTicket has
    // found the ticket refundable and before it can write its own refund. The using declaration
    // above keeps other overloads of message visible, which this override would otherwise hide.
    MsgResult message(const MessageRequest& request) override
    {
        if (request.icon == MsgIcon::Question) {
            mOther.execute(
                QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1, "退票日期" = '2026-12-18 08:59:00',
                "退票金額" = 20 WHERE "車票編號" = 'A0000001')"));
        }
        return ScriptedInteraction::message(request);
    }

  private:
    Database& mOther;
};

// The check made before the question is no longer true when the clerk answers Yes. CancelTicket
// must notice this when it writes, report the ticket as already refunded, and leave the other
// office's time and fee of 20 in place of its own 30.
TEST(RefundTest, RefundedElsewhereMeanwhileKeepsTheFirstRefund)
{
    TestEnv env;
    insertSale(env.db(), {QStringLiteral("A0000001")});
    auto ui = std::make_unique<RacingInteraction>(env.db());
    // Taken before the pointer is moved into the context, which then owns the object; the
    // reference is good for as long as ctx lives.
    RacingInteraction& script = *ui;
    AppContext ctx(std::make_unique<FixedClock>(), std::move(ui));
    // The same connection string gives this clerk a connection of their own to the database in
    // which env.db() plays the other office.
    ctx.sConnectionString = env.ctx().sConnectionString;
    ctx.dbMain = Database::open(ctx.sConnectionString);
    script.expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);

    EXPECT_EQ(aftersale::CancelTicket(ctx, QStringLiteral("A0000001"), QStringLiteral("30")),
              RefundOutcome::NoSuchTicket);
    EXPECT_EQ(script.lastPrompt().text,
              QStringLiteral("退票錯誤\r\n\r\n您欲退票的車票代碼[ A0000001 ]，無此車票代碼或者已被退票"));
    const RowState row = rowOf(env.db(), QStringLiteral("A0000001"));
    EXPECT_EQ(row.refundedAt, QVariant(QDateTime(QDate(2026, 12, 18), QTime(8, 59))));
    EXPECT_EQ(row.fee.toInt(), 20);
}

// Both tickets use the default train, date, carriage and seat, so they compete for one seat. The
// same insert fails before the refund and succeeds after it, which shows that the refund is what
// frees the seat.
TEST(RefundTest, ARefundedSeatCanBeSoldAgain)
{
    TestEnv env;
    insertSale(env.db(), {QStringLiteral("A0000001")});
    EXPECT_THROW(insertSale(env.db(), {QStringLiteral("A0000002")}), QrlError) << "the seat is taken";
    env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
    ASSERT_EQ(aftersale::CancelTicket(env.ctx(), QStringLiteral("A0000001"), QStringLiteral("30")),
              RefundOutcome::Refunded);
    EXPECT_NO_THROW(insertSale(env.db(), {QStringLiteral("A0000002")}));
}

// The fee is judged by its numeric value, not its spelling: "030" and "30.0" are 30 and "1e3" is
// 1000. A negative value, a fraction or a number beyond 32 bits such as 99999999999 gives no fee.
TEST(RefundTest, FeeTexts)
{
    const std::pair<const char*, std::optional<qint32>> cases[] = {
        {"30", 30},
        {"0", 0},
        {"030", 30},
        {"30.0", 30},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-1", std::nullopt},
        {"0.5", std::nullopt},
        {"99999999999", std::nullopt},
        {"1e3", 1000},
    };
    for (const auto& [text, fee] : cases) {
        EXPECT_EQ(aftersale::RefundFee(QString::fromLatin1(text)), fee) << text;
    }
}

} // namespace
