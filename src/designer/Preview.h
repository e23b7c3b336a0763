#pragma once

#include <QString>
#include <QStringList>

class AppContext;
class Database;
class PreviewCanvas;

// Which sold tickets a format's preview shows.
namespace Preview {

// At most this many tickets are read for a preview.
constexpr int kMaxTickets = 50;

// The key column of a data source: the ticket number for the ticket view, none for anything else.
QString KeyColumn(const QString& dataTable);

// The keys of the first tickets of the data source, in the order the database returns them (a null
// key gives an empty text); throws QrlError for a data source without a key column.
QStringList PreviewKeys(Database& db, const QString& dataTable);

// Draws the first sheet of a format filled with the first sold tickets into the picture, through the
// print engine. An empty LabelID draws nothing. A data source without a key column is reported and
// no ticket is drawn. False when nothing was drawn or the run was left.
bool PrintPreview(AppContext& ctx, const QString& labelId, const QString& dataTable, PreviewCanvas& picture);

// The device name of the program's current printer: the one the print engine chose last, at first
// the system's default.
QString CurrentPrinterName();

} // namespace Preview
