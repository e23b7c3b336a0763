/*
 * Reads and writes qrl.conf, a text file of groups in square brackets, and finds the folder that
 * holds it. [Database] says where the data lives and with which password; [Ticket] holds the
 * secrets for ticket codes. Each reader goes through the file line by line and keeps nothing
 * between calls. Each writer builds the whole body of one group and passes it to replaceGroup,
 * which carries the other groups over and has writeConfig replace the file in one step. Passwords
 * and secrets are given to the log's list of secrets as they are read.
 */
#include "data/InstallConfig.h"

#include "core/DataFiles.h"
#include "core/Log.h"
#include "core/QrlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace installconfig {

QString ConfigPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("qrl.conf"));
}

namespace {

// Writes the whole of qrl.conf atomically, readable by its owner (and the office's group) only.
void writeConfig(const QString& programFolder, const QByteArray& content)
{
    // The content goes to a temporary file that commit() renames over qrl.conf, so a reader finds
    // either the old file or the new one, whole.
    QSaveFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()),
                       QStringLiteral("installconfig"));
    }
    // The password and the ticket code secret: the owner's, or the office group's, only.
    // The office's group reads it (its clerks' program needs the password) but never rewrites it.
    const QFileDevice::Permissions permissions =
        datafiles::PermissionsIn(programFolder) & ~QFileDevice::Permissions(QFileDevice::WriteGroup);
    // Set before the content, so the permissions are in place before a secret is written.
    f.setPermissions(permissions);
    // The result needs no test here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving the old file in place.
    f.write(content);
    if (!f.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入設定檔：%1").arg(f.fileName()),
                       QStringLiteral("installconfig"));
    }
    QFile::setPermissions(f.fileName(), permissions);
}

// Replaces one group of qrl.conf (its header and entries) with body, keeping every other group as it is.
void replaceGroup(const QString& programFolder, const QByteArray& header, const QByteArray& body)
{
    // Collects every line outside the group, including lines before the first header. A missing
    // file leaves it empty, so the first write creates qrl.conf.
    QByteArray kept;
    QFile old(ConfigPath(programFolder));
    if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inGroup = false;
        while (!old.atEnd()) {
            const QByteArray line = old.readLine();
            const QByteArray t = line.trimmed();
            if (t.startsWith('[')) {
                // Each header line decides anew, so if the group occurs twice both copies are
                // dropped and the new body replaces them.
                inGroup = t.compare(header, Qt::CaseInsensitive) == 0;
            }
            if (!inGroup) {
                // A last line without a line break gets one; otherwise the header added after it
                // would join that line and no longer be recognised.
                kept += line.endsWith('\n') ? line : line + '\n';
            }
        }
        old.close();
    }
    // The database's group leads, as the file has always begun.
    const QByteArray group = body.isEmpty() ? QByteArray() : header + '\n' + body;
    // An empty body removes the group with its header. Any group but [Database] moves to the end:
    // rewriting [Ticket] in a file of [Database], [Ticket], [X] gives [Database], [X], [Ticket].
    writeConfig(programFolder, header == "[Database]" ? group + kept : kept + group);
}

} // namespace

QString ReadPassword(const QString& programFolder)
{
    QFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inDatabase = false;
    while (!f.atEnd()) {
        QString raw = QString::fromUtf8(f.readLine());
        // Only the line end is cut from raw, because spaces may belong to the password.
        while (raw.endsWith(QLatin1Char('\n')) || raw.endsWith(QLatin1Char('\r'))) {
            raw.chop(1);
        }
        // The trimmed copy serves to recognise headers and the key; the value is cut from raw
        // after its first '=', so "Password=a=b" gives "a=b".
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDatabase = line.compare(QLatin1String("[Database]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inDatabase && line.startsWith(QLatin1String("Password="), Qt::CaseInsensitive)) {
            // The value is read as written: the same text keyed the file. It never reaches the log.
            const QString password = raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
            qrllog::AddSecret(password);
            return password;
        }
    }
    return {};
}

QString PasswordProblem(const QString& password)
{
    // Emptiness is tested first because front() and back() need at least one character. An empty
    // password passes this function; NewPasswordProblem refuses it for its length.
    if (!password.isEmpty() && (password.front().isSpace() || password.back().isSpace())) {
        return QStringLiteral("資料庫密碼的開頭或結尾不可以是空白");
    }
    // A line break would end the entry, and ReadPassword would return only the part before it.
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
        return QStringLiteral("資料庫密碼不可以分行");
    }
    return {};
}

