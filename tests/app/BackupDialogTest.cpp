/*
 * Shows the program's real dialogs during a backup and checks which of them appear, in which order
 * and over what. The first test blocks inside modDB::Backup, so a repeating timer, served by the
 * event loops of the open dialogs, plays the clerk and counts the windows. The second test works
 * the progress box directly, with waits just over one second.
 */
#include "TestEnv.h"
#include "app/GuiInteraction.h"
#include "app/frmModErr.h"
#include "data/modDB.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The exit backup into a folder that does not exist, shown with the program's real dialogs: the error
// report stays the one dialog up (no progress box over it, however long it waits) and answers the
// clerk's key or click.
TEST(BackupDialogs, TheErrorReportKeepsTheKeysAndTheMouseAndNamesTheBackupFile)
{
    struct Case
    {
        const char* name;
        // What the clerk does on the first report; later reports are left with Escape.
        std::function<void(frmModErr&)> answer;
        // Error reports expected in all. A retry gives 2, because the folder is still missing and
        // the second attempt fails as the first did.
        int reports;
        // The message boxes that follow ("備份沒有完成" after ignore).
        int boxes;
    };
    const Case cases[] = {
        {"Alt+X leaves", [](frmModErr& r) { QTest::keyClick(&r, Qt::Key_X, Qt::AltModifier); }, 1, 0},
        {"a click on 忽略 goes on", [](frmModErr& r) { QTest::mouseClick(r.cmdIgnore, Qt::LeftButton); }, 1,
         1},
        {"Alt+R retries", [](frmModErr& r) { QTest::keyClick(&r, Qt::Key_R, Qt::AltModifier); }, 2, 0},
        {"Enter on the default choice goes on", [](frmModErr& r) { QTest::keyClick(&r, Qt::Key_Return); }, 1,
         1},
    };
    for (const Case& c : cases) {
        TestEnv env;
        // TestEnv answers dialogs by script, so a second context with GuiInteraction is built to
        // get real windows. It borrows the folder, database name and connection from env.
        AppContext ctx(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(18, 0))),
                       std::make_unique<GuiInteraction>());
        ctx.programFolder = env.ctx().programFolder;
        ctx.sDatabaseName = env.ctx().sDatabaseName;
        ctx.sConnectionString = env.ctx().sConnectionString;
        if (ctx.sConnectionString.engine == Engine::Server) {
            GTEST_SKIP() << "a server installation copies no file at exit";
        }
        ctx.dbMain = Database::open(ctx.sConnectionString);
        // The folder is never created, so each attempt to write the backup fails, a retry
        // included.
        ctx.sBackupPath = QDir(env.folder()).filePath(QStringLiteral("no/such/folder/"));
        const QString backupFile = ctx.sBackupPath + QStringLiteral("備份資料檔-01-qrl.bak");

        int reports = 0;
        int boxes = 0;
        bool progressOverReport = false;
        QStringList reportTexts;
        QElapsedTimer reportUp;
        // Context object for both timers. When it is destroyed at the end of the round, a
        // 20-second shot still pending is dropped, so it can neither close a dialog of a later
        // case nor run on locals that are gone.
        QObject scope;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, &scope, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) {
                    // Stays true once set. reportUp is valid from the first sight of a report
                    // until it is answered, so only a progress box visible within that span
                    // counts.
                    progressOverReport = progressOverReport || reportUp.isValid();
                }
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* report = qobject_cast<frmModErr*>(modal)) {
                // A button answers a key a moment after it shows itself pressed.
                if (report->property("answered").toBool()) {
                    return;
                }
                // The timer ticks every 50 ms while the same report is up, so only the first tick
                // counts it and keeps its text.
                if (!reportUp.isValid()) {
                    reportUp.start();
                    ++reports;
                    reportTexts << report->txtErr->toPlainText();
                }
                // Longer than the progress box waits before it shows itself.
                if (reportUp.elapsed() < 1300) {
                    return;
                }
                // Key presses and Alt shortcuts need an active window, which a dialog does not
                // surely become by itself in a test run.
                QApplication::setActiveWindow(report);
                if (reports == 1) {
                    c.answer(*report);
                } else {
                    QTest::keyClick(report, Qt::Key_Escape);
                }
                // The mark sits on the dialog itself, so a report opened by a retry starts without
                // it. Invalidating the clock lets that next report be counted and timed from zero.
                report->setProperty("answered", true);
                reportUp.invalidate();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxes;
                box->accept();
            }
        });
        watch.start();
        // Closes whatever dialog is still modal after 20 seconds, so that an unexpected one fails
        // the checks and does not hang the run.
        QTimer::singleShot(20000, &scope, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
            }
        });
        // Returns only when the dialogs are done. The result is false in all four cases, also when
        // the clerk ignores the error, since no backup was made.
        EXPECT_FALSE(modDB::Backup(ctx, false)) << c.name;
        watch.stop();

        EXPECT_FALSE(progressOverReport) << c.name << ": the progress box opened over the report";
        EXPECT_EQ(reports, c.reports) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
        ASSERT_FALSE(reportTexts.isEmpty()) << c.name;
        EXPECT_TRUE(reportTexts.first().contains(backupFile))
            << c.name << ": " << reportTexts.first().toStdString();
        // The clerk must be told the name of the backup itself, not that of a temporary file.
        EXPECT_FALSE(reportTexts.first().contains(QStringLiteral(".tmp"))) << c.name;
    }
}

// Searches the application's top-level widgets, as the object returned by ui.progress() is used
// here only for its update().
bool progressShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) {
            return true;
        }
    }
    return false;
}

TEST(BackupDialogs, TheProgressBoxShowsAfterASecondAndNeverOverAnotherDialog)
{
    GuiInteraction ui;
    {
        const auto progress = ui.progress(QStringLiteral("備份"), QStringLiteral("正在備份資料庫，請稍候…"));
        EXPECT_TRUE(progress->update(1, 10));
        EXPECT_FALSE(progressShown()) << "a short task shows nothing";
        QThread::msleep(1100);
        EXPECT_TRUE(progress->update(2, 10));
        EXPECT_TRUE(progressShown()) << "a long one shows how far it is";
    }
    // Leaving the block destroyed the progress object, which has to take its box down with it.
    EXPECT_FALSE(progressShown());
    {
        QDialog other;
        other.setModal(true);
        other.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &other);
        const auto progress = ui.progress(QStringLiteral("備份"), QStringLiteral("正在備份資料庫，請稍候…"));
        QThread::msleep(1100);
        // Gives a box that would open from a timer or a queued event the chance to do so, so that
        // the check does not cover update() alone.
        QCoreApplication::processEvents();
        progress->update(2, 10);
        EXPECT_FALSE(progressShown()) << "it waits while another dialog is up";
        other.hide();
        // The second of waiting has already passed, so the first update after the other dialog is
        // hidden must show the box at once.
        progress->update(3, 10);
        EXPECT_TRUE(progressShown()) << "and shows once that dialog is gone";
    }
}

} // namespace
