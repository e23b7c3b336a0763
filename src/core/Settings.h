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

    // How far one printer of this workstation puts its print from where the format says, corrected by
    // moving every item of every format printed there: millimetres right and down (negative: left, up).
    struct PrinterCorrection
    {
        double x = 0;
        double y = 0;
    };
    static PrinterCorrection printerCorrection(const QString& printer);
    // False when the store is not writable. A correction of 0 and 0 removes the printer's entry.
    static bool savePrinterCorrection(const QString& printer, const PrinterCorrection& correction);
};
