#pragma once

#include <QString>

#include <optional>

class AppContext;
class QWidget;

// Marking a sold ticket refunded, keeping the refund fee.
namespace aftersale {

enum class RefundOutcome {
    // Refused: no ticket number given (the window puts the focus back on the number).
    NoTicketNumber,
    // Refused: no unrefunded sale has that number, or another window refunded it meanwhile.
    NoSuchTicket,
    // Refused: the fee is empty, not a whole, non-negative amount, or above the ticket's fare (focus
    // back on the fee).
    BadFee,
    // The clerk answered No.
    Declined,
    // The update failed; the error report has been shown.
    Failed,
    Refunded,
};

// The fee as an amount: a whole number from 0 up; nothing when the text is not one.
std::optional<qint32> RefundFee(const QString& feeText);

// The refusal of a fee above the fare, naming the fare.
QString FeeAboveFareText(qint32 fee, qint32 fare);

// The question before a refund: the confirmation, then the fare, the fee and the amount handed back.
QString QuestionText(const QString& ticketId, qint32 fare, qint32 fee);

// Asks, refuses or refunds, with every message of the refund titled "退票作業". The update only takes
// a row that is still unrefunded, so a ticket refunded elsewhere in between keeps its first refund.
// The boxes are shown over `window`.
RefundOutcome CancelTicket(AppContext& ctx, const QString& ticketId, const QString& feeText,
                           QWidget* window = nullptr);

} // namespace aftersale
