#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

// What the reference windows show: a source's column names and its rows, read at once so the grid
// keeps its contents after the source is let go.
namespace reference {

struct GridData
{
    QStringList headings;
    QList<QVariantList> rows;
};

// Every row and column of a query. Throws QrlError when the query fails.
GridData ReadGrid(Database& db, const QString& sql);

// The sources of the windows. The station table in the order its rows were stored, as the file lists it.
QString StationSource(Database& db);
QString TrainTimeSource();
// Carriage class 1 or 2.
QString TicketPriceSource(int carriageClass);

// A cell value as the grids show it: empty for null.
QString CellText(const QVariant& value);

} // namespace reference
