/*
 * Turns numeric sale codes into display names, answers questions about stations and seats, works
 * out fares, and numbers tickets and transactions. Names, carriage counts and FareFromBase are
 * plain calculation; the other answers come from modDB lookups whose SQL text is kept in the
 * nested sql namespace at the end. Two numbering paths share the same counter helpers and queries:
 * the GetNew functions give a number for display and reserve nothing, while TakeNumbers runs
 * inside the saving transaction and fixes the numbers that are stored. A fare goes from table
 * lookup to price type to trip type, with rounding at each reduction.
 */
#include "sales/modQRL.h"

#include "data/AppContext.h"
#include "data/Schema.h"
#include "data/modDB.h"

#include <functional>

#include <limits>

namespace modQRL {

namespace {

// FareFromBase compares this with the higher station code to recognise the return journeys that
// have a fixed fare.
const QString kMainLineEnd = QStringLiteral("A017");

// Seven digits, as every stored counter is written; anything else does not count.
bool readCounter(const QString& number, qint64& counter)
{
    const QString text = number.trimmed();
    if (text.isEmpty() || text.size() < 7) {
        return false;
    }
    // Only the last seven characters are read, so a prefix of any length is skipped: "X0000042"
    // gives 42. The digit test also rejects a tail such as "-000042", which toLongLong would
    // accept.
    const QString tail = text.right(7);
    for (const QChar c : tail) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    counter = tail.toLongLong();
    return true;
}

QString counterText(qint64 counter)
{
    // Pads with zeros to at least seven digits, so 42 becomes "0000042". Within seven digits, text
    // order then equals number order, which the ORDER BY of the highest-number queries depends on.
    return QStringLiteral("%1").arg(counter, 7, 10, QLatin1Char('0'));
}

// ⌈n / 2⌉ for a whole amount of either sign.
qint64 halfUp(qint64 n)
{
    // Integer division cuts towards zero, so each sign needs its own form: 5 gives 3, and -5 gives
    // -2.
    return n >= 0 ? (n + 1) / 2 : -((-n) / 2);
}

// n / 2 rounded to the nearest whole amount, an exact half to the even neighbour.
qint64 halfToEven(qint64 n)
{
    // q is the quotient rounded down for either sign, so the remainder is 0 or 1. An odd n is an
    // exact half: 5 has q = 2 and stays 2, 7 has q = 3 and goes to 4.
    const qint64 q = n >= 0 ? n / 2 : -((-n + 1) / 2);
    if (n - 2 * q == 0) {
        return q;
    }
    return (q % 2 == 0) ? q : q + 1;
}

// ⌈0.7 × n⌉ on whole amounts.
qint64 sevenTenthsUp(qint64 n)
{
    // Staying in whole numbers avoids floating-point error at the rounding edge: 10 gives 70 and
    // then 7, 15 gives 105 and then 11.
    const qint64 t = 7 * n;
    return t >= 0 ? (t + 9) / 10 : -((-t) / 10);
}

} // namespace

QString GetLineName(qint16 line)
{
    switch (line) {
    case 1:
        return QStringLiteral("主線");
    case 2:
        return QStringLiteral("雲峰支線");
    default:
        return {};
    }
}

QString GetCarriageClassName(qint16 carriageClass)
{
    switch (carriageClass) {
    case 1:
        return QStringLiteral("翠嶺號");
    case 2:
        return QStringLiteral("青溪號");
    default:
        return {};
    }
}

QString GetPriceTypeName(qint16 priceType)
{
    switch (priceType) {
    case 1:
        return QStringLiteral("全票");
    case 2:
        return QStringLiteral("半票");
    default:
        return {};
    }
}

QString GetTripTypeName(qint16 tripType)
{
    switch (tripType) {
    // Zero is a real code here, the single trip, whereas the three name functions above answer it
    // with an empty string.
    case 0:
        return QStringLiteral("單程");
    case 1:
        return QStringLiteral("去程");
    case 2:
        return QStringLiteral("回程");
    default:
        return {};
    }
}

QString GetStationName(AppContext& ctx, const QString& stationID)
{
    if (stationID.size() != 4) {
        return {};
    }
    return modDB::GetStatementValue(ctx, sql::StationName(), {stationID});
}

bool IsStationOnLine(AppContext& ctx, const QString& stationID, qint16 line)
{
    // The line must be checked first, because sql::StationOnLine reads the branch column for every
    // value other than 1.
    if ((line != 1 && line != 2) || stationID.isEmpty()) {
        return false;
    }
    const QString mark = modDB::GetStatementValue(ctx, sql::StationOnLine(line), {stationID}).trimmed();
    // The test is for non-zero rather than for 1; an empty or non-numeric mark counts as not on
    // the line.
    return !mark.isEmpty() && modDB::IsNumeric(mark) && mark.toDouble() != 0;
}

qint16 GetCarriageCount(qint32 trainNumber)
{
    switch (trainNumber) {
    case 5:
    case 6:
        return 6;
    case 211:
    case 214:
        return 5;
    // Zero also serves as the mark of an unknown train: IsSeatSold then refuses every carriage
    // number from 1 up.
    default:
        return 0;
    }
}

SeatState IsSeatSold(AppContext& ctx, const QDate& travelDate, qint32 trainNumber, qint16 carriageNumber,
                     qint16 seatNumber, QString& result)
{
    // Carriage 6 passes on train 5 but is refused on train 211, which has five. This comes before
    // the lookup so that a carriage the train lacks is not reported as a free seat.
    if (carriageNumber > GetCarriageCount(trainNumber)) {
        result = QStringLiteral("指定的車廂編號超過現有的車廂數量");
        return SeatState::Refused;
    }
    const QString ticketID =
        modDB::GetStatementValue(ctx, sql::SeatSold(), {travelDate, trainNumber, carriageNumber, seatNumber});
    if (ticketID.isEmpty()) {
        return SeatState::Free;
    }
    result = ticketID;
    return SeatState::Sold;
}

qint32 FareFromBase(qint32 basePrice, qint16 line, qint16 carriageClass, const QString& lowerStationID,
                    const QString& higherStationID, qint16 priceType, qint16 tripType)
{
    if ((line != 1 && line != 2) || (carriageClass != 1 && carriageClass != 2) || basePrice < 0) {
        return NoPrice;
    }
    // The price type is applied and rounded before the trip type, and the order affects the
    // result. A base of 45 at half fare gives 23, and its main-line return leg is 16.1, raised to
    // 17; taking 0.35 of 45 in one step would give 16.
    qint64 single = 0;
    switch (priceType) {
    case 1:
        single = basePrice;
        break;
    case 2:
        single = halfUp(basePrice);
        break;
    default:
        return NoPrice;
    }
    switch (tripType) {
    // The outbound leg costs the same as a single ticket; the whole reduction falls on the return
    // leg.
    case 0:
    case 1:
        return qint32(single);
    case 2:
        break;
    default:
        return NoPrice;
    }
    // A branch-line return leg is half the single fare with exact halves going to the even amount:
    // 23 gives 12, and 25 also gives 12.
    if (line == 2) {
        return qint32(halfToEven(single));
    }
    // The two through journeys of the main line have their own return fares.
    if (higherStationID == kMainLineEnd && priceType == 1 && carriageClass == 1) {
        // These amounts replace the calculation whatever basePrice is, but only for a full-fare
        // return leg in class 1. The match works only if the caller passes the two station codes
        // in ascending order.
        if (lowerStationID == QLatin1String("A001")) {
            return 281;
        }
        if (lowerStationID == QLatin1String("A010")) {
            return 112;
        }
    }
    // Both legs together cost 85 % of two single fares: the return leg is 0.7 of one.
    return qint32(sevenTenthsUp(single));
}

qint32 GetTicketPrice(AppContext& ctx, qint16 line, qint16 carriageClass, const QString& stationID1,
                      const QString& stationID2, qint16 priceType, qint16 tripType)
{
    // sql::Fare treats every class other than 1 as class 2, so a wrong code has to be stopped
    // before the query is chosen.
    if ((line != 1 && line != 2) || (carriageClass != 1 && carriageClass != 2)) {
        return NoPrice;
    }
    // The fare is looked up with the lower code as origin, so both directions find the same row:
    // A017 to A001 is read as A001 to A017. FareFromBase needs the same order for its fixed fares.
    const bool inOrder = QString::compare(stationID1, stationID2, Qt::CaseSensitive) <= 0;
    const QString& lower = inOrder ? stationID1 : stationID2;
    const QString& higher = inOrder ? stationID2 : stationID1;
    const QString value =
        modDB::GetStatementValue(ctx, sql::Fare(carriageClass), {lower, higher, line}).trimmed();
    if (value.isEmpty() || !modDB::IsNumeric(value)) {
        return NoPrice;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The range is tested on the double, before the value is narrowed to 32 bits, so a price too
    // large for qint32 yields NoPrice instead of a wrong fare.
    if (!ok || number < 0 || number > double(std::numeric_limits<qint32>::max())) {
        return NoPrice;
    }
    return FareFromBase(modDB::FieldToLong(value), line, carriageClass, lower, higher, priceType, tripType);
}

namespace {

using Lookup = std::function<QString(const QString& sql, const QVariantList& params)>;

// The highest stored counter of the prefix's ticket numbers; 0 when there is none of the form.
qint64 highestTicketCounter(const Lookup& lookup, const QString& prefix)
{
    // A prefix is searched as a text range from the prefix up to, but not including, its
    // successor. Without a successor the range has no upper end, and with an empty prefix the
    // whole table is searched.
    const QString successor = modDB::PrefixSuccessor(prefix);
    QString highest;
    if (prefix.isEmpty()) {
        highest = lookup(sql::HighestTicketIDAll(), {});
    } else if (successor.isEmpty()) {
        highest = lookup(sql::HighestTicketIDFrom(), {prefix});
    } else {
        highest = lookup(sql::HighestTicketID(), {prefix, successor});
    }
    qint64 counter = 0;
    if (!readCounter(highest, counter)) {
        // Starting from 0 makes the first number of a new series 0000001.
        counter = 0;
    }
    return counter;
}

qint64 highestTransactionCounter(const Lookup& lookup)
{
    const QString highest = lookup(sql::HighestTransactionID(),
                                   {QStringLiteral("X"), modDB::PrefixSuccessor(QStringLiteral("X"))});
    qint64 counter = 0;
    if (!readCounter(highest, counter)) {
        counter = 0;
    }
    return counter;
}

} // namespace

QString GetNewTicketID(AppContext& ctx, qint16 offset)
{
    if (ctx.sLocalStationID.isEmpty()) {
        return {};
    }
    const Lookup lookup = [&](const QString& sql, const QVariantList& params) {
        return modDB::GetStatementValue(ctx, sql, params);
    };
    const QString prefix = lookup(sql::TicketPrefix(), {ctx.sLocalStationID});
    // With 41 as the highest stored counter, offset 0 gives 0000042 and offset 2 gives 0000044.
    // Tickets of one unsaved transaction need different offsets, since the stored maximum does not
    // move until they are saved.
    return prefix + counterText(highestTicketCounter(lookup, prefix) + offset + 1);
}

QString GetNewTransactionID(AppContext& ctx)
{
    if (ctx.sLocalStationID.isEmpty()) {
        return {};
    }
    const Lookup lookup = [&](const QString& sql, const QVariantList& params) {
        return modDB::GetStatementValue(ctx, sql, params);
    };
    return QStringLiteral("X") + counterText(highestTransactionCounter(lookup) + 1);
}

QString NumberingRefusal(const QString& localStationID, const QString& prefix)
{
    const QString head = QStringLiteral("無法產生車票編號，不能新增車票\r\n\r\n");
    const QString tail = QStringLiteral("，重新啟動程式後再售票");
    if (localStationID.isEmpty()) {
        return head + QStringLiteral("「本地車站代碼」尚未設定，請先至【系統設定】中設定「本地車站代碼」") +
               tail;
    }
    // A prefix of blanks counts as missing, just like an empty one.
    if (prefix.trimmed().isEmpty()) {
        return head + QStringLiteral("本地車站代碼「") + localStationID +
               QStringLiteral(
                   "」在車站代碼表中沒有車票編碼，請先至【系統設定】中設定正確的「本地車站代碼」") +
               tail;
    }
    return {};
}

QString NumberingRefusal(AppContext& ctx)
{
    // Without a station code there is nothing to look up, so the message is formed without a
    // query.
    if (ctx.sLocalStationID.isEmpty()) {
        return NumberingRefusal(ctx.sLocalStationID, QString());
    }
    return NumberingRefusal(ctx.sLocalStationID,
                            modDB::GetStatementValue(ctx, sql::TicketPrefix(), {ctx.sLocalStationID}));
}

TransactionNumbers TakeNumbers(Database& db, const QString& localStationID, int ticketCount)
{
    TransactionNumbers numbers;
    if (localStationID.isEmpty()) {
        return numbers;
    }
    // The transaction number first: where the engine hands it out from a sequence, taking it holds
    // nothing until the commit. The highest stored one is read before, so a sequence behind the
    // stored numbers (sales stored with their numbers by another writer) is seen and moved past them.
    const QString sequence = schema::TransactionSequence();
    const QString nextValue = db.nextValueSql(sequence);
    // Results are read back by position: 0 is the prefix, 1 the highest transaction number, 2 the
    // sequence value. The optional statement must stay last so that its absence does not shift the
    // others.
    QList<BatchStatement> first{
        {sql::TicketPrefix(), {localStationID}},
        {sql::HighestTransactionID(), {QStringLiteral("X"), modDB::PrefixSuccessor(QStringLiteral("X"))}}};
    if (!nextValue.isEmpty()) {
        first.append({nextValue, {}});
    }
    const QVariantList got = db.executeBatch(first);
    const QString prefix = modDB::FieldToString(got.value(0));
    // An empty prefix is not refused here; it is handed back for the caller to judge, and the
    // search below then covers the whole table.
    numbers.prefix = prefix;
    qint64 highest = 0;
    if (!readCounter(modDB::FieldToString(got.value(1)), highest)) {
        highest = 0;
    }
    // This value stands only where the engine offers no sequence; otherwise the sequence value
    // replaces it.
    qint64 transaction = highest + 1;
    if (!nextValue.isEmpty()) {
        transaction = got.value(2).toLongLong();
        // If the sequence gives 40 while 57 is already stored, it is moved past 57 and drawn
        // again. The loop ends once the number exceeds the stored one, or after three further
        // draws.
        for (int again = 0; transaction <= highest && again < 3; ++again) {
            db.moveSequencePast(sequence, highest);
            transaction = db.scalar(nextValue).toLongLong();
        }
    }
    numbers.transactionID = QStringLiteral("X") + counterText(transaction);

    // The ticket numbers last, the only ones that must stay gapless: the station's series waits for
    // the save of the same series before it, and then reads its highest number.
    QList<BatchStatement> series;
    // The lock has to precede the read in the batch; a maximum read before waiting could be out of
    // date once the lock is granted.
    if (const QString lock = db.seriesLockSql(); !lock.isEmpty()) {
        series.append({lock, {prefix}});
    }
    const QString successor = modDB::PrefixSuccessor(prefix);
    if (prefix.isEmpty()) {
        series.append({sql::HighestTicketIDAll(), {}});
    } else if (successor.isEmpty()) {
        series.append({sql::HighestTicketIDFrom(), {prefix}});
    } else {
        series.append({sql::HighestTicketID(), {prefix, successor}});
    }
    qint64 last = 0;
    // The batch holds one or two statements depending on the lock, so the number is taken from the
    // last result rather than from a fixed position.
    if (!readCounter(modDB::FieldToString(db.executeBatch(series).constLast()), last)) {
        last = 0;
    }
    // With last = 41 and three tickets the list ends in 0000042, 0000043 and 0000044; a count of
    // zero leaves it empty.
    for (int i = 0; i < ticketCount; ++i) {
        numbers.ticketIDs << prefix + counterText(last + i + 1);
    }
    return numbers;
}

namespace sql {

QString StationName()
{
    return QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");
}

QString StationOnLine(qint16 line)
{
    return line == 1 ? QStringLiteral(R"(SELECT "主線" FROM "B_車站代碼表" WHERE "車站代碼" = ?)")
                     : QStringLiteral(R"(SELECT "雲峰線" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");
}

QString SeatSold()
{
    // The refund condition makes a refunded seat free again. Callers bind date, train, carriage
    // and seat in exactly this order.
    return QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄"
        WHERE "乘車日期" = ? AND "車次" = ? AND "車廂編號" = ? AND "座位編號" = ? AND "退票" = 0 LIMIT 1)");
}

QString Fare(qint16 carriageClass)
{
    // Both forms take the same parameters in the same order, lower station, higher station and
    // line, so only the price column depends on the class.
    return carriageClass == 1 ? QStringLiteral(R"(SELECT "翠嶺號票價" FROM "B_車票售價表"
                    WHERE "起站代碼" = ? AND "迄站代碼" = ? AND "線別代碼" = ?)")
                              : QStringLiteral(R"(SELECT "青溪號票價" FROM "B_車票售價表"
                    WHERE "起站代碼" = ? AND "迄站代碼" = ? AND "線別代碼" = ?)");
}

QString TicketPrefix()
{
    return QStringLiteral(R"(SELECT "車票編碼" FROM "B_車站代碼表" WHERE "車站代碼" = ?)");
}

QString HighestTicketID()
{
    // Refunded tickets are not filtered out, here or in the other highest-number queries, so their
    // numbers still count and are not given out again.
    return QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄"
        WHERE "車票編號" >= ? AND "車票編號" < ? ORDER BY "車票編號" DESC LIMIT 1)");
}

QString HighestTicketIDFrom()
{
    return QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄"
        WHERE "車票編號" >= ? ORDER BY "車票編號" DESC LIMIT 1)");
}

QString HighestTicketIDAll()
{
    return QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄" ORDER BY "車票編號" DESC LIMIT 1)");
}

QString HighestTransactionID()
{
    // Tickets sold together may share a transaction number; one row is enough, as only the highest
    // value matters.
    return QStringLiteral(R"(SELECT "交易編號" FROM "O_售票紀錄"
        WHERE "交易編號" >= ? AND "交易編號" < ? ORDER BY "交易編號" DESC LIMIT 1)");
}

} // namespace sql

} // namespace modQRL
