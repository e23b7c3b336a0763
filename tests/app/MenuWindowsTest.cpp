/*
 * Opens child windows through the main window's menu actions and checks that triggering an action
 * twice still leaves a single window. The case table feeds one parameterised test with the window
 * kind, the action member, the expected caption and the border style. Each case builds its own
 * environment and main window, so no window carries over from one row to the next.
 */
#include "TestEnv.h"
#include "app/ChildWindows.h"
#include "app/frmMain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

struct MenuCase
{
    const char* kind;
    QAction* frmMain::*item;
    const char* caption;
    bool fixedBorder;
};

class MenuOpens : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(MenuOpens, ItsWindowOnceAndBringsItForwardAgain)
{
    const MenuCase& c = GetParam();
    TestEnv env;
    frmMain main(env.ctx());
    registerChildWindows(main);
    QAction* item = main.*c.item;
    ASSERT_TRUE(item->isEnabled());

    item->trigger();
    QWidget* child = main.childForm(QString::fromLatin1(c.kind));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), QString::fromUtf8(c.caption));
    auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_NE(frame, nullptr);
    // Either hint makes this true, so a fixed border needs both buttons gone.
    const bool boxes = frame->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(boxes, !c.fixedBorder);
    EXPECT_EQ(child->minimumSize() == child->maximumSize(), c.fixedBorder);
    item->trigger();
    EXPECT_EQ(main.childForm(QString::fromLatin1(c.kind)), child);
    // The count catches a second window that the pointer comparison alone would miss.
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(env.ui().prompts().empty());
}

const MenuCase kMenuCases[] = {
    {"frmBaseCode_Station", &frmMain::mnuBaseStationCode, "車站代碼表", true},
    {"frmBaseCode_TrainTime", &frmMain::mnuBaseCodeTrainTime, "列車時刻表", true},
    {"frmBaseCode_TicketPrice", &frmMain::mnuBaseCodeTicketPrice, "票價表", true},
    {"frmBaseCode_SeatManage", &frmMain::mnuBaseCodeSeatManage, "劃位管制表", false},
    {"frmSetting", &frmMain::mnuSystemSetting, "系統設定", true},
};

INSTANTIATE_TEST_SUITE_P(Items, MenuOpens, ::testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
