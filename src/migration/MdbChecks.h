#pragma once

#include "migration/MdbImport.h"

#include <QHash>
#include <QSet>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

// What a row must look like to be taken for the office's own data rather than damage read as values.
namespace mdbimport {

// How a row is named in the import's problems: its table, its number and its key.
QString RowLabel(const TargetTable& t, qint64 rowNumber, const QVariantList& row);

// The checks of every converted row. Tables are checked in import order, so the station, train and code
// tables are known before the fares, seats and sales refer to them; what a table's rows hold is
// remembered for the tables that follow, and its keys and seats for its own later rows.
class RowChecks
{
  public:
    RowChecks();
    ~RowChecks();
    RowChecks(const RowChecks&) = delete;
    RowChecks& operator=(const RowChecks&) = delete;

    // Starts the rows of a table, which holds about expectedRows.
    void begin(const TargetTable& t, qint64 expectedRows);
    // The row's problem as the import reports it, or an empty string when the row passes.
    QString check(qint64 rowNumber, const QVariantList& row);

  private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace mdbimport
