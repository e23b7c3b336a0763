/*
 * Turns the sale form's typed text into a checked ticket, a fare or a refusal, and lists the seats
 * still free. funCheckTicket is the main path: it reads the date, train and stations, stops when
 * one of them fails, asks FareOf for the price, and only then looks at carriage and seat. It calls
 * FreeSeats itself when a main-line reserved ticket names neither carriage nor seat. Nothing is
 * kept between calls: input comes in as values, and the outcome goes back as a message, a field to
 * focus and a price.
 */
#include "sales/TicketForm.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "data/modDB.h"
#include "sales/modQRL.h"

#include <algorithm>
#include <optional>

namespace ticketform {

namespace {

// A whole number of the field, as the form takes numbers; nothing when the text is not one.
std::optional<qint32> wholeNumber(const QString& text)
{
    if (!modDB::IsNumeric(text)) {
        return std::nullopt;
    }
    // A conversion that throws QrlError ends in nullopt like non-numeric text, so callers have one
    // thing to test and the exception goes no further.
    try {
        return modDB::FieldToLong(text);
    } catch (const QrlError&) {
        return std::nullopt;
    }
}

// Gives the code and name in brackets, or the code alone when the lookup returns an empty name, so
// a message can still point at the station.
QString stationText(AppContext& ctx, const QString& stationID)
{
    const QString name = modQRL::GetStationName(ctx, stationID);
    return QLatin1Char('[') + stationID + (name.isEmpty() ? QString() : QLatin1Char(' ') + name) +
           QLatin1Char(']');
}

QString lineCaption(qint16 line)
{
    return line == 1 ? QStringLiteral("主線") : QStringLiteral("雲峰線");
}

} // namespace

// Checks both stations before asking for a price, so that one refusal can name each station that
// is off the line instead of only the first.
Fare FareOf(AppContext& ctx, qint16 line, qint16 carriageClass, const QString& origin,
            const QString& destination, qint16 priceType, qint16 tripType)
{
    Fare fare;
    QString offLine;
    for (const QString& station : {origin, destination}) {
        if (!modQRL::IsStationOnLine(ctx, station, line)) {
            offLine += QStringLiteral("\r\n") + stationText(ctx, station) + QStringLiteral("不是") +
                       lineCaption(line) + QStringLiteral("的車站");
        }
    }
    // A fare row for a station off the line would be a fault of the table, not a fare.
    if (offLine.isEmpty()) {
        fare.price =
            modQRL::GetTicketPrice(ctx, line, carriageClass, origin, destination, priceType, tripType);
    }
    // A negative price covers two cases: the lookup was skipped and the default -1 still stands,
    // or the lookup itself gave a negative value. Both leave here as -1 with a refusal. A price of
    // 0 counts as found.
    if (!fare.found()) {
        fare.price = -1;
        fare.refusal = QStringLiteral("查無票價\r\n\r\n") + stationText(ctx, origin) + QStringLiteral("至") +
                       stationText(ctx, destination) + QStringLiteral("沒有") + lineCaption(line) +
                       modQRL::GetCarriageClassName(carriageClass) + QStringLiteral("的票價") + offLine;
    }
    return fare;
}

QString PastDateQuestion(const QDate& travelDate, const QDate& today)
{
    // An invalid date asks nothing here, because funCheckTicket refuses it with its own message.
    // Yesterday asks the question, today does not.
    if (!travelDate.isValid() || travelDate >= today) {
        return {};
    }
    return QStringLiteral("乘車日期已過\r\n\r\n乘車日期 ") +
           travelDate.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 早於今日 ") +
           today.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("\r\n確定要新增這張車票？");
}

QDate ParseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    // The second pattern takes months and days typed without a leading zero, such as 3/7 after the
    // year. When both patterns fail, the invalid date is what the caller tests.
    if (!d.isValid()) {
        d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
    }
    return d;
}

