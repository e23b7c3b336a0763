#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/QrlError.h"

class Database;
struct BatchStatement;
struct ConnectionString;

// Builds a database from the schema: the same code makes the installation's file and every test's fixture.
namespace schema {

// Tables, indexes and views; with demo, the invented reference data and the demo ticket format.
void Create(Database& db, bool demo);

// The fare and timetable cross views have one column per station: made anew from the station list.
void CreateCrossViews(Database& db);

// Adds to a database made by an earlier version what this one expects: the reprint log, the day's
// closes, their indexes, the sale days' kept totals (filled from the stored sales), the ticket view's
// reprint count and the format items' QR code size. Returns what it added (empty when the database
// already had everything). Throws QrlError.
QStringList Upgrade(Database& db);

// The table of each sale day's counts and amounts, kept up to date by every change of a sale in the
// change's own transaction (AddToSalesDay). It is derived from the sales: a copy counts it anew.
QString SalesDaysTable();

// What a change of sales adds to its day's kept totals (negative to take away).
struct DayFigures
{
    qint64 sold = 0;
    qint64 amount = 0;
    qint64 refunded = 0;
    qint64 fees = 0;
};

// The statements that add figures to a station's row of a sale day's kept totals, run by the same
// transaction that changes the sales: one on the server, on the file a row made when missing and its
// update. The station is the saving window's; an empty one for totals counted from the sales.
QList<BatchStatement> AddToSalesDay(Database& db, const QDate& day, const QString& station,
                                    const DayFigures& figures);

// The sequence the server hands out transaction numbers from (schema/server/numbering.sql).
QString TransactionSequence();

// Moves the server's transaction number sequence past the highest transaction number stored, for
// whoever stored sales with their numbers (a copy, an import, init-db and upgrade themselves); nothing
// on the file, whose saves take the number after the highest stored. Throws QrlError.
void KeepTransactionNumbersAhead(Database& db);

// Counts the kept totals anew from the stored sales, replacing what the table held. Throws QrlError.
void FillSalesDays(Database& db);

// The days whose kept totals differ from their sales counted anew; empty when they all agree.
// Throws QrlError.
QStringList SalesDaysDisagreement(Database& db);

// What a table's rows are ordered by to read them in the order they were stored: its rowid, or on the
// file a table stored by its key (the sales of files made since) its key's columns, whose values are
// handed out increasing. Empty on a server made by an earlier version, whose tables keep no such order.
QString StoredOrder(Database& db, const QString& table);

// Whether a table lists its rows in the order they were stored (StoredOrder): every table of the file,
// and of a server once made or upgraded by this version.
bool HasStoredOrder(Database& db, const QString& table);

// The form of the database this version makes and reads, raised with every change that Upgrade makes.
// A database records its own form beside its tables (the file in its header's user version, the server
// in the comment of the version table), so that no table or page of the data changes for it; one made
// before forms were recorded is at level 0.
int Level();
int LevelOf(Database& db);

// Refuses, at start-up, a database not in this version's form: an older one with the upgrade command to
// run on the folder (before anyone sells on it), a newer one naming both forms. Throws QrlError.
void CheckLevel(Database& db, const QString& folder);

// The tables every installation's database holds.
QStringList RequiredTables();
// Every table the program keeps: the required ones, the timetable, and the records a database made
// by an earlier version gets from upgrade (the reprint log, the day closes, the kept day totals).
QStringList OfficeTables();

// Refuses a database that is not a whole installation's: one without the program's tables, or one
// whose engine check finds damage. Throws QrlError of kind Damaged; creates and changes nothing.
void CheckInstalled(Database& db);
// The first half of it, which takes no longer for a larger file: the program's tables are there.
void CheckTables(Database& db);
// What CheckInstalled throws for a file whose engine check found damage.
QrlError DamagedError(const QString& path);

// Creates FOLDER/qrl.mdb keyed with the password; refuses to touch an existing file.
// Throws QrlError on any failure and leaves no half-made file behind.
void CreateDatabaseFile(const QString& path, const QString& password, bool demo);

// Creates the tables, views and indexes in an empty server database; refuses one that has tables.
// All or nothing: throws QrlError and leaves the database as it was.
void CreateOnServer(const ConnectionString& cs, bool demo);

} // namespace schema
