#pragma once

#include "sales/TicketRecord.h"

#include <QList>
#include <QStringList>

class AppContext;

// The tickets of the one open transaction, numbered as they arrive.
class PurchaseList
{
  public:
    struct Row
    {
        QString ticketID;
        TicketRecord ticket;
    };

    // The headings of the list's 18 columns; the last six carry the codes the save reads back.
    static QStringList headings();
    static constexpr int FirstCodeColumn = 12;
    // The cells of one row of the list, with names for the codes.
    static QStringList cells(AppContext& ctx, const Row& row);

    // Appends a ticket: the first one takes the transaction number, each takes the next ticket number
    // after the highest stored one, offset by the tickets already in the list.
    void AddTicketRecord(AppContext& ctx, const TicketRecord& ticket);

    // Whether a reserved seat is already in the list (stations are not compared).
    bool IsDuplicateSeat(qint16 TrainLine, const QDate& TrainDate, qint16 TrainNumber,
                         const QString& SID_Origin, const QString& SID_Destination, qint16 CarriageClass,
                         qint16 CarriageNumber, qint16 SeatNumber) const;

    qint32 funGetTotalPrice() const;

    // Whether the last ticket is an outbound leg whose return leg has not been added yet.
    bool awaitsReturnLeg() const;
    // The rows that leave the list together with `row`: a return journey's two legs go as one.
    QList<int> journeyOf(int row) const;
    // Takes the tickets of `rows` off the list; the others get their provisional numbers anew, so the
    // list stays numbered consecutively from the next free number. The transaction number stays.
    void RemoveTickets(AppContext& ctx, const QList<int>& rows);

    bool bolInTransaction() const { return mInTransaction; }
    const QString& strTransactionID() const { return mTransactionID; }
    qint16 intTicketCount() const { return qint16(mRows.size()); }
    const QList<Row>& rows() const { return mRows; }
    void subClearList();
    // The numbers the save stored the tickets with, in list order (the list's own are provisional).
    void setNumbers(const QString& transactionID, const QStringList& ticketIDs);

  private:
    QList<Row> mRows;
    bool mInTransaction = false;
    QString mTransactionID;
};
