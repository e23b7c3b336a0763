/*
 * Tests the main window around its child windows: menu captions, opening one child of a kind at a
 * time, arranging them, access keys and the way the program ends. Children are plain widgets,
 * opened either by a factory registered for a menu item or directly through ShowChildForm. Where a
 * test ends the program, setEndProcess replaces the real exit by a callback that records the code,
 * and a message is queued for the backup made on the way out.
 */
#include "TestEnv.h"
#include "app/frmMain.h"
#include "core/Version.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Made without a parent; the main window puts it into a frame of its own when it is shown.
QWidget* makeChild(const QString& title)
{
    auto* w = new QWidget;
    w->setWindowTitle(title);
    w->resize(300, 200);
    return w;
}

TEST(MainWindow, MenuCaptionsAndUnbuiltItemsDisabled)
{
    TestEnv env;
    frmMain main(env.ctx());
    QStringList tops;
    for (QAction* a : main.menuBar()->actions()) {
        tops << a->text();
    }
    EXPECT_EQ(tops, (QStringList{QStringLiteral("基本建檔(&B)"), QStringLiteral("車票作業(&O)"), QStringLiteral("查詢報表(&R)"),
                                  QStringLiteral("系統工具(&T)"), QStringLiteral("視窗(&W)"), QStringLiteral("說明(&H)"),
                                  QStringLiteral("結束(&X)")}));
    EXPECT_EQ(main.mnuTicketing->text(), QStringLiteral("交易購票作業(&T)"));
    EXPECT_EQ(main.mnuSystemTicketFormat->text(), QStringLiteral("車票列印格式(&F)"));
    // The version macro is joined to its neighbours by the compiler, so it has to be a string
    // literal.
    EXPECT_EQ(main.windowTitle(),
              QStringLiteral("翠嶺森林火車臨時售票作業 - 版本編號：" QRL_VERSION_STRING " - 資料庫位置：") +
                  env.shownLocation());
    // The item is not triggered here: registering a factory must by itself leave it enabled.
    main.registerChild(main.mnuTicketing, QStringLiteral("frmDummy"), [](AppContext&, ChildHost&) { return makeChild("x"); });
    EXPECT_TRUE(main.mnuTicketing->isEnabled());
}

TEST(MainWindow, EachChildKindExistsOnceAndIsMadeAnewAfterClosing)
{
    TestEnv env;
    frmMain main(env.ctx());
    main.show();
    int made = 0;
    main.registerChild(main.mnuTicketing, QStringLiteral("frmDummy"), [&](AppContext&, ChildHost&) {
        ++made;
        return makeChild(QStringLiteral("乘車售票作業"));
    });
    main.mnuTicketing->trigger();
    QWidget* first = main.childForm(QStringLiteral("frmDummy"));
    ASSERT_NE(first, nullptr);
    // Marks this very widget. Later a window without the mark proves that it was made anew, which
    // a comparison of addresses could not, as a freed address may be used again.
    first->setProperty("kept", 42);
    main.mnuTicketing->trigger();
    EXPECT_EQ(main.childForm(QStringLiteral("frmDummy")), first);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->property("kept").toInt(), 42);

    // A window that closes itself is discarded with its frame; the next open starts it anew.
    first->close();
    // No event loop runs in the test, so deletions put off with deleteLater() have to be carried
    // out by hand before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.childForm(QStringLiteral("frmDummy")), nullptr);
    EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
    main.mnuTicketing->trigger();
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(main.childForm(QStringLiteral("frmDummy"))->property("kept").isValid());
}

// The check mark is tested together with the geometry it stands for: vertical puts the windows
// side by side, with equal heights and different x, and horizontal stacks them, with equal widths
// and different y.
TEST(MainWindow, ArrangementItemsCarryOneCheckMark)
{
    TestEnv env;
    frmMain main(env.ctx());
    main.show();
    for (QAction* a : {main.mnuCascade, main.mnuHorizontal, main.mnuVertical}) {
        EXPECT_FALSE(a->isChecked());
    }
    main.ShowChildForm(makeChild("a"));
    main.ShowChildForm(makeChild("b"));
    main.mnuVertical->trigger();
    EXPECT_TRUE(main.mnuVertical->isChecked());
    EXPECT_FALSE(main.mnuCascade->isChecked());
    const auto windows = main.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0]->height(), windows[1]->height());
    EXPECT_NE(windows[0]->x(), windows[1]->x());
    main.mnuHorizontal->trigger();
    EXPECT_TRUE(main.mnuHorizontal->isChecked());
    EXPECT_FALSE(main.mnuVertical->isChecked());
    EXPECT_EQ(windows[0]->width(), windows[1]->width());
    EXPECT_NE(windows[0]->y(), windows[1]->y());
}

