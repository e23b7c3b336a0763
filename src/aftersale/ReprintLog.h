#pragma once

#include <QDate>
#include <QList>
#include <QString>

class AppContext;
class Database;

// The log of reprinted tickets: every reprint is a row with its moment, workstation and reason, and the
// ticket view counts them so that a format can mark a reprinted ticket.
namespace reprintlog {

struct Entry
{
    QString ticket;
    QString moment; // yyyy/MM/dd HH:mm:ss
    QString workstation;
    QString reason;
};

// The refusal shown when the database was made by an earlier version without the log.
QString MissingTableText();

// The database holds the log table.
bool Available(Database& db);

// The name this machine records as the workstation.
QString Workstation();

// The reprints of one ticket, and of one day, oldest first. Throws QrlError.
QList<Entry> ForTicket(Database& db, const QString& ticket);
QList<Entry> ForDay(Database& db, const QDate& day);

// Adds one row to the log, inside the caller's transaction when there is one. Throws QrlError.
void Record(AppContext& ctx, const QString& ticket, const QString& reason);

// Whether a sale row holds the ticket number (refunded or not). Throws QrlError.
bool IsSoldTicket(Database& db, const QString& ticket);
// The refusal of a number no sale holds: nothing is printed for it.
QString UnknownTicketText(const QString& ticket);

// What the clerk is told after a reprint: the ticket and where it went (a printer, or a PDF file).
QString ReprintedText(const QString& ticket, const QString& destination);

enum class Outcome {
    // Refused before printing: no log table, no sale of that number, or no reason given.
    Refused,
    // The print run failed or was left; no log row stays.
    NotPrinted,
    Printed,
};

// Records the reprint and prints the ticket with the format `labelID` in one transaction: the ticket
// already carries its new count when it is drawn, and a run that does not finish leaves no row.
// Refusals are shown through the context's interaction under `title`.
Outcome Reprint(AppContext& ctx, const QString& ticket, const QString& reason, const QString& labelID,
                const QString& title);

} // namespace reprintlog