// The ticket is filled while the checks run, so after a failure it may hold some checked values
// and some old ones. Use it only when the result says passed.
CheckResult funCheckTicket(AppContext& ctx, const FormInput& form, TicketRecord& ticket)
{
    CheckResult r;
    bool failed = false;
    // Each failure overwrites the message, but Field::None leaves the earlier focus alone. With a
    // bad date and an empty origin as the only faults, the clerk reads the origin's message while
    // the focus goes to the date.
    auto fail = [&](const QString& message, Field focus) {
        failed = true;
        r.message = message;
        if (focus != Field::None) {
            r.focus = focus;
        }
    };

    ticket.TrainDate = ParseDate(form.date);
    if (!ticket.TrainDate.isValid()) {
        fail(QStringLiteral("〔乘車日期〕不正確\r\n\r\n請輸入乘車日期，格式為 yyyy/mm/dd"), Field::Date);
    }

    // Off the main line no train is read: the ticket keeps the train number it came with and the
    // direction stays 0.
    if (form.mainLine) {
        const QString train = form.trainNumber.trimmed();
        if (train.isEmpty()) {
            fail(QStringLiteral("〔車次編號〕不得空白"), Field::TrainNumber);
        } else if (const auto n = wholeNumber(train); !n) {
            fail(QStringLiteral("您輸入的車次編號 ") + form.trainNumber + QStringLiteral(" 並非數值格式"),
                 Field::TrainNumber);
        } else {
            // The clamp only keeps the narrowing to 16 bits in range. The checks below use the
            // full number, so 70000 is stored as 32767 but is still refused and quoted as 70000.
            ticket.TrainNumber = qint16(qBound<qint32>(-32768, *n, 32767));
            if (*n == 5 || *n == 211) {
                r.intTrainDirection = 1;
            } else if (*n == 6 || *n == 214) {
                r.intTrainDirection = 2;
            } else {
                fail(QStringLiteral("您輸入的[車次編號：") + QString::number(*n) +
                         QStringLiteral("]不正確，請重新輸入！"),
                     Field::TrainNumber);
            }
        }
    }

    ticket.SID_Origin = form.origin;
    ticket.SID_Destination = form.destination;
    if (form.origin.isEmpty()) {
        fail(QStringLiteral("起站尚未輸入"), Field::None);
    }
    if (form.destination.isEmpty()) {
        fail(QStringLiteral("迄站尚未輸入"), Field::Destination);
    }
    // Everything above runs to its end so that the last failure is the one shown. The checks below
    // need both stations and, on the main line, a known direction, so they wait for a clean first
    // stage.
    if (failed) {
        return r;
    }

    if (form.origin == form.destination) {
        fail(QStringLiteral("起迄車站輸入錯誤\r\n\r\n起站不得與迄站相同"), Field::Destination);
        return r;
    }
    if (form.mainLine) {
        // Station codes are compared as text, so the direction rule rests on codes that sort in
        // line order. Origin "001" to destination "005" gives a negative order, which direction 1
        // accepts and direction 2 refuses.
        const int order = form.origin.compare(form.destination);
        if ((r.intTrainDirection == 1 && order > 0) || (r.intTrainDirection == 2 && order < 0)) {
            fail(QStringLiteral("車行方向起迄站輸入錯誤\r\n\r\n "), Field::Destination);
            return r;
        }
    }
    // Never a ticket at a fare the table does not give: no price is no sale.
    const Fare fare = FareOf(ctx, form.mainLine ? 1 : 2, form.reservedClass ? 1 : 2, form.origin,
                             form.destination, form.priceType, form.tripType);
    if (!fare.found()) {
        fail(fare.refusal, Field::Destination);
        return r;
    }
    // The price is set before the seat checks, so a result can carry a fare and still not have
    // passed.
    r.price = fare.price;

    // A ticket without a reserved seat skips this whole block and leaves the ticket's carriage and
    // seat numbers untouched.
    if (form.reservedClass) {
        bool carriageOk = false;
        bool seatOk = false;
        const QString carriage = form.carriageNumber.trimmed();
        // No seat asked for on a train without a free one: the clerk is told the train is full, counting
        // the seats of the open list as taken.
        if (form.mainLine && carriage.isEmpty() && form.seatNumber.trimmed().isEmpty() &&
            FreeSeats(ctx, ticket.TrainDate, QString::number(ticket.TrainNumber), form.listedSeats)
                .isEmpty()) {
            fail(NoFreeSeatMessage(ticket.TrainDate, QString::number(ticket.TrainNumber)),
                 Field::TrainNumber);
            // Returning here keeps the train-full message, which the missing carriage and seat
            // messages below would otherwise replace.
            return r;
        }
        if (carriage.isEmpty()) {
            fail(QStringLiteral("請輸入[車廂編號]"), Field::CarriageNumber);
        } else if (const auto n = wholeNumber(carriage); !n || *n < 1 || *n > 32767) {
            // Carriages are numbered from 1: 0 or a negative number names no carriage at all.
            fail(QStringLiteral("[車廂編號：") + carriage + QStringLiteral("]輸入不正正確，請重新輸入"),
                 Field::CarriageNumber);
        } else {
            ticket.CarriageNumber = qint16(*n);
            carriageOk = true;
        }
        // The seat is checked even when the carriage has failed. With both left blank, the seat's
        // message and focus are the ones that remain.
        const QString seat = form.seatNumber.trimmed();
        if (seat.isEmpty()) {
            fail(QStringLiteral("請輸入[座位編號]"), Field::SeatNumber);
        } else if (const auto n = wholeNumber(seat); !n) {
            fail(QStringLiteral("[座位編號：") + seat + QStringLiteral("]輸入不正確，請重新輸入"),
                 Field::SeatNumber);
        } else if (*n == 23 || *n > 24 || *n < 1) {
            // The seat numbers accepted are 1 to 22 and 24.
            fail(QStringLiteral("[座位編號]不正確\r\n\r\n無[") + QString::number(*n) +
                     QStringLiteral("]號座位編號"),
                 Field::SeatNumber);
        } else {
            ticket.SeatNumber = qint16(*n);
            seatOk = true;
        }
        // The sales records are asked only when both numbers were stored in this call, never with
        // a number left over in the ticket.
        if (carriageOk && seatOk) {
            QString holder;
            switch (modQRL::IsSeatSold(ctx, ticket.TrainDate, ticket.TrainNumber, ticket.CarriageNumber,
                                       ticket.SeatNumber, holder)) {
            // The holder text has two meanings: for a sold seat it is the ticket code, put into
            // the message here, and for a refusal it is the whole message.
            case modQRL::SeatState::Sold:
                fail(QStringLiteral("劃位錯誤\r\n\r\n此座位已有購票紀錄[車票代碼：") + holder +
                         QStringLiteral("]"),
                     Field::CarriageNumber);
                break;
            case modQRL::SeatState::Refused:
                fail(holder, Field::CarriageNumber);
                break;
            case modQRL::SeatState::Free:
                break;
            }
        }
    }
    r.passed = !failed;
    return r;
}

