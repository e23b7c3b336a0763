#include "TestEnv.h"
#include "app/GuiInteraction.h"
#include "ui/frmCalendar.h"
#include "ui/modUI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Shows a real box through the program's interaction, looks at it once it is up, then closes it.
MsgResult showAndLook(const MessageRequest& request, const std::function<void(QMessageBox&)>& look)
{
    GuiInteraction ui;
    bool seen = false;
    // The timers end with this call, so a later box is never looked at or closed by an earlier one's.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        look(*box);
        box->reject();
    });
    // A box nobody closed must not hang the run.
    QTimer::singleShot(3000, &scope, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->close();
        }
    });
    const MsgResult r = ui.message(request);
    EXPECT_TRUE(seen);
    return r;
}

TEST(MessageBox, AnOverlongPasteKeepsTheBoxWithinTheScreen)
{
    const QString pasted(5000, QLatin1Char('1'));
    MessageRequest r;
    r.text = modUI::LengthMessage(pasted, 10);
    r.title = QStringLiteral("欄位檢查");
    r.icon = MsgIcon::Warning;
    showAndLook(r, [](QMessageBox& box) {
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.sizeHint().height(), screen.height());
        EXPECT_LE(box.sizeHint().width(), screen.width());
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())))
            << "its button on the screen";
    });
}

TEST(MessageBox, StandardButtonsSpeakChinese)
{
    struct Case
    {
        MsgButtons buttons;
        std::vector<QMessageBox::StandardButton> shown;
    };
    const Case cases[] = {
        {MsgButtons::Ok, {QMessageBox::Ok}},
        {MsgButtons::OkCancel, {QMessageBox::Ok, QMessageBox::Cancel}},
        {MsgButtons::YesNo, {QMessageBox::Yes, QMessageBox::No}},
        {MsgButtons::RetryCancel, {QMessageBox::Retry, QMessageBox::Cancel}},
    };
    for (const Case& c : cases) {
        MessageRequest r;
        r.text = QStringLiteral("是否取消匯入？");
        r.title = QStringLiteral("匯入");
        r.icon = MsgIcon::Question;
        r.buttons = c.buttons;
        showAndLook(r, [&c](QMessageBox& box) {
            for (QMessageBox::StandardButton b : c.shown) {
                QAbstractButton* button = box.button(b);
                ASSERT_NE(button, nullptr);
                const QString text = button->text();
                SCOPED_TRACE(text.toStdString());
                EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar ch) {
                    return ch.script() == QChar::Script_Han;
                })) << "a Chinese caption";
            }
        });
    }
}

TEST(DatePicker, MonthAndWeekdaysInChinese)
{
    TestEnv env;
    env.clock().setNow(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    frmCalendar dlg(env.ctx());
    dlg.show();
    EXPECT_EQ(dlg.mvw()->locale().name(), QStringLiteral("zh_TW"));
    auto* month = dlg.mvw()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_FALSE(month->text().contains(QStringLiteral("December")));
    EXPECT_TRUE(month->text().contains(QStringLiteral("月"))) << month->text().toStdString();
    auto* view = dlg.mvw()->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    const QString monday = view->model()->data(view->model()->index(0, 0)).toString();
    EXPECT_TRUE(monday.contains(QStringLiteral("一")) || monday.contains(QStringLiteral("日")))
        << monday.toStdString();
}

} // namespace
