#pragma once

#include "data/Database.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

// The engine's check of a whole database file, run on a connection and a thread of its own so that a
// program starts at once whatever the file's size. Meanwhile every page the program reads is checked
// by the cipher on its way in, and its commits wait for the verdict (SqliteDatabase::guardCommitsWith).
// The check touches nothing but its own connection.
class IntegrityCheck
{
  public:
    // Starts the check of the file at once.
    explicit IntegrityCheck(ConnectionString cs);
    // Stops a check still running and waits for its thread.
    ~IntegrityCheck();
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Waits for the end of the check (and for the whenFinished call): what it found wrong, empty when
    // the file is whole.
    QStringList verdict();
    bool finished() const;
    // Runs once the check has ended, on the check's thread (or at once on the caller's when it already
    // has); whoever reacts on a window's thread posts it there.
    void whenFinished(std::function<void()> done);

  private:
    void run(const ConnectionString& cs);

    mutable std::mutex mMutex;
    std::condition_variable mEnded;
    bool mFinished = false;
    bool mReported = false;
    bool mStopping = false;
    QStringList mProblems;
    sqlite3* mRunning = nullptr;
    std::function<void()> mDone;
    std::thread mThread;
};
