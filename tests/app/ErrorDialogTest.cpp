/*
 * Tests how a failure is told to the clerk: the error dialog with its three choices, the text of
 * its report, and the notice made from an exception at the top level. The dialog tests go through
 * runModal, which acts from inside the dialog's own event loop and hands back the choice as a
 * number: 3 leaves, 4 retries, 5 ignores. The last test needs no dialog, and its second half runs
 * only against a server.
 */
#include "TestEnv.h"
#include "app/QrlApplication.h"
#include "app/frmModErr.h"
#include "core/ErrorReport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Built without an error, so it consists of the detail text alone. It holds a tab and a CR LF pair
// on purpose: the clipboard must keep them, while the text box turns the line end into a single
// LF.
const QString kReport = modMain::ErrorReportText(
    nullptr, QStringLiteral("例外程序：\tmodDB.GetStatementValue\r\nSelectCommandText:SELECT 1"));

// Runs the dialog modally and acts on it once it is up, as a user would.
int runModal(frmModErr& dlg, const std::function<void()>& act)
{
    // Queued before exec() and run by its event loop, when the dialog is already up. Calling act()
    // directly would come too early, and after exec() it would come too late.
    QTimer::singleShot(0, &dlg, [&] {
        QApplication::setActiveWindow(&dlg);
        act();
    });
    // A dialog the action did not close must not hang the run.
    bool stuck = false;
    // Tied to dlg, so destroying the dialog cancels the shot. It writes to a local of this call,
    // which is why each test dialog is used for one runModal only and destroyed soon after.
    QTimer::singleShot(3000, &dlg, [&] {
        stuck = true;
        dlg.done(0);
    });
    dlg.exec();
    EXPECT_FALSE(stuck) << "the dialog stayed open";
    // -1 is none of the choices 3, 4 and 5, so a dialog that had to be forced shut cannot pass for
    // an answered one.
    return stuck ? -1 : dlg.ErrReturn();
}

// Each way of closing gets a new dialog, so no choice is left over from the one before. Escape and
// the close box count as leaving, not as ignoring.
TEST(ErrorDialog, EveryWayOfClosingGivesAChoice)
{
    {
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Return); }), 5) << "Enter ignores";
    }
    {
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg, [&] { dlg.close(); }), 3) << "the close box leaves";
    }
    {
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }), 3);
    }
    {
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg, [&] { dlg.cmdRetry->click(); }), 4);
    }
    {
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_X, Qt::AltModifier); }), 3)
            << "Alt+X leaves";
    }
}

TEST(ErrorDialog, EnterAnswersTheFocusedChoice)
{
    struct Case
    {
        const char* name;
        // A pointer to a member, so that one loop can pick a different button of each newly made
        // dialog.
        QPushButton* frmModErr::*button;
        int choice;
    };
    const Case cases[] = {
        {"忽略", &frmModErr::cmdIgnore, 5},
        {"重試", &frmModErr::cmdRetry, 4},
        {"離開此程序", &frmModErr::cmdExit, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmModErr dlg(kReport);
        EXPECT_EQ(runModal(dlg,
                           [&] {
                               (dlg.*c.button)->setFocus(Qt::TabFocusReason);
                               // Sent to the widget that has the focus, not to the dialog, as a
                               // real key press would be. With the focus on 重試 the result must be
                               // 4, although Enter on the untouched dialog gives 5.
                               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                           }),
                  c.choice);
    }
    // Enter on the details button shows the details and leaves the choice open.
    frmModErr dlg(kReport);
    // Had Enter on the details button closed the dialog with the default choice, the result would
    // be 5. The 3 comes from the exit button pressed afterwards.
    EXPECT_EQ(runModal(dlg,
                       [&] {
                           dlg.cmdInformation->setFocus(Qt::TabFocusReason);
                           QTest::keyClick(dlg.cmdInformation, Qt::Key_Enter);
                           EXPECT_TRUE(dlg.txtErr->isVisibleTo(&dlg));
                           dlg.cmdExit->setFocus(Qt::TabFocusReason);
                           QTest::keyClick(dlg.cmdExit, Qt::Key_Return);
                       }),
              3);
}

// Copying must work while the details are still hidden, and hiding them again must bring back the
// exact height from before.
TEST(ErrorDialog, DetailsToggleAndCopyWhileHidden)
{
    frmModErr dlg(kReport);
    dlg.show();
    EXPECT_FALSE(dlg.txtErr->isVisible());
    const int hidden = dlg.height();
    dlg.cmdCopyInformation->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kReport);
    dlg.cmdInformation->click();
    EXPECT_TRUE(dlg.txtErr->isVisible());
    EXPECT_GT(dlg.height(), hidden);
    // Works on a copy because replace() changes the string in place.
    EXPECT_EQ(dlg.txtErr->toPlainText(),
              QString(kReport).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dlg.cmdInformation->click();
    EXPECT_FALSE(dlg.txtErr->isVisible());
    EXPECT_EQ(dlg.height(), hidden);
}

TEST(ErrorReportText, NumberDescriptionAndSourceOnlyWithAnError)
{
    // With an error the report starts with its number, description and source, one to a line, and
    // the detail follows. With nullptr those three lines are left out altogether, not shown empty.
    const QrlError e(3021, QStringLiteral("No current record"), QStringLiteral("DAO"));
    EXPECT_EQ(modMain::ErrorReportText(&e, QStringLiteral("detail")),
              QStringLiteral("例外編號　　　　：3021\r\n例外描述　　　　：No current "
                             "record\r\n例外來源　　　　：DAO\r\ndetail"));
    EXPECT_EQ(modMain::ErrorReportText(nullptr, QStringLiteral("detail")), QStringLiteral("detail"));
}

} // namespace

