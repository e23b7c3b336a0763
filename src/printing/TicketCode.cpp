/*
 * Builds check codes from sale rows and judges scanned texts against them. CodeFor and Verify read
 * the sale with the same query and hand the row to checkOfRow, so printing and checking use the
 * same facts in the same order. Verify goes from parsing to the sale lookup, then to the check
 * code and last to the refund flag, and stops at the first step that fails.
 */
#include "printing/TicketCode.h"

#include "core/StoredDate.h"
#include "data/Database.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace ticketcode {

namespace {

// Base 32 without the letters that read like digits (I, L, O, U).
const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Eight characters of five bits use the 40 bits that CheckCode reads as five MAC bytes, and Parse
// expects eight characters too; the three change together.
constexpr int kCheckLength = 8;

// The column order matters: checkOfRow reads 0 to 4 by position and Verify reads the refund flag
// at 5.
const QString kSaleQuery = QStringLiteral(
    R"(SELECT "乘車日期", "車次", "車廂編號", "座位編號", "票價", "退票" FROM "O_售票紀錄" WHERE "車票編號" = ?)");

QString checkOfRow(const QByteArray& secret, const QString& ticket, const Query& q)
{
    // The travel date enters the code as its stored text, yyyy-MM-dd, the same from either engine.
    const QVariant day = q.value(0);
    const QString dayText =
        day.typeId() == QMetaType::QDate ? StoredDate::dayText(day.toDate()) : day.toString();
    return CheckCode(secret, ticket, dayText, q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                     q.value(4).toLongLong());
}

bool sameText(const QString& a, const QString& b)
{
    // Compared in full whatever the first difference, so the time taken tells nothing.
    if (a.size() != b.size()) {
        return false;
    }
    int diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    }
    return diff == 0;
}

} // namespace

QString CheckCode(const QByteArray& secret, const QString& ticket, const QString& travelDate, int train,
                  int carriage, int seat, qint64 price)
{
    // The separator keeps neighbours apart: train 1, carriage 23 and train 12, carriage 3 would
    // otherwise both read 123. Changing the order or form of a field makes codes already printed
    // fail.
    const QString facts = QStringList{ticket,
                                      travelDate,
                                      QString::number(train),
                                      QString::number(carriage),
                                      QString::number(seat),
                                      QString::number(price)}
                              .join(QLatin1Char('|'));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(facts.toUtf8(), secret, QCryptographicHash::Sha256);
    // Eight characters of five bits: the first forty bits of the MAC.
    quint64 bits = 0;
    for (int i = 0; i < 5; ++i) {
        // The cast to quint8 stops a negative char from filling the upper bits with ones.
        bits = (bits << 8) | quint8(mac.at(i));
    }
    QString out;
    for (int i = kCheckLength - 1; i >= 0; --i) {
        // The highest group comes first, from a shift of 35 down to 0, and the mask keeps the
        // index within the 32 letters.
        out += QLatin1Char(kAlphabet[(bits >> (5 * i)) & 31]);
    }
    return out;
}

QString CodeFor(Database& db, const QByteArray& secret, const QString& ticket)
{
    Query q(db, kSaleQuery, {ticket});
    if (!q.next()) {
        // The bare number has no hyphen, so Parse does not accept it as a ticket code.
        return ticket;
    }
    return ticket + QLatin1Char('-') + checkOfRow(secret, ticket, q);
}

std::optional<Scanned> Parse(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^([A-Za-z0-9]{1,20})-([0-9A-Za-z]{8})$"));
    const QRegularExpressionMatch m = code.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Upper case matches kAlphabet, so a code scanned or typed in small letters still compares
    // equal.
    return Scanned{m.captured(1).toUpper(), m.captured(2).toUpper()};
}

Verification Verify(Database& db, const QByteArray& secret, const QString& text)
{
    // An empty secret becomes an empty list, under which no check code matches.
    return Verify(db, secret.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{secret}, text);
}

Verification Verify(Database& db, const QList<QByteArray>& secrets, const QString& text)
{
    Verification v;
    const std::optional<Scanned> scanned = Parse(text);
    if (!scanned) {
        return v;
    }
    v.ticket = scanned->ticket;
    Query q(db, kSaleQuery, {scanned->ticket});
    if (!q.next()) {
        v.verdict = Verdict::Unknown;
        return v;
    }
    const bool signedHere = std::any_of(secrets.cbegin(), secrets.cend(), [&](const QByteArray& secret) {
        return !secret.isEmpty() && sameText(checkOfRow(secret, scanned->ticket, q), scanned->check);
    });
    if (!signedHere) {
        v.verdict = Verdict::Forged;
        return v;
    }
    // Read only after the check code matched, so a wrong code for a refunded ticket is reported as
    // Forged.
    v.verdict = q.value(5).toInt() != 0 ? Verdict::Refunded : Verdict::Live;
    return v;
}

QString RefusalText(const Verification& v)
{
    switch (v.verdict) {
    case Verdict::Unknown:
        return QStringLiteral("車票條碼錯誤\r\n\r\n條碼中的車票編號[ ") + v.ticket +
               QStringLiteral(" ]沒有售票紀錄");
    case Verdict::Forged:
        return QStringLiteral("車票條碼錯誤\r\n\r\n車票編號[ ") + v.ticket +
               QStringLiteral(" ]的檢查碼不符，此車票不是本站售出的車票");
    default:
        return {};
    }
}

QString MissingSecretText()
{
    return QStringLiteral(
        "此安裝沒有車票條碼的金鑰，無法列印或核對 QR 碼。\r\n\r\n請先以 qrl-admin code-secret 加入金鑰。");
}

} // namespace ticketcode
