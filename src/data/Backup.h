#pragma once

#include <QDate>
#include <QString>

// The weekday backup's names and message texts.
namespace backup {

// What the exit backup of a server installation says instead of copying a file.
extern const QString kServerBackupNote;

// backupPath (ending in the folder separator) + "備份資料檔-0" + weekday (Monday 1 … Sunday 7) + "-qrl.bak".
QString FileName(const QString& backupPath, const QDate& today);

// The size in MB, a half rounding to the even neighbour.
qint64 SizeInMegabytes(qint64 bytes);

// "備份完畢，共使用mm分ss秒" and the path and size lines.
QString DoneMessage(qint64 elapsedSeconds, const QString& fileName, qint64 bytes);

} // namespace backup

// What a clerk and the administrator are told about a damaged database, and the leftovers of a copy
// that was killed.
namespace backup {

// The newest weekday copy in the folder (each one was checked before it replaced anything); empty
// when there is none.
QString LatestBackup(const QString& backupPath);

// Where the damage advice looks for the last backup and which folder the restore names; set at start-up.
void SetDamageAdvice(const QString& programFolder, const QString& backupPath);
// "最近一次的備份：…" and how the administrator restores it; empty before SetDamageAdvice.
QString DamageAdvice();

// Removes the temporary copies that backups killed before their end left in the folder.
void RemoveLeftovers(const QString& backupPath);

} // namespace backup
