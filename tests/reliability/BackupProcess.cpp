// The exit backup of one window in a process of its own: the installation folder's database is copied
// to the folder's weekday file, as the program does when it closes. Prints "done" or the message shown.
#include "ChildWindow.h"
#include "data/modDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        QTextStream(stderr) << "usage: qrl-test-backup FOLDER\n";
        return 2;
    }
    const QString folder = app.arguments().at(1);
    const ChildWindow window = openChildWindow(folder);
    if (!window.ctx) {
        return 1;
    }
    AppContext& ctx = *window.ctx;
    ctx.sDatabaseName = QDir(folder).filePath(QStringLiteral("qrl.mdb"));
    ctx.sBackupPath = folder + QDir::separator();
    const bool done = modDB::Backup(ctx, false);
    QTextStream(stdout) << (done ? QStringLiteral("done") : window.ui->last) << "\n";
    return done ? 0 : 1;
}