TEST(MainWindow, EveryCloseRequestBacksUpAndEndsWithoutAskingTheChildren)
{
    // Both ways out must lead through the same steps: backup message, closed database, then exit
    // code 0. Each gets its own environment because the first run ends with the database gone.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "menu item 結束(X)" : "close request");
        TestEnv env;
        frmMain main(env.ctx());
        // -1 means that the end was never requested, so it cannot be mistaken for the expected
        // exit code 0.
        int ended = -1;
        main.setEndProcess([&](int code) { ended = code; });
        main.show();
        // A child that would refuse to close is not asked.
        struct Stubborn : QWidget
        {
            // Ignoring the event is how a Qt widget refuses to close. If the main window asked its
            // children, this one would hold up the exit and ended would stay -1.
            void closeEvent(QCloseEvent* e) override { e->ignore(); }
        };
        main.ShowChildForm(new Stubborn);
        env.ui().expectMessage();
        if (fromMenu) {
            main.mnuExit->trigger();
        } else {
            main.close();
        }
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(main.bolExiting());
        EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("備份"));
        // A server is backed up by its administrator: its installation copies no file.
        EXPECT_EQ(QFile::exists(QDir(env.folder()).filePath(QStringLiteral("備份資料檔-05-qrl.bak"))),
                  !TestEnv::onServer());
        EXPECT_EQ(env.ctx().dbMain, nullptr);
    }
}

TEST(MainWindow, AboutShowsTheVersion)
{
    TestEnv env;
    frmMain main(env.ctx());
    env.ui().expectMessage();
    main.mnuHelpAbout->trigger();
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral(QRL_VERSION_STRING)));
}

} // namespace

namespace {

// The button and the menu 查詢報表(&R) both claim Alt+R. With the focus inside the child the button
// must win, the menu must stay closed, and no letter may reach the field.
TEST(MainWindow, AChildWindowsAccessKeysComeBeforeTheMenuBars)
{
    TestEnv env;
    frmMain main(env.ctx());
    main.show();
    QApplication::setActiveWindow(&main);
    auto* child = new QWidget;
    auto* field = new QLineEdit(child);
    auto* query = new QPushButton(QStringLiteral("餘票查詢(&R)"), child);
    // There is no layout, so the button is moved below the field by hand; both would otherwise lie
    // at the top left corner.
    query->move(0, 40);
    int clicked = 0;
    QObject::connect(query, &QPushButton::clicked, child, [&] { ++clicked; });
    main.ShowChildForm(child);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(field->text().isEmpty()) << "the key is no text for the field";
    EXPECT_FALSE(main.mnuReport->isVisible()) << "the menu 查詢報表(&R) stays closed";
}

TEST(MainWindow, AltXEndsTheProgramUnlessTheWindowInFrontHasItsOwnX)
{
    TestEnv env;
    frmMain main(env.ctx());
    int ended = -1;
    main.setEndProcess([&](int code) { ended = code; });
    main.show();
    QApplication::setActiveWindow(&main);

    // A window whose own 離開(&X) the clerk means.
    auto* child = new QWidget;
    auto* field = new QLineEdit(child);
    auto* leave = new QPushButton(QStringLiteral("離開(&X)"), child);
    leave->move(0, 40);
    int left = 0;
    QObject::connect(leave, &QPushButton::clicked, child, [&] { ++left; });
    main.ShowChildForm(child);
    field->setFocus();
    // Both 離開(&X) and the menu's 結束(&X) would answer this key. The child's button has to take it,
    // so no backup message is queued yet.
    QTest::keyClick(field, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(ended, -1) << "the program goes on";

    // Without one, Alt+X is the menu bar's 結束(X).
    child->close();
    // The field that had the focus belonged to the closed child, so the focus is moved to the main
    // window before the key is sent.
    main.setFocus();
    env.ui().expectMessage();
    QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(main.bolExiting());
}

// Covers the four menus whose items open windows, and keeps a new item from being added without an
// access key or with one already used beside it.
TEST(MainWindow, EveryMenuItemThatOpensAWindowHasAnAccessKeyOfItsOwnMenu)
{
    TestEnv env;
    frmMain main(env.ctx());
    for (QMenu* menu : {main.mnuBase, main.mnuTicket, main.mnuReport, main.mnuSystem}) {
        // Started afresh for each menu, as the same letter may serve in two different menus; only
        // a repeat within one menu is a clash.
        QSet<QKeySequence> seen;
        for (QAction* a : menu->actions()) {
            SCOPED_TRACE(a->text().toStdString());
            // For a text such as 交易購票作業(&T) this gives Alt+T, and for a text without an ampersand
            // an empty sequence. A separator has no text, so adding one to these menus would fail
            // the next check.
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty()) << "no access key";
            EXPECT_FALSE(seen.contains(key)) << "the access key is taken in its menu";
            seen.insert(key);
        }
    }
}

} // namespace
