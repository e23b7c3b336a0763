#include "sales/TicketForm.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "data/modDB.h"
#include "sales/modQRL.h"

#include <optional>

namespace ticketform {

namespace {

// A whole number of the field, as the form takes numbers; nothing when the text is not one.
std::optional<qint32> wholeNumber(const QString& text)
{
    if (!modDB::IsNumeric(text)) {
        return std::nullopt;
    }
    try {
        return modDB::FieldToLong(text);
    } catch (const QrlError&) {
        return std::nullopt;
    }
}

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
    if (!d.isValid()) {
        d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
    }
    return d;
}

CheckResult funCheckTicket(AppContext& ctx, const FormInput& form, TicketRecord& ticket)
{
    CheckResult r;
    bool failed = false;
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

    if (form.mainLine) {
        const QString train = form.trainNumber.trimmed();
        if (train.isEmpty()) {
            fail(QStringLiteral("〔車次編號〕不得空白"), Field::TrainNumber);
        } else if (const auto n = wholeNumber(train); !n) {
            fail(QStringLiteral("您輸入的車次編號 ") + form.trainNumber + QStringLiteral(" 並非數值格式"),
                 Field::TrainNumber);
        } else {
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
    if (failed) {
        return r;
    }

    if (form.origin == form.destination) {
        fail(QStringLiteral("起迄車站輸入錯誤\r\n\r\n起站不得與迄站相同"), Field::Destination);
        return r;
    }
    if (form.mainLine) {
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
    r.price = fare.price;

    if (form.reservedClass) {
        bool carriageOk = false;
        bool seatOk = false;
        const QString carriage = form.carriageNumber.trimmed();
        if (carriage.isEmpty()) {
            fail(QStringLiteral("請輸入[車廂編號]"), Field::CarriageNumber);
        } else if (const auto n = wholeNumber(carriage); !n || *n < 0 || *n > 32767) {
            // A negative carriage names no carriage at all.
            fail(QStringLiteral("[車廂編號：") + carriage + QStringLiteral("]輸入不正正確，請重新輸入"),
                 Field::CarriageNumber);
        } else {
            ticket.CarriageNumber = qint16(*n);
            carriageOk = true;
        }
        const QString seat = form.seatNumber.trimmed();
        if (seat.isEmpty()) {
            fail(QStringLiteral("請輸入[座位編號]"), Field::SeatNumber);
        } else if (const auto n = wholeNumber(seat); !n) {
            fail(QStringLiteral("[座位編號：") + seat + QStringLiteral("]輸入不正確，請重新輸入"),
                 Field::SeatNumber);
        } else if (*n == 23 || *n > 24 || *n < 0) {
            fail(QStringLiteral("[座位編號]不正確\r\n\r\n無[") + QString::number(*n) +
                     QStringLiteral("]號座位編號"),
                 Field::SeatNumber);
        } else {
            ticket.SeatNumber = qint16(*n);
            seatOk = true;
        }
        if (carriageOk && seatOk) {
            QString holder;
            switch (modQRL::IsSeatSold(ctx, ticket.TrainDate, ticket.TrainNumber, ticket.CarriageNumber,
                                       ticket.SeatNumber, holder)) {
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

QList<QStringList> FreeSeats(AppContext& ctx, const QDate& date, const QString& trainNumber,
                             const QList<SeatFilter>& strSeatFilters)
{
    QString sql = QStringLiteral(
        R"(SELECT "日期", "車次", "車廂編號", "座位編號" FROM "V_日期車次餘位表" WHERE "可劃位" <> 0)");
    QVariantList params;
    if (date.isValid()) {
        sql += QStringLiteral(R"( AND "日期" = ?)");
        params << date;
    }
    if (const auto train = wholeNumber(trainNumber.trimmed()); train && !trainNumber.trimmed().isEmpty()) {
        sql += QStringLiteral(R"( AND "車次" = ?)");
        params << *train;
    }
    for (const SeatFilter& f : strSeatFilters) {
        sql +=
            QStringLiteral(R"( AND NOT ("日期" = ? AND "車次" = ? AND "車廂編號" = ? AND "座位編號" = ?))");
        params << f.date << f.train << f.carriage << f.seat;
    }
    sql += QStringLiteral(" LIMIT %1").arg(FreeSeatRowLimit);

    modConn::OpenConnection(ctx);
    const QList<QStringList> rows = modDB::ReadRowsAsText(*ctx.shared.cnnMain, sql, params);
    modConn::CloseConnection(ctx);
    return rows;
}

QString NoFreeSeatMessage(const QDate& date, const QString& trainNumber)
{
    QString text = QStringLiteral("此車次已無空位\r\n");
    if (date.isValid()) {
        text += QStringLiteral("\r\n乘車日期：") + date.toString(QStringLiteral("yyyy/MM/dd"));
    }
    if (!trainNumber.isEmpty()) {
        text += QStringLiteral("\r\n車　　次：") + trainNumber;
    }
    return text;
}

} // namespace ticketform
