#pragma once

#include <QList>
#include <QString>

class Database;

// Moves an office: every table of one installation into another, whichever engine each has.
namespace copydb {

// A table's rows as counted on each side before the commit (the sale days' totals are counted anew on
// the target, so its source count is the source's own).
struct TableCount
{
    QString table;
    qint64 rows = 0;
    qint64 sourceRows = 0;
};

// Copies the rows of every table the two databases share (the views are made anew from the stations),
// into a target whose tables are all empty, in one transaction: all or nothing. The rows of each table
// are counted on both sides before the commit. The sale days' totals are not copied: the target keeps
// them as the sales arrive, and they are checked against the copied sales before the commit (their
// count is the number of sale days). Throws QrlError and leaves the target as it was.
QList<TableCount> Copy(Database& from, Database& to);

} // namespace copydb
