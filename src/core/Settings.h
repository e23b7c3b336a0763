#pragma once

#include <QString>

// The per-user settings store of application "QRL". The only place its keys are written.
// A missing entry reads as empty text.
class Settings
{
public:
    static QString localStationID();
    static QString backupPath();
    static QString ticketFormatID();

    // Writes all three entries as they stand, empty ones included; false when the store is not writable.
    static bool save(const QString& localStationID, const QString& ticketFormatID, const QString& backupPath);
};
