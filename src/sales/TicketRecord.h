#pragma once

#include <QDate>
#include <QString>

// One ticket of the open transaction, as the sale window composes it and the purchase list keeps it.
struct TicketRecord
{
    qint16 TrainLine = 1;
    QDate TrainDate;
    qint16 TrainNumber = 0;
    QString SID_Origin;
    QString SID_Destination;
    qint16 CarriageClass = 1;
    qint16 CarriageNumber = 0;
    qint16 SeatNumber = 0;
    qint16 TicketPriceType = 1;
    qint16 TicketTripType = 0;
    qint32 TicketPrice = 0;
};
