#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The scannable code of a sold ticket: its number, "-" and a check code of eight characters, an HMAC
// (SHA-256) of the number, travel date, train, carriage, seat and price under the installation's secret.
// A made-up number, or a real number with another ticket's check code, is told apart from a sold ticket.
namespace ticketcode {

// The check code of a ticket's facts under a secret.
QString CheckCode(const QByteArray& secret, const QString& ticket, const QString& travelDate, int train,
                  int carriage, int seat, qint64 price);

// The code printed for a ticket number: number and check code when a sale has that number, the
// number alone otherwise. Throws QrlError.
QString CodeFor(Database& db, const QByteArray& secret, const QString& ticket);

struct Scanned
{
    QString ticket;
    QString check;
};

// The parts of a scanned text, nothing when it is not a ticket code (a plain ticket number is not).
std::optional<Scanned> Parse(const QString& text);

enum class Verdict {
    NotACode,
    // No sale has the number.
    Unknown,
    // A sale has the number, but the check code is not its own.
    Forged,
    Refunded,
    Live,
};

struct Verification
{
    Verdict verdict = Verdict::NotACode;
    QString ticket;
};

// What a scanned text is, its check code taken under any of the secrets (the installation's own and
// those it replaced). Throws QrlError.
Verification Verify(Database& db, const QList<QByteArray>& secrets, const QString& text);
Verification Verify(Database& db, const QByteArray& secret, const QString& text);

// The clerk's message for a code that is not accepted (unknown or forged); empty for the others.
QString RefusalText(const Verification& v);

// The refusal shown when the installation has no secret to sign or check codes with.
QString MissingSecretText();

} // namespace ticketcode
