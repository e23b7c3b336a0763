#include "data/IntegrityCheck.h"

#include "core/QrlError.h"
#include "data/SqliteDatabase.h"

#include <sqlcipher/sqlite3.h>

IntegrityCheck::IntegrityCheck(ConnectionString cs) : mThread([this, cs = std::move(cs)] { run(cs); }) {}

IntegrityCheck::~IntegrityCheck()
{
    {
        const std::lock_guard lock(mMutex);
        mStopping = true;
        if (mRunning) {
            sqlite3_interrupt(mRunning);
        }
    }
    mThread.join();
}

void IntegrityCheck::run(const ConnectionString& cs)
{
    QStringList problems;
    try {
        const auto db = SqliteDatabase::open(cs, Database::OpenMode::ReadOnly);
        // Each page is read once: a cache of its own would only take memory from the program's.
        db->executeScript(QStringLiteral("PRAGMA cache_size=-2048;"));
        {
            const std::lock_guard lock(mMutex);
            mRunning = mStopping ? nullptr : db->handle();
        }
        if (mRunning) {
            problems = db->integrityProblems(true);
        }
        const std::lock_guard lock(mMutex);
        mRunning = nullptr;
    } catch (const QrlError& e) {
        const std::lock_guard lock(mMutex);
        mRunning = nullptr;
        // A check stopped on the way found nothing; a file it could not read through is not taken for whole.
        if (!mStopping) {
            problems << e.description();
        }
    }
    std::function<void()> done;
    {
        const std::lock_guard lock(mMutex);
        mProblems = problems;
        mFinished = true;
        done = std::move(mDone);
    }
    if (done) {
        done();
    }
    // Whoever has the verdict knows the news of it is on its way.
    {
        const std::lock_guard lock(mMutex);
        mReported = true;
    }
    mEnded.notify_all();
}

QStringList IntegrityCheck::verdict()
{
    std::unique_lock lock(mMutex);
    mEnded.wait(lock, [this] { return mReported; });
    return mProblems;
}

bool IntegrityCheck::finished() const
{
    const std::lock_guard lock(mMutex);
    return mFinished;
}

void IntegrityCheck::whenFinished(std::function<void()> done)
{
    {
        const std::lock_guard lock(mMutex);
        if (!mFinished) {
            mDone = std::move(done);
            return;
        }
    }
    done();
}
