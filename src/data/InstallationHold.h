#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// Who has an installation open, in a way the admin tool can see: every program that opens the
// installation holds the folder's lock file shared for as long as it runs, and an admin command that
// replaces or rebuilds the database holds it alone. Each holder leaves a note beside it (program, pid,
// user, host, since when) that lives exactly as long as its hold: the system releases both when the
// process ends, however it ends.
class InstallationHold
{
  public:
    enum class Mode {
        Shared,    // a program working on the database
        Exclusive, // a command that replaces or rebuilds it: no one else may have it open
    };

    struct Holder
    {
        QString program;
        qint64 pid = 0;
        QString user;
        QString host;
        QDateTime since;
        bool exclusive = false;
        // "qrl (pid 4711, user clerk, host window-1, since 2026-12-19 08:00:03)"
        QString text() const;
    };

    // Takes the folder's hold for the program named (e.g. "qrl", "qrl-admin upgrade"). Null when
    // another holder's hold stands in the way, with those holders in heldBy. A folder where the lock
    // file cannot be made (read-only) gives a hold that holds nothing: whatever needs to write there
    // fails with its own message.
    static std::unique_ptr<InstallationHold> take(const QString& folder, Mode mode, const QString& program,
                                                  QList<Holder>* heldBy);
    // Those holding the folder now; notes of ended holders are cleared on the way.
    static QList<Holder> holders(const QString& folder);

    ~InstallationHold();
    InstallationHold(const InstallationHold&) = delete;
    InstallationHold& operator=(const InstallationHold&) = delete;

    // The lock file every holder takes.
    static QString lockFile(const QString& folder);

  private:
    InstallationHold() = default;

    int mLock = -1;
    int mNote = -1;
    QString mNotePath;
};