QString NewPasswordProblem(const QString& password)
{
    if (const QString problem = PasswordProblem(password); !problem.isEmpty()) {
        return problem;
    }
    // Counts code points, not UTF-16 units: six emoji outside the basic plane have a size() of 12
    // but count as 6 and are refused.
    if (const qsizetype length = password.toUcs4().size(); length < kNewPasswordMinimum) {
        return QStringLiteral("資料庫密碼太短：至少要 %1 個字元，這個密碼只有 %2 個字元")
            .arg(kNewPasswordMinimum)
            .arg(length);
    }
    return {};
}

void WritePassword(const QString& programFolder, const QString& password)
{
    if (const QString problem = PasswordProblem(password); !problem.isEmpty()) {
        throw QrlError(5, problem, QStringLiteral("installconfig"));
    }
    // Password= becomes the group's only entry. Engine= and Server= are not carried over, so
    // ReadConnection then chooses qrl.mdb.
    replaceGroup(programFolder, "[Database]", "Password=" + password.toUtf8() + "\n");
}

namespace {

// The [Ticket] group: the secret that signs new codes, and those it replaced, which still check the
// codes printed under them.
struct CodeSecrets
{
    QByteArray signing;
    QList<QByteArray> earlier;
};

CodeSecrets readCodeSecrets(const QString& programFolder)
{
    CodeSecrets secrets;
    QFile f(ConfigPath(programFolder));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A file that cannot be opened gives the same result as one without secrets.
        return secrets;
    }
    bool inTicket = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('[')) {
            inTicket = line.compare("[Ticket]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inTicket) {
            continue;
        }
        // Lower case serves only to match the key. The value is cut from the original line, since
        // base64 distinguishes case; 11 and 19 are the lengths of the two keys with their '='.
        const QByteArray lower = line.toLower();
        if (lower.startsWith("codesecret=")) {
            secrets.signing = QByteArray::fromBase64(line.mid(11));
            qrllog::AddSecret(QString::fromLatin1(line.mid(11)));
        } else if (lower.startsWith("earliercodesecrets=")) {
            for (const QByteArray& part : line.mid(19).split(',')) {
                // The log is given the base64 text, the form in which the secret stands in the
                // file.
                qrllog::AddSecret(QString::fromLatin1(part.trimmed()));
                // Parts that decode to nothing, as after a trailing comma, are left out, so no
                // empty secret is ever used for checking.
                if (const QByteArray s = QByteArray::fromBase64(part.trimmed()); !s.isEmpty()) {
                    secrets.earlier << s;
                }
            }
        }
    }
    return secrets;
}

// Rewrites the [Ticket] group, keeping the file's other entries as they are.
void writeCodeSecrets(const QString& programFolder, const CodeSecrets& secrets)
{
    QByteArray body;
    // Without a signing secret the body stays empty, and replaceGroup removes the group.
    if (!secrets.signing.isEmpty()) {
        body += "CodeSecret=" + secrets.signing.toBase64() + "\n";
        if (!secrets.earlier.isEmpty()) {
            QByteArrayList encoded;
            for (const QByteArray& s : secrets.earlier) {
                encoded << s.toBase64();
            }
            body += "EarlierCodeSecrets=" + encoded.join(',') + "\n";
        }
    }
    replaceGroup(programFolder, "[Ticket]", body);
}

} // namespace

QByteArray ReadCodeSecret(const QString& programFolder)
{
    return readCodeSecrets(programFolder).signing;
}

QList<QByteArray> ReadCheckSecrets(const QString& programFolder)
{
    const CodeSecrets secrets = readCodeSecrets(programFolder);
    QList<QByteArray> all;
    // An installation without a signing secret must not put an empty one in the list.
    if (!secrets.signing.isEmpty()) {
        all << secrets.signing;
    }
    return all + secrets.earlier;
}

