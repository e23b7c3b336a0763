#include "core/Settings.h"

#include <QSettings>

namespace {

QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QRL"), QStringLiteral("QRL"));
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
    s.sync();
    return s.status() == QSettings::NoError;
}
