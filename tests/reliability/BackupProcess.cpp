// The exit backup of one window in a process of its own: the installation folder's database is copied
// to the folder's weekday file, as the program does when it closes. Prints "done" or the message shown.
#include "core/Clock.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "data/modDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

class Recorder : public Interaction
{
public:
    using Interaction::message;
    MsgResult message(const MessageRequest& request) override
    {
        last = request.text;
        return request.defaultButton.value_or(MsgResult::Ok);
    }
    int errorReport(const QString& reportText) override
    {
        last = reportText;
        return 3;
    }
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return false; }

    QString last;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        QTextStream(stderr) << "usage: qrl-test-backup FOLDER\n";
        return 2;
    }
    const QString folder = app.arguments().at(1);
    auto owned = std::make_unique<Recorder>();
    Recorder* ui = owned.get();
    AppContext ctx(std::make_unique<SystemClock>(), std::move(owned));
    ctx.programFolder = folder;
    ctx.sDatabaseName = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    ctx.sConnectionString = installconfig::ReadConnection(folder);
    ctx.sBackupPath = folder + QDir::separator();
    try {
        ctx.dbMain = Database::open(ctx.sConnectionString);
    } catch (const QrlError& e) {
        QTextStream(stderr) << e.description() << "\n";
        return 1;
    }
    const bool done = modDB::Backup(ctx, false);
    QTextStream(stdout) << (done ? QStringLiteral("done") : ui->last) << "\n";
    return done ? 0 : 1;
}
