/*
 * Puts real message boxes, a date picker, the print-setup dialog and Qt's file dialog on screen
 * and checks that their texts are Chinese and fit. The message, print-setup and file calls block
 * until their dialog closes, so the checks are queued on timers first and run inside the dialog's
 * own event loop. The handler then closes the dialog, which lets the blocked call return. A flag
 * set in the handler shows that it ran, since checks that never ran would otherwise pass
 * unnoticed.
 */
#include "TestEnv.h"
#include "app/GuiInteraction.h"
#include "ui/frmCalendar.h"
#include "ui/modUI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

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
    // With a zero delay this fires as soon as the box spins its event loop, when it is already the
    // active modal widget. A failed ASSERT leaves only the lambda, so the box then stays up until
    // the three-second timer closes it.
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
    // 5000 characters against a limit of 10 make the message far longer than a screen could show
    // if the text were laid out unshortened.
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
        // The button's corner is mapped to global coordinates because the screen rectangle is
        // global too. A box that fits by size could still sit with its button outside the visible
        // area.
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
                // One Han character is enough, so a caption that also carries a Latin shortcut
                // letter passes, while a plain "OK" fails.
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
    // The clock is set before the picker is built, so a picker that opens on the clock's day shows
    // December, the English name the month button must not carry.
    env.clock().setNow(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    frmCalendar dlg(env.ctx());
    dlg.show();
    EXPECT_EQ(dlg.mvw()->locale().name(), QStringLiteral("zh_TW"));
    // This is the object name Qt itself gives the month button inside QCalendarWidget.
    auto* month = dlg.mvw()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_FALSE(month->text().contains(QStringLiteral("December")));
    EXPECT_TRUE(month->text().contains(QStringLiteral("月"))) << month->text().toStdString();
    auto* view = dlg.mvw()->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    // The calendar's model keeps the weekday names in its first row. Accepting 一 or 日 lets the
    // check hold whether the week starts on Monday or on Sunday.
    const QString monday = view->model()->data(view->model()->index(0, 0)).toString();
    EXPECT_TRUE(monday.contains(QStringLiteral("一")) || monday.contains(QStringLiteral("日")))
        << monday.toStdString();
}

// Qt's own file dialog as the program shows it: a folder's kind and the moments in Chinese and the
// program's day form, each column as wide as its text.
// The designer's printer field opens the print-setup dialog to choose a printer: its confirming button
// says it confirms the choice, not that it prints.
TEST(PrintSetup, TheConfirmingButtonChoosesRatherThanPrints)
{
    GuiInteraction ui;
    QString confirm;
    bool seen = false;
    QObject scope;
    // The dialog may not be up at the first tick, so the handler returns and tries again every 50
    // ms until a modal widget is active.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            return;
        }
        // Stopping first makes this a single look, even if closing the dialog runs further events.
        poll.stop();
        seen = true;
        // If there is no button box or no Ok button, the text stays empty and the final comparison
        // fails.
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
                confirm = ok->text();
            }
        }
        dialog->close();
    });
    poll.start();
    QTimer::singleShot(10000, &scope, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->close();
        }
    });
    EXPECT_EQ(ui.printSetup(nullptr, QString()), std::nullopt);
    ASSERT_TRUE(seen);
    EXPECT_EQ(confirm, QStringLiteral("確定"));
}

TEST(FileDialog, KindAndDateColumnsInChineseAndWhole)
{
    QTemporaryDir dir;
    // One folder and one file matching the XML filter give the two rows that the handler waits
    // for.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("格式備份")));
    QFile file(QDir(dir.path()).filePath(QStringLiteral("T01.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<x/>");
    file.close();

    GuiInteraction ui;
    bool looked = false;
    QObject scope;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        // Qt's widget-based file dialog names its detail view "treeView"; a native dialog would
        // have no such child.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel* model = list->model();
        const QModelIndex root = list->rootIndex();
        // The folder is read in the background; look once both entries are in.
        if (model->rowCount(root) < 2) {
            return;
        }
        poll.stop();
        looked = true;
        // Pending layout work is finished before the column widths are measured below.
        list->doItemsLayout();
        QApplication::processEvents();
        static const QRegularExpression moment(
            QStringLiteral("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}$"));
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QString name = model->index(row, 0, root).data().toString();
            // The columns are those of Qt's file system model: 0 is the name, 2 the kind and 3 the
            // modification time.
            const QString kind = model->index(row, 2, root).data().toString();
            const QString date = model->index(row, 3, root).data().toString();
            if (name == QStringLiteral("格式備份")) {
                EXPECT_EQ(kind, QStringLiteral("資料夾"));
            }
            EXPECT_FALSE(kind.contains(QStringLiteral("Folder"))) << kind.toStdString();
            EXPECT_TRUE(moment.match(date).hasMatch()) << date.toStdString();
            for (int column : {2, 3}) {
                const QString text = model->index(row, column, root).data().toString();
                // The section must be at least as wide as the text in the view's own font, or the
                // view would shorten it.
                EXPECT_GE(list->header()->sectionSize(column), list->fontMetrics().horizontalAdvance(text))
                    << "cut: " << text.toStdString();
            }
        }
        dialog->reject();
    });
    poll.start();
    QTimer::singleShot(10000, &scope, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->close();
        }
    });
    // The handler rejects the dialog, so the call must hand back an empty name.
    EXPECT_EQ(
        ui.openFileName(nullptr, QStringLiteral("匯入車票格式"), dir.path(), QStringLiteral("XML (*.xml)")),
        QString());
    EXPECT_TRUE(looked) << "the dialog was not seen with its folder read";
}

} // namespace
