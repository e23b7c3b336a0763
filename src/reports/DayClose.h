#pragma once

#include "reports/modExcel.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class AppContext;
class Database;

// Closing the day: the cash the till should hold after the day's sales and refunds, against the cash
// counted. A close counts what happened after the previous day's close (or from the day's midnight
// when the day before was not closed) up to the day's end, or up to the moment of the close when the
// day is closed before it ends: what is sold after it belongs to the next day's close.
namespace dayclose {

struct Figures
{
    QDate day;
    // Movements after `from` and up to `to`, both to the second.
    QDateTime from;
    QDateTime to;
    // Tickets sold, at their fares: the money taken.
    qint32 saleCount = 0;
    qint64 saleAmount = 0;
    // Tickets refunded: the fare less the fee went back to the customer; the fee stays.
    qint32 refundCount = 0;
    qint64 refundPaid = 0;
    qint64 refundFees = 0;

    qint64 expected() const { return saleAmount - refundPaid; }
};

struct Close
{
    Figures figures;
    QDateTime closedAt;
    QString workstation;
    qint64 counted = 0;
    qint64 difference() const { return counted - figures.expected(); }
};

// The window's caption, the sheet's title.
QString Title();

// The refusal shown when the database was made by an earlier version without the closes table.
QString MissingTableText();

bool Available(Database& db);

// The stored close of a day, if the day is closed. Throws QrlError.
std::optional<Close> Stored(Database& db, const QDate& day);

// The figures a close of `day` made at `now` counts. Throws QrlError.
Figures Compute(Database& db, const QDate& day, const QDateTime& now);

enum class Outcome {
    Saved,
    // The day is closed already (here or by another window meanwhile).
    AlreadyClosed,
    // A day still to come cannot be closed.
    FutureDay,
};

// Stores the close of `day` with the cash counted; the figures are computed again inside the saving
// transaction, and the table's key refuses a second close of the day. Throws QrlError on failure.
Outcome Save(AppContext& ctx, const QDate& day, qint64 counted, Close* saved);

// The close sheet as a grid: one row per figure (名稱, 金額) with the close's particulars first.
modExcel::WorkbookReport Sheet(const Close& close);

// Where a day's close sheet is written: reports/日結-yyyyMMdd.pdf (and .xlsx) in the program folder.
QString SheetPath(const QString& programFolder, const QDate& day, const QString& suffix);

// Writes the close sheet as a one-page A4 PDF file, replacing a file of that name once complete.
// Throws QrlError.
void WritePdf(const QString& path, const Close& close);

// Amounts as the sheet shows them: thousands separated, a minus sign when below zero.
QString AmountText(qint64 amount);

} // namespace dayclose