// Runs one query for each day and train, limited to the carriages that train has, and drops the
// purchase list's seats afterwards in memory.
QList<QStringList> FreeSeats(AppContext& ctx, const QDate& date, const QString& trainNumber,
                             const QList<SeatFilter>& strSeatFilters)
{
    // The day's seats are asked for the day itself: a calendar kept by the database would count its
    // days from the database's own clock, not from the program's.
    static const QString seatsSql = QStringLiteral(
        R"(SELECT p."車廂編號", p."座位編號" FROM "B_列車座位表" p WHERE p."可劃位" <> 0 AND p."車廂編號" BETWEEN 1 AND ? )"
        R"(AND NOT EXISTS (SELECT 1 FROM "O_售票紀錄" s WHERE s."乘車日期" = ? AND s."車次" = ? )"
        R"(AND s."車廂編號" = p."車廂編號" AND s."座位編號" = p."座位編號" AND s."退票" = 0) )"
        R"(ORDER BY p."車廂編號", p."座位編號")");

    modConn::OpenConnection(ctx);
    Database& db = *ctx.shared.cnnMain;
    QList<qint32> trains;
    // Text that is not a whole number widens the search to every train of the timetable, just as
    // an empty text does.
    if (const auto train = wholeNumber(trainNumber.trimmed()); train && !trainNumber.trimmed().isEmpty()) {
        trains << *train;
    } else {
        Query q(db, QStringLiteral(R"(SELECT "車次" FROM "B_車次表" ORDER BY "車次")"));
        while (q.next()) {
            trains << modDB::FieldToLong(q.value(0), QStringLiteral("車次"));
        }
    }
    // Without a date the search runs from today through the sale horizon, the nearest days first.
    const QDate first = date.isValid() ? date : ctx.clock().today();
    // Both ends are included, so a search without a date covers today and the 400 days after it.
    const QDate last = date.isValid() ? date : first.addDays(SaleHorizonDays);

    QList<QStringList> rows;
    for (QDate day = first; day <= last && rows.size() < FreeSeatRowLimit; day = day.addDays(1)) {
        const QString dayText = day.toString(QStringLiteral("yyyy/MM/dd"));
        for (const qint32 train : std::as_const(trains)) {
            const qint16 carriages = modQRL::GetCarriageCount(train);
            if (carriages <= 0) {
                continue;
            }
            // The values follow the order of the question marks in the SQL: highest carriage,
            // travel date, train number.
            Query q(db, seatsSql, {carriages, day, train});
            while (q.next() && rows.size() < FreeSeatRowLimit) {
                const qint16 carriage = modDB::FieldToInteger(q.value(0), QStringLiteral("車廂編號"));
                const qint16 seat = modDB::FieldToInteger(q.value(1), QStringLiteral("座位編號"));
                // Listed seats are left out before they are added, so they do not use up the row
                // limit.
                const bool listed =
                    std::any_of(strSeatFilters.cbegin(), strSeatFilters.cend(), [&](const SeatFilter& f) {
                        return f.date == day && f.train == train && f.carriage == carriage && f.seat == seat;
                    });
                if (!listed) {
                    rows << QStringList{dayText, QString::number(train), QString::number(carriage),
                                        QString::number(seat)};
                }
            }
        }
    }
    // The queries above live in inner blocks, so they are gone before the connection is closed.
    modConn::CloseConnection(ctx);
    return rows;
}

QString NoFreeSeatMessage(const QDate& date, const QString& trainNumber)
{
    QString text = QStringLiteral("此車次已無空位\r\n");
    // Only the values that are known get a line, so an invalid date or an empty train number
    // leaves just the general sentence.
    if (date.isValid()) {
        text += QStringLiteral("\r\n乘車日期：") + date.toString(QStringLiteral("yyyy/MM/dd"));
    }
    if (!trainNumber.isEmpty()) {
        text += QStringLiteral("\r\n車　　次：") + trainNumber;
    }
    return text;
}

} // namespace ticketform