void WriteNewCodeSecret(const QString& programFolder, EarlierCodes earlierCodes)
{
    CodeSecrets secrets = readCodeSecrets(programFolder);
    // The replaced secret goes to the front, so the earlier ones stay newest first: signing A with
    // earlier B, C becomes earlier A, B, C. With Refuse, A is not kept either.
    if (earlierCodes == EarlierCodes::Check && !secrets.signing.isEmpty()) {
        secrets.earlier.prepend(secrets.signing);
    } else if (earlierCodes == EarlierCodes::Refuse) {
        secrets.earlier.clear();
    }
    // 32 random bytes; fillRange counts in 32-bit words, hence 32 / 4 = 8.
    secrets.signing = QByteArray(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secrets.signing.data()),
                                          secrets.signing.size() / 4);
    writeCodeSecrets(programFolder, secrets);
}

void CopyCodeSecrets(const QString& fromFolder, const QString& toFolder)
{
    const CodeSecrets secrets = readCodeSecrets(fromFolder);
    // A source without a signing secret leaves the target's file untouched, so its own secrets
    // remain.
    if (!secrets.signing.isEmpty()) {
        writeCodeSecrets(toFolder, secrets);
    }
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
        // The whole line is trimmed here, which suits Engine= and Server=. The password needs
        // ReadPassword, which keeps its spaces.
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
    // Only "postgresql", in any case, selects the server; a missing or different Engine= means the
    // file in the folder.
    if (databaseEntry(programFolder, QStringLiteral("Engine"))
            .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0) {
        return ConnectionString::onServer(databaseEntry(programFolder, QStringLiteral("Server")), password);
    }
    return ConnectionString(QDir(programFolder).filePath(QStringLiteral("qrl.mdb")), password);
}

void WriteServer(const QString& programFolder, const QString& server, const QString& password)
{
    QByteArray body = "Engine=postgresql\nServer=" + server.toUtf8() + "\n";
    // With an empty password the entry is left out altogether, and ReadPassword then returns empty
    // text.
    if (!password.isEmpty()) {
        body += "Password=" + password.toUtf8() + "\n";
    }
    replaceGroup(programFolder, "[Database]", body);
}

QString SystemFolder()
{
    return QStringLiteral("/var/lib/qrl");
}

FolderSearch FindInstallFolder(const QString& optionFolder, const QString& environmentFolder,
                               const QString& programFolder, const QString& systemFolder)
{
    FolderSearch search;
    // True when the folder holds qrl.conf; it becomes the search's folder then.
    const auto look = [&search](const QString& folder, const QString& how) {
        const QString path = QDir(folder).absolutePath();
        // Noted before the test, so the list also shows the places that held no qrl.conf. Giving
        // both values to one arg() call keeps a "%2" in a folder's name from being replaced.
        search.lookedAt << QStringLiteral("%1（%2）").arg(path, how);
        if (QFileInfo(ConfigPath(path)).isFile()) {
            search.folder = path;
        }
        return !search.folder.isEmpty();
    };
    // For a folder named by option or environment the result of look is ignored: when qrl.conf is
    // not there, search.folder stays empty and no other place is tried.
    if (!optionFolder.isEmpty()) {
        look(optionFolder, QStringLiteral("--folder"));
    } else if (!environmentFolder.isEmpty()) {
        // An empty program folder is skipped, because QDir takes an empty path as the current
        // directory. If the program's folder holds no qrl.conf, lookedAt ends up with two entries,
        // that folder and the system's.
        look(environmentFolder, QStringLiteral("QRL_FOLDER"));
    } else if (programFolder.isEmpty() || !look(programFolder, QStringLiteral("程式所在資料夾"))) {
        look(systemFolder, QStringLiteral("售票處的安裝資料夾"));
    }
    return search;
}

QString NoInstallFolderText(const FolderSearch& search)
{
    // The final arg() belongs to the last literal alone, so a "%1" in a listed folder's name stays
    // as it is.
    return QStringLiteral("找不到售票系統的安裝資料夾（其中應有 qrl.conf）。已查看：\r\n    ") +
           search.lookedAt.join(QStringLiteral("\r\n    ")) +
           QStringLiteral("\r\n\r\n請系統管理者以 qrl-admin init-db %1 建立安裝資料夾，"
                          "或以 --folder 資料夾 或環境變數 QRL_FOLDER 指定。")
               .arg(SystemFolder());
}

} // namespace installconfig
