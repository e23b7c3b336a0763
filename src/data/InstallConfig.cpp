#include "data/InstallConfig.h"

#include "core/QrlError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace installconfig {

QString ConfigPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("qrl.conf"));
}

QString ReadPassword(const QString& programFolder)
{
    QFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inDatabase = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDatabase = line.compare(QLatin1String("[Database]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inDatabase && line.startsWith(QLatin1String("Password="), Qt::CaseInsensitive)) {
            return line.mid(9);
        }
    }
    return {};
}

void WritePassword(const QString& programFolder, const QString& password)
{
    QSaveFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write("[Database]\nPassword=");
    f.write(password.toUtf8());
    f.write("\n");
    if (!f.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace installconfig
