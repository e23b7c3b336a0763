/*
 * Reads and writes the user's settings in an INI file through QSettings. Each call opens its own
 * store, so nothing is kept here between calls. Both saving methods write their values, sync, and
 * return the store's status.
 */
#include "core/Settings.h"

#include <QSettings>
#include <QUrl>

namespace {

QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QRL"),
                     QStringLiteral("QRL"));
}

QString read(const char* key)
{
    return store().value(QLatin1String(key), QString()).toString();
}

} // namespace

QString Settings::localStationID()
{
    return read("Station/LocalStationID");
}

QString Settings::backupPath()
{
    return read("System/BackupPath");
}

QString Settings::ticketFormatID()
{
    return read("TicketFormat/TicketFormatID");
}

bool Settings::save(const QString& localStationID, const QString& ticketFormatID, const QString& backupPath)
{
    QSettings s = store();
    s.setValue(QStringLiteral("Station/LocalStationID"), localStationID);
    s.setValue(QStringLiteral("TicketFormat/TicketFormatID"), ticketFormatID);
    s.setValue(QStringLiteral("System/BackupPath"), backupPath);
    // setValue only changes the values in memory; without sync the status below would not yet tell
    // whether the file could be written.
    s.sync();
    return s.status() == QSettings::NoError;
}

namespace {

// A queue's name may hold "/" or "\\", which the store would read as groups: the key is its escaped form.
QString printerKey(const QString& printer)
{
    // A queue "A/B" gets the key "Printers/A%2FB", one group of its own.
    return QStringLiteral("Printers/") + QString::fromLatin1(QUrl::toPercentEncoding(printer));
}

} // namespace

Settings::PrinterCorrection Settings::printerCorrection(const QString& printer)
{
    QSettings s = store();
    const QString key = printerKey(printer);
    return {s.value(key + QStringLiteral("/CorrectionX"), 0.0).toDouble(),
            s.value(key + QStringLiteral("/CorrectionY"), 0.0).toDouble()};
}

bool Settings::savePrinterCorrection(const QString& printer, const PrinterCorrection& correction)
{
    QSettings s = store();
    const QString key = printerKey(printer);
    // Removing the group drops both values, and printerCorrection then reads its default of 0.0
    // for each, so the result is the same as storing zeros.
    if (correction.x == 0 && correction.y == 0) {
        s.remove(key);
    } else {
        s.setValue(key + QStringLiteral("/CorrectionX"), correction.x);
        s.setValue(key + QStringLiteral("/CorrectionY"), correction.y);
    }
    s.sync();
    return s.status() == QSettings::NoError;
}
