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
        QString raw = QString::fromUtf8(f.readLine());
        while (raw.endsWith(QLatin1Char('\n')) || raw.endsWith(QLatin1Char('\r'))) {
            raw.chop(1);
        }
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDatabase = line.compare(QLatin1String("[Database]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inDatabase && line.startsWith(QLatin1String("Password="), Qt::CaseInsensitive)) {
            // The value is read as written: the same text keyed the file.
            return raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
        }
    }
    return {};
}

QString PasswordProblem(const QString& password)
{
    if (!password.isEmpty() && (password.front().isSpace() || password.back().isSpace())) {
        return QStringLiteral("資料庫密碼的開頭或結尾不可以是空白");
    }
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
        return QStringLiteral("資料庫密碼不可以分行");
    }
    return {};
}

void WritePassword(const QString& programFolder, const QString& password)
{
    if (const QString problem = PasswordProblem(password); !problem.isEmpty()) {
        throw QrlError(5, problem, QStringLiteral("installconfig"));
    }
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

// One entry of the [Database] group, trimmed; empty when absent.
static QString databaseEntry(const QString& programFolder, const QString& key)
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
        if (inDatabase && line.startsWith(key + QLatin1Char('='), Qt::CaseInsensitive)) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    return {};
}

ConnectionString ReadConnection(const QString& programFolder)
{
    const QString password = ReadPassword(programFolder);
    if (databaseEntry(programFolder, QStringLiteral("Engine")).compare(QLatin1String("postgresql"), Qt::CaseInsensitive)
        == 0) {
        return ConnectionString::onServer(databaseEntry(programFolder, QStringLiteral("Server")), password);
    }
    return ConnectionString(QDir(programFolder).filePath(QStringLiteral("qrl.mdb")), password);
}

void WriteServer(const QString& programFolder, const QString& server, const QString& password)
{
    QSaveFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write("[Database]\nEngine=postgresql\nServer=");
    f.write(server.toUtf8());
    f.write("\n");
    if (!password.isEmpty()) {
        f.write("Password=");
        f.write(password.toUtf8());
        f.write("\n");
    }
    if (!f.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()), QStringLiteral("installconfig"));
    }
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace installconfig
