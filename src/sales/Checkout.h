#pragma once

#include <QString>

class AppContext;
class QrlError;
class PurchaseList;

// Checkout: the change for the amount received and the save of the whole transaction.
namespace checkout {

// The received amount minus the amount due, as text; empty when the received text is not a whole
// amount (digits only).
QString subRefreshChange(const QString& actualReceive, qint32 totalPrice);

// Whether the amount received is a number and at least the amount due.
bool CoversTotal(const QString& actualReceive, qint32 totalPrice);

// Writes every ticket of the list as one sale row inside one transaction of the shared connection.
// A reserved seat another sale holds, or any other failure while writing, rolls everything back and is
// told in a critical box titled "購票交易儲存". True when the transaction was committed.
// The numbers are taken again inside that transaction under the writer's lock: the list's are
// provisional, and after the save the list holds the numbers the tickets were stored (and print) with.
bool funSaveTransaction(AppContext& ctx, PurchaseList& list);

// The message for a save that failed for another reason: what happened in the clerk's words and its number.
QString SaveFailureMessage(const QrlError& error);

// The message for a save the server kept but whose standby did not confirm it: not told as stored,
// nor printed, since a server lost now would take it along; names the first ticket for the reprint.
QString UnconfirmedMessage(const QrlError& error, const PurchaseList& list);

// The message for a seat sold twice.
QString DoubleSaleMessage(const QString& firstTicket, const QString& lastTicket, const QString& travelDate,
                          const QString& train, const QString& carriage, const QString& seat);

} // namespace checkout
