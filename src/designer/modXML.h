#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QDomDocument;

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
// The reader compares each attribute with every earlier one of its element, so a start tag with a
// few hundred thousand attributes would take minutes: the count per element and in all is bounded
// before the reader sees the file.
constexpr int kMaxAttributesPerElement = 64;
constexpr qint64 kMaxAttributes = 10000;
// An exported file holds no comments or processing instructions; a few are tolerated.
constexpr qint64 kMaxMarkup = 10000;

// Why a file could not be read, with the place the reader stopped at.
struct LoadFailure
{
    qint64 code = 0;
    QString reason;
    qint64 line = 0;
    qint64 column = 0;
    qint64 offset = 0;
    QString sourceText;
};

// Checks the bytes of a file against the limits above and, when they pass, parses them into doc.
// A document type declaration, an entity reference, a text that is not well-formed or a limit
// exceeded gives the failure; doc is then left unusable.
std::optional<LoadFailure> LoadDocument(const QByteArray& bytes, QDomDocument& doc);

// Writes the rows of each query as elements named after the parallel table name, in list order, to
// path (replacing any file there, atomically). Texts come back exactly: a carriage return is written
// as a reference and a null value as an empty element marked xsi:nil; a text holding a character XML
// cannot carry is refused. False when the lists are empty or differ in length,
// when a query returns no rows (the file is still written) or when a failure was reported.
bool ExportTable(AppContext& ctx, const QList<TableQuery>& queries, const QStringList& tableNames,
                 const QString& path);

// Appends the rows of the file's elements named after each table (exact letter case) to that table,
// all in one transaction or none. The first table holds the formats, the others their parts: a part
// must belong to a format of the same file, and a format already stored is refused, so an import
// never adds to or replaces one. Column elements match in any letter case; unknown elements are
// ignored; an element marked xsi:nil (and an empty number) is null. Refusals are told to the user,
// other failures go through the error report. True when everything went in.
bool ImportTable(AppContext& ctx, const QString& path, const QStringList& tableNames);

} // namespace modXML
