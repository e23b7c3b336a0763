#include "app/GuiInteraction.h"
#include "ui/modUI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows a real box through the program's interaction, looks at it once it is up, then closes it.
MsgResult showAndLook(const MessageRequest& request, const std::function<void(QMessageBox&)>& look)
{
    GuiInteraction ui;
    bool seen = false;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        look(*box);
        box->reject();
    });
    // A box nobody closed must not hang the run.
    QTimer::singleShot(3000, qApp, [] {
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

} // namespace
