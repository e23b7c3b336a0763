#pragma once

#include "core/Clock.h"
#include "core/Interaction.h"
#include "data/Database.h"
#include "data/InstallationHold.h"
#include "data/IntegrityCheck.h"

#include <memory>

// The shared connection's logical state: it opens and closes around each helper call while the
// physical connection stays open, and transactions begun through it nest as savepoints.
struct SharedConnection
{
    Database* cnnMain = nullptr;
    bool bolConnOpen = false;
    qint16 intTransLevel = 0;
};

// The process-wide values, the clock and the interaction: one owned by main, one per test.
class AppContext
{
public:
    AppContext(std::unique_ptr<Clock> clock, std::unique_ptr<Interaction> interaction)
        : mClock(std::move(clock)), mInteraction(std::move(interaction))
    {
    }

    Clock& clock() const { return *mClock; }
    Interaction& ui() const { return *mInteraction; }

    // The one kept-open physical connection; throws when it is closed (after the backup).
    Database& db() const;

    QString programFolder;
    QString sDatabaseName;
    ConnectionString sConnectionString;
    // The program's hold of its installation folder, from before dbMain opens until after it closes.
    std::unique_ptr<InstallationHold> hold;
    // The full check of the file started at start-up; dbMain's commits wait for its verdict.
    std::shared_ptr<IntegrityCheck> startupCheck;
    std::unique_ptr<Database> dbMain;
    QString sLocalStationID;
    QString sBackupPath;
    QString strLabelID;

    SharedConnection shared;

private:
    std::unique_ptr<Clock> mClock;
    std::unique_ptr<Interaction> mInteraction;
};
