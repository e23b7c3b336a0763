#include "aftersale/Refund.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "data/AppContext.h"
#include "data/Schema.h"
#include "data/modDB.h"

#include <cmath>
#include <limits>

namespace aftersale {

namespace {

const QString kTitle = QStringLiteral("退票作業");

void warn(AppContext& ctx, const QString& text, QWidget* window)
{
    ctx.ui().message(text, kTitle, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, window);
}

void refuseUnknown(AppContext& ctx, const QString& ticketId, QWidget* window)
{
    warn(ctx,
         QStringLiteral("退票錯誤\r\n\r\n您欲退票的車票代碼[ ") + ticketId +
             QStringLiteral(" ]，無此車票代碼或者已被退票"),
         window);
}

// The fare of the unrefunded sale of that number; nothing when there is none.
std::optional<qint32> liveFare(AppContext& ctx, const QString& ticketId)
{
    const QString fare = modDB::GetStatementValue(
        ctx,
        QStringLiteral(R"(SELECT COALESCE("票價", 0) FROM "O_售票紀錄" WHERE "車票編號" = ? AND "退票" = 0)"),
        {ticketId});
    if (fare.isEmpty()) {
        return std::nullopt;
    }
    return modDB::FieldToLong(fare);
}

const QString kRefund =
    QStringLiteral(R"(UPDATE "O_售票紀錄" SET "退票" = -1, "退票日期" = ?, "退票金額" = ?)"
                   R"( WHERE "車票編號" = ? AND "退票" = 0 AND COALESCE("票價", 0) >= ?)");

// Refunds the live sale and moves it from the sold figures of its day's kept totals to the refunded
// ones, in one transaction. The sales refunded (0 when it was not live), or -1 when the refund failed
// and was told through the error report.
int refundSale(AppContext& ctx, const QString& ticketId, qint32 fee)
{
    int changed = -1;
    ErrorTrap trap(ctx.ui(), [&] {
        return QStringLiteral("例外程序：\tRefund.CancelTicket\r\nStatement  :\t") + kRefund;
    });
    const bool done = trap.run([&] {
        changed = -1;
        Database& db = ctx.db();
        Transaction t(db);
        const int refunded = db.execute(kRefund, {ctx.clock().now(), fee, ticketId, fee});
        if (refunded > 0) {
            Query sale(db,
                       QStringLiteral(R"(SELECT "購票日期", "票價" FROM "O_售票紀錄" WHERE "車票編號" = ?)"),
                       {ticketId});
            // A sale without a moment of sale counts on no day.
            if (sale.next() && sale.value(0).toDateTime().isValid()) {
                const qint64 price = sale.value(1).toLongLong();
                db.executeBatch(schema::AddToSalesDay(db, sale.value(0).toDateTime().date(),
                                                      ctx.sLocalStationID,
                                                      schema::DayFigures{-1, -price, 1, fee}));
            }
        }
        t.commit();
        changed = refunded;
    });
    return done && !trap.lastIgnored() ? changed : -1;
}

} // namespace

std::optional<qint32> RefundFee(const QString& feeText)
{
    const QString text = feeText.trimmed();
    if (!modDB::IsNumeric(text)) {
        return std::nullopt;
    }
    const double fee = text.toDouble();
    // A fee is whole currency units and is kept by the office: a negative or fractional one is a typing
    // error.
    if (fee < 0 || fee != std::floor(fee) || fee > double(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    return qint32(fee);
}

QString FeeAboveFareText(qint32 fee, qint32 fare)
{
    return QStringLiteral(
               "退票錯誤！\r\n\r\n退票手續費 %1 元超過車票的票價 %2 元\r\n退票手續費應在 0 到 %2 元之間")
        .arg(fee)
        .arg(fare);
}

QString QuestionText(const QString& ticketId, qint32 fare, qint32 fee)
{
    return QStringLiteral("確定退票？\r\n\r\n確定作廢〔車票編號：") + ticketId +
           QStringLiteral("〕？\r\n\r\n票價：%1 元\r\n退票手續費：%2 元\r\n應退還金額：%3 元")
               .arg(fare)
               .arg(fee)
               .arg(fare - fee);
}

RefundOutcome CancelTicket(AppContext& ctx, const QString& ticketIdText, const QString& feeText,
                           QWidget* window)
{
    const QString ticketId = ticketIdText.trimmed();
    if (ticketId.isEmpty()) {
        warn(ctx, QStringLiteral("退票錯誤！\r\n\r\n尚未輸入車票編號"), window);
        return RefundOutcome::NoTicketNumber;
    }
    const std::optional<qint32> fare = liveFare(ctx, ticketId);
    if (!fare) {
        refuseUnknown(ctx, ticketId, window);
        return RefundOutcome::NoSuchTicket;
    }
    const std::optional<qint32> fee = RefundFee(feeText);
    if (!fee) {
        warn(ctx, QStringLiteral("退票錯誤！\r\n\r\n尚未輸入退票金額，或者您輸入的退票金額不正確"), window);
        return RefundOutcome::BadFee;
    }
    // The office keeps the fee out of the fare it hands back: it never pays out more than was paid.
    if (*fee > *fare) {
        warn(ctx, FeeAboveFareText(*fee, *fare), window);
        return RefundOutcome::BadFee;
    }
    const MsgResult answer = ctx.ui().message(QuestionText(ticketId, *fare, *fee), kTitle, MsgIcon::Question,
                                              MsgButtons::YesNo, MsgResult::No, window);
    if (answer != MsgResult::Yes) {
        return RefundOutcome::Declined;
    }
    // The fare is checked again in the update, so a fee above it never reaches the row.
    const int changed = refundSale(ctx, ticketId, *fee);
    if (changed < 0) {
        return RefundOutcome::Failed;
    }
    if (changed == 0) {
        // Either the ticket was refunded elsewhere since the check, or a failure of the update was
        // ignored in the error report; only the first deserves the refusal.
        if (liveFare(ctx, ticketId)) {
            return RefundOutcome::Failed;
        }
        refuseUnknown(ctx, ticketId, window);
        return RefundOutcome::NoSuchTicket;
    }
    ctx.ui().message(QStringLiteral("〔車票代碼：") + ticketId + QStringLiteral("〕已退票成功"), kTitle,
                     MsgIcon::Information, MsgButtons::Ok, std::nullopt, window);
    return RefundOutcome::Refunded;
}

} // namespace aftersale
