#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class AppContext;
class Database;

// First value of a query, statement execution and null-safe field readers over the shared connection.
// Values that enter a query are always bound, never pasted into its text.
namespace modDB {

// The first column of the first row as text; empty for an empty query, no row or an empty value.
// A failure is reported through the error report.
QString GetStatementValue(AppContext& ctx, const QString& selectCommandText, const QVariantList& params = {});

// The number of rows changed; -1 for an empty or failed statement, 0 when a failure was ignored.
int ExecuteNoQuery(AppContext& ctx, const QString& statement, const QVariantList& params = {},
                   int options = 0);

// Null-safe readers: an absent or null field reads as 0, empty text or false. A value out of the
// target's range throws, as a failure of the caller's step, in words that name the field by `name`
// (the column or the caption the clerk knows it by) when the caller gives one.
qint16 FieldToInteger(const QVariant& field, const QString& name = {});
qint32 FieldToLong(const QVariant& field, const QString& name = {});
float FieldToSingle(const QVariant& field, const QString& name = {});
QString FieldToString(const QVariant& field);
bool FieldToBoolean(const QVariant& field, const QString& name = {});

// Whether a value reads as a number, as the readers take it.
bool IsNumeric(const QVariant& value);

// Every row of a query as the texts a grid shows (null as empty text, stored dates in the office's form);
// the column names into `columns`.
QList<QStringList> ReadRowsAsText(Database& db, const QString& sql, const QVariantList& params,
                                  QStringList* columns = nullptr);

bool Backup(AppContext& ctx, bool silent);

// The lowest text greater than every text that begins with `prefix`, in the database's text order
// (code point order); empty when there is none. Gives a prefix search on an index a range to walk,
// whatever characters the prefix holds.
QString PrefixSuccessor(const QString& prefix);

} // namespace modDB
