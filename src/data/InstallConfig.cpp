#include "data/InstallConfig.h"

#include "core/QrlError.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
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

QByteArray ReadCodeSecret(const QString& programFolder)
{
    QFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inTicket = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('[')) {
            inTicket = line.compare("[Ticket]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inTicket && line.toLower().startsWith("codesecret=")) {
            return QByteArray::fromBase64(line.mid(11));
        }
    }
    return {};
}

void WriteNewCodeSecret(const QString& programFolder)
{
    QByteArray kept;
    {
        QFile old(ConfigPath(programFolder));
        if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
            bool inTicket = false;
            while (!old.atEnd()) {
                const QByteArray line = old.readLine();
                const QByteArray t = line.trimmed();
                if (t.startsWith('[')) {
                    inTicket = t.compare("[Ticket]", Qt::CaseInsensitive) == 0;
                }
                if (!inTicket) {
                    kept += line.endsWith('\n') ? line : line + '\n';
                }
            }
        }
    }
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    QSaveFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(kept);
    f.write("[Ticket]\nCodeSecret=");
    f.write(secret.toBase64());
    f.write("\n");
    if (!f.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace installconfig