namespace {

// A server that went away, or kept the data past the wait, is told as a refusal in the program's words,
// never as the program's unhandled failure; on a server whose login is refused since, a read that
// finds its connection lost says so in those words and never in the server's English.
TEST(TopLevelGuard, TellsTheServersFailuresAsRefusalsAndOthersAsUnhandled)
{
    const struct
    {
        const char* name;
        QrlError::Kind kind;
        bool handled;
    } cases[] = {
        {"a lost connection", QrlError::Kind::ConnectionLost, true},
        {"a wait past its limit", QrlError::Kind::LockTimeout, true},
        {"a commit the standby did not confirm", QrlError::Kind::Unconfirmed, true},
        {"a fault of the program", QrlError::Kind::Other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps the error without throwing it, as NoticeOfFailure takes an exception_ptr. Only the
        // kind differs between the cases, so the kind alone decides whether the failure counts as
        // handled.
        const FailureNotice notice = NoticeOfFailure(std::make_exception_ptr(
            QrlError(8006, QStringLiteral("說明"), QStringLiteral("PostgreSQL"), c.kind)));
        EXPECT_EQ(notice.handled, c.handled);
        EXPECT_EQ(notice.text.startsWith(QStringLiteral("程式發生未處理的錯誤")), !c.handled)
            << notice.text.toStdString();
        EXPECT_TRUE(notice.text.contains(QStringLiteral("說明")));
    }
    if (!TestEnv::onServer()) {
        return;
    }
    TestEnv env;
    // Roles belong to the whole PostgreSQL server, not to one database, so the process id keeps
    // test runs at the same time from using the same name.
    const QString role = QStringLiteral("window_%1").arg(QCoreApplication::applicationPid());
    env.db().execute(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER").arg(role));
    auto window = Database::open(
        ConnectionString::onServer(env.ctx().sConnectionString.server + QStringLiteral(" user=") + role, {}));
    const qlonglong pid = window->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    // The login is withdrawn first: NOLOGIN does not end a session that is already open, and a
    // session ended before it could simply connect again. The next read thus finds its connection
    // lost and a new login refused.
    env.db().execute(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(role));
    env.db().scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    std::exception_ptr failure;
    try {
        window->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_車站代碼表")"));
    } catch (...) {
        failure = std::current_exception();
    }
    window.reset();
    // Dropped before the first assertion on the failure, since an ASSERT that fails returns at
    // once and would leave the role on the server.
    env.db().execute(QStringLiteral("DROP ROLE %1").arg(role));
    ASSERT_TRUE(failure);
    const FailureNotice notice = NoticeOfFailure(failure);
    EXPECT_TRUE(notice.handled) << notice.text.toStdString();
    EXPECT_FALSE(notice.text.contains(QStringLiteral("server"))) << notice.text.toStdString();
    // The old report's exception number -1, not a "-1" the server's folder name may hold.
    EXPECT_FALSE(notice.text.contains(QStringLiteral("：-1"))) << notice.text.toStdString();
}

} // namespace
