#pragma once

#include <QString>
#include <QStringList>

class Database;

// Which sold tickets a format's preview shows.
namespace Preview {

// At most this many tickets are read for a preview.
constexpr int kMaxTickets = 50;

// The key column of a data source: the ticket number for the ticket view, none for anything else.
QString KeyColumn(const QString& dataTable);

// The keys of the first tickets of the data source, in the order the database returns them (a null
// key gives an empty text); throws QrlError for a data source without a key column.
QStringList PreviewKeys(Database& db, const QString& dataTable);

} // namespace Preview
