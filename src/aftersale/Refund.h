#pragma once

#include <QString>

#include <optional>

class AppContext;

// Marking a sold ticket refunded, keeping the refund fee.
namespace aftersale {

enum class RefundOutcome {
    // Refused: no ticket number given (the window puts the focus back on the number).
    NoTicketNumber,
    // Refused: no unrefunded sale has that number, or another window refunded it meanwhile.
    NoSuchTicket,
    // Refused: the fee is empty or not a whole, non-negative amount (focus back on the fee).
    BadFee,
    // The clerk answered No.
    Declined,
    // The update failed; the error report has been shown.
    Failed,
    Refunded,
};

// The fee as an amount: a whole number from 0 up; nothing when the text is not one.
std::optional<qint32> RefundFee(const QString& feeText);

// Asks, refuses or refunds, with every message of the refund titled "退票作業". The update only takes
// a row that is still unrefunded, so a ticket refunded elsewhere in between keeps its first refund.
RefundOutcome CancelTicket(AppContext& ctx, const QString& ticketId, const QString& feeText);

} // namespace aftersale
