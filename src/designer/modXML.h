#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class AppContext;

// The exchange file of ticket formats: one element per table row inside a "dataroot" root.
namespace modXML {

// One query of an export; its values are bound, never pasted into the text.
struct TableQuery
{
    QString sql;
    QVariantList params;
};

// Limits on a file to be read: a format file is a few kilobytes, so anything far beyond is refused
// before it can exhaust memory or time.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
constexpr int kMaxDepth = 32;
constexpr qint64 kMaxElements = 200000;

// Writes the rows of each query as elements named after the parallel table name, in list order, to
// path (replacing any file there, atomically). False when the lists are empty or differ in length,
// when a query returns no rows (the file is still written) or when a failure was reported.
bool ExportTable(AppContext& ctx, const QList<TableQuery>& queries, const QStringList& tableNames,
                 const QString& path);

// Appends the rows of the file's elements named after each table (exact letter case) to that table.
// Column elements match in any letter case; unknown elements are ignored. A row that duplicates a
// key asks whether to stop; other failures go through the error report. True when all went in.
bool ImportTable(AppContext& ctx, const QString& path, const QStringList& tableNames);

} // namespace modXML
