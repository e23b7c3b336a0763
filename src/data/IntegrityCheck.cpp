#include "data/IntegrityCheck.h"

#include "core/QrlError.h"
#include "data/SqliteDatabase.h"

#include <sqlcipher/sqlite3.h>

#include <chrono>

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
    mEnded.notify_all();
    mThread.join();
}

void IntegrityCheck::run(const ConnectionString& cs)
{
    QStringList problems;
    // Another window writing or recovering the file may hold it for a moment: tried again a few times.
    constexpr int kTries = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            const auto db = SqliteDatabase::open(cs, Database::OpenMode::ReadOnly);
            // Each page is read once: a cache of its own would only take memory from the program's.
            db->executeScript(QStringLiteral("PRAGMA cache_size=-2048;"));
            bool running = false;
            {
                const std::lock_guard lock(mMutex);
                running = !mStopping;
                mRunning = running ? db->handle() : nullptr;
            }
            if (running) {
                problems = db->integrityProblems(true);
            }
            const std::lock_guard lock(mMutex);
            mRunning = nullptr;
            break;
        } catch (const QrlError& e) {
            std::unique_lock lock(mMutex);
            mRunning = nullptr;
            if (mStopping) {
                // A check stopped on the way found nothing.
                break;
            }
            if (e.kind() == QrlError::Kind::LockTimeout && attempt < kTries) {
                mEnded.wait_for(lock, std::chrono::milliseconds(500), [this] { return mStopping; });
                continue;
            }
            // A file the check could not read through is not taken for whole.
            problems << e.description();
            break;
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
