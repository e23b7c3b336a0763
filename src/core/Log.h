#pragma once

#include <QLoggingCategory>
#include <QString>

// The log that whoever supports an office reads afterwards: start and exit, start-up refusals, error
// reports, refused saves and what the clerk was told, every backup. One message handler takes every
// message of the process, the toolkit's own included.
Q_DECLARE_LOGGING_CATEGORY(lcStart)  // qrl.start: start, exit, start-up refusals
Q_DECLARE_LOGGING_CATEGORY(lcError)  // qrl.error: error reports, refusals shown to the user
Q_DECLARE_LOGGING_CATEGORY(lcSave)   // qrl.save: sales and refunds that were not stored, and why
Q_DECLARE_LOGGING_CATEGORY(lcBackup) // qrl.backup: each backup's start, end, size and time, or failure
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)  // qrl.admin: qrl-admin's commands and their outcome

namespace qrllog {

enum class Target { Journal, File };

// Installs the message handler for the program named: the systemd journal when the process runs under
// it (its standard error is the journal's stream), else the file below.
void Install(const QString& program);
Target CurrentTarget();

// $XDG_STATE_HOME/qrl/qrl.log (~/.local/state/qrl/qrl.log); when it passes MaxFileBytes it becomes
// qrl.log.1 (and that qrl.log.2, …), keeping KeptFiles earlier files.
QString FilePath();
constexpr qint64 MaxFileBytes = 1024 * 1024;
constexpr int KeptFiles = 3;

// A text that never reaches the log: every message is written with it masked. The installation's
// password and code secrets are registered where they are read.
void AddSecret(const QString& secret);
QString Masked(const QString& text);

// A message's lines joined into one line of the log.
QString OneLine(const QString& text);

} // namespace qrllog
