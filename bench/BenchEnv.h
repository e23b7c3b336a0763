#pragma once

#include "data/AppContext.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A program folder for a benchmark: the demo database with `sales` generated rows. Databases with
// generated sales are kept in the build folder (bench-data/) and copied, so a million rows are made once.
class BenchEnv
{
  public:
    explicit BenchEnv(qint64 sales = 0);

    static QString password() { return QStringLiteral("bench-5283705926"); }
    const QString& folder() const { return mFolder; }
    QString databasePath() const;
    // A context with dbMain open, station A001, format T01, a clock on the fixed day and a silent
    // interaction.
    AppContext& ctx();

  private:
    QTemporaryDir mDir;
    QString mFolder;
    std::unique_ptr<AppContext> mCtx;
};

// An interaction that answers every prompt with its safest choice and prints it, for benchmarks.
std::unique_ptr<Interaction> makeSilentInteraction();

// The cache folder of generated databases.
QString benchDataFolder();

// A day after every generated sale, so that exactly the thousand sales made on it by reportDayContext() fall
// on it.
inline const QDate kReportDay(2027, 1, 10);

// Ten years of sales (a million rows) and a thousand of them on kReportDay; made once per program.
AppContext& reportDayContext();

// One environment per number of stored sales, made on first use and kept for the program's run.
BenchEnv& sharedBenchEnv(qint64 sales);

// A figure of /proc/self/status in MB: "VmRSS:" the resident memory now, "VmHWM:" its peak so far.
double processMegabytes(const char* field);
