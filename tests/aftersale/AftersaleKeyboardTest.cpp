/*
 * Drives the refund and reprint windows by key presses and checks the focus, the prompts, the
 * stored rows and the printed file. The fixture stores three sales, opens a window and sends keys
 * to whichever control holds the focus at that moment, so a wrong focus move makes the following
 * keys go astray. Answers to message boxes are queued on the scripted interaction before the key
 * that raises them, and a pending count of zero tells that they were used. One test compares the
 * access keys within a window, the other walks through a refund and then a reprint on the same
 * database.
 */
#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "aftersale/frmReprintReason.h"
#include "aftersale/frmTicketCancel.h"
#include "aftersale/frmTicketPrint.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The reprint and refund windows worked with the keyboard alone: every key goes to the control that
// has the focus, as the clerk's keyboard sends it.
class AftersaleKeyboardTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The fare 48 is the ceiling that the refund test passes with a fee of 60, and from which
        // a fee of 20 leaves 28. Three sales let two presses of Up lead from the last row to the
        // first.
        insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1, 48});
        insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2, 196});
        insertSale(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-21"), 6, 1, 3, 196});
        modLabel::SetPrinterBackend(nullptr);
        modLabel::SetPdfOutput(QDir(env.folder()).filePath(QStringLiteral("printed.pdf")));
    }
    // The output path belongs to modLabel, not to the fixture, so it would carry over into the
    // next test if it were not reset here.
    void TearDown() override { modLabel::SetPdfOutput(QString()); }

    template <typename Window> std::unique_ptr<Window> open()
    {
        auto w = std::make_unique<Window>(env.ctx());
        w->show();
        w->activateWindow();
        // Keys are sent to the focus widget, and the application has one only while a window is
        // active, hence the wait. EXPECT is used because gtest's ASSERT macros cannot leave a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->setFocus();
        return w;
    }

    QString focusName() const
    {
        // With no focus widget this gives an empty name, so a comparison fails with a readable
        // message instead of dereferencing null.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The target is looked up for each press because the previous key may have moved the
        // focus. A failed ASSERT leaves only this helper; the calling test goes on.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the focus";
        QTest::keyClick(to, key, modifiers);
    }
    // An access key: a button clicks itself shortly after (as it shows the press).
    void access(Qt::Key key, const std::function<bool()>& done)
    {
        press(key, Qt::AltModifier);
        // qWaitFor runs the event loop while it polls, which lets the delayed click happen. It
        // returns as soon as the condition holds, or gives up after three seconds.
        EXPECT_TRUE(QTest::qWaitFor(done, 3000)) << "the access key did nothing";
    }
    void keys(const QString& text)
    {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the focus";
        QTest::keyClicks(to, text);
    }
    void tabTo(const QString& name, Qt::Key key = Qt::Key_Tab)
    {
        // The bound of 30 presses ends the walk when the control is not in the tab order. If the
        // control already has the focus, no key is sent.
        for (int i = 0; i < 30 && focusName() != name; ++i) {
            press(key);
        }
        ASSERT_EQ(focusName(), name) << "not reached by " << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    }
    QVariant stored(const char* column, const QString& ticket)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text; the ticket
        // number is bound.
        return env.db().scalar(QStringLiteral(R"(SELECT "%1" FROM "O_售票紀錄" WHERE "車票編號" = ?)")
                                   .arg(QString::fromUtf8(column)),
                               {ticket});
    }

    TestEnv env;
};

// The access keys of a window, letter by letter, with the control each names.
QMultiMap<QChar, QString> accessKeys(QWidget* window)
{
    static const QRegularExpression key(QStringLiteral("&([^&])"));
    QMultiMap<QChar, QString> out;
    const auto add = [&](const QString& text) {
        // The first match in a text counts, and its letter is upper-cased, so "&c" and "&C" fall
        // under the same key and show up as a collision.
        const QRegularExpressionMatch m = key.match(text);
        if (m.hasMatch()) {
            out.insert(m.captured(1).at(0).toUpper(), text);
        }
    };
    for (auto* b : window->findChildren<QAbstractButton*>()) {
        add(b->text());
    }
    // In Qt a label's access key moves the focus to its buddy, so a label without one is left out.
    for (auto* l : window->findChildren<QLabel*>()) {
        if (l->buddy()) {
            add(l->text());
        }
    }
    return out;
}

// Two checks per window: no letter is used twice, and the listed captions each have an access key.
// Both windows are built from the real forms, so a new button with a letter already taken fails
// here.
TEST_F(AftersaleKeyboardTest, AccessKeysDoNotCollide)
{
    const auto check = [](QWidget* w, const QStringList& needed) {
        const QMultiMap<QChar, QString> keys = accessKeys(w);
        for (const QChar k : keys.uniqueKeys()) {
            EXPECT_EQ(keys.count(k), 1)
                << w->objectName().toStdString() << ": " << QString(k).toStdString() << " "
                << QStringList(keys.values(k)).join(QStringLiteral(", ")).toStdString();
        }
        QStringList named = keys.values();
        for (const QString& caption : needed) {
            // The caption is looked up as a part of the control's text, which also holds the "&"
            // mark. No match means there is no access key, and two matches mean the caption is
            // ambiguous.
            EXPECT_TRUE(named.filter(caption).size() == 1) << caption.toStdString() << " has no access key";
        }
    };
    auto refund = open<frmTicketCancel>();
    check(refund.get(),
          {QStringLiteral("作廢車票"), QStringLiteral("查詢包含已退車票"), QStringLiteral("退票手續費"),
           QStringLiteral("查詢已售出車票"), QStringLiteral("離開")});
    auto reprint = open<frmTicketPrint>();
    check(reprint.get(),
          {QStringLiteral("補印車票"), QStringLiteral("查詢已售出車票"), QStringLiteral("離開")});
}

TEST_F(AftersaleKeyboardTest, RefundOneTicketWithAFeeAndReprintAnother)
{
    auto refund = open<frmTicketCancel>();
    ASSERT_EQ(focusName(), QStringLiteral("txtTicketID"));

    // Tab goes through the list and out of it again.
    tabTo(QStringLiteral("flxMain"));
    press(Qt::Key_Tab);
    EXPECT_NE(focusName(), QStringLiteral("flxMain")) << "Tab leaves the list";
    tabTo(QStringLiteral("flxMain"), Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    EXPECT_NE(focusName(), QStringLiteral("flxMain")) << "Shift+Tab leaves the list";

    // The list opens at the latest sale; the arrows choose the ticket.
    tabTo(QStringLiteral("flxMain"));
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(refund->txtTicketID->text(), QStringLiteral("A0000003"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(refund->txtTicketID->text(), QStringLiteral("A0000001"))
        << "the current row is the chosen ticket";

    // A fee above the fare (48) is refused, naming the fare; the fee field is there to mend it.
    press(Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(focusName(), QStringLiteral("txtTicketPrice"));
    keys(QStringLiteral("60"));
    // The answer has to be queued before the access key, because the message appears while
    // access() is waiting.
    env.ui().expectMessage(MsgResult::Ok);
    access(Qt::Key_C, [&] { return env.ui().pending() == 0; });
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("票價 48 元")))
        << env.ui().lastPrompt().text.toStdString();
    EXPECT_EQ(focusName(), QStringLiteral("txtTicketPrice"));
    EXPECT_EQ(stored("退票", QStringLiteral("A0000001")).toInt(), 0);

    // The fee 20: the question shows what is handed back, and the clerk is back in the number field.
    keys(QStringLiteral("20"));
    env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
    access(Qt::Key_C, [&] { return env.ui().pending() == 0; });
    // The success message is the last prompt, so the question is the one before it. Its amounts
    // are 48 - 20 = 28.
    const auto& question = env.ui().prompts().at(env.ui().prompts().size() - 2);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_TRUE(
        question.text.startsWith(QStringLiteral("確定退票？\r\n\r\n確定作廢〔車票編號：A0000001〕？")));
    EXPECT_TRUE(
        question.text.endsWith(QStringLiteral("票價：48 元\r\n退票手續費：20 元\r\n應退還金額：28 元")))
        << question.text.toStdString();
    EXPECT_EQ(stored("退票金額", QStringLiteral("A0000001")).toInt(), 20);
    EXPECT_EQ(focusName(), QStringLiteral("txtTicketID"));
    EXPECT_EQ(refund->txtTicketID->text(), QString());

    // Alt+I leaves the refunded tickets out.
    ASSERT_TRUE(refund->sscIncludeCancelTicket->isChecked());
    access(Qt::Key_I, [&] { return !refund->sscIncludeCancelTicket->isChecked(); });
    EXPECT_EQ(gridFirstColumn(refund->flxMain),
              (QStringList{QStringLiteral("A0000002"), QStringLiteral("A0000003")}));
    refund->close();

    // The reprint: the number typed in small letters, listed by Enter, printed by Alt+P.
    auto reprint = open<frmTicketPrint>();
    ASSERT_EQ(focusName(), QStringLiteral("txtTicketID"));
    keys(QStringLiteral("a0000002"));
    // Checked before Enter, so the upper-casing has to happen while typing and not on leaving the
    // field.
    EXPECT_EQ(reprint->txtTicketID->text(), QStringLiteral("A0000002"));
    press(Qt::Key_Return);
    EXPECT_EQ(gridFirstColumn(reprint->flxMain), QStringList{QStringLiteral("A0000002")});
    // Starts the reprint with an empty script, so the pending count below concerns the reason
    // dialog and the final message alone.
    env.ui().clear();
    env.ui().expectDialog(QStringLiteral("frmReprintReason"), [](QDialog& d) {
        auto& ask = static_cast<frmReprintReason&>(d);
        // Chinese comes through the input method, whole; Enter in the reason field answers.
        ask.cboReason->setCurrentText(QStringLiteral("印表機卡紙"));
        QTest::keyClick(ask.cboReason, Qt::Key_Return);
    });
    env.ui().expectMessage(MsgResult::Ok);
    access(Qt::Key_P, [&] { return env.ui().pending() == 0; });
    EXPECT_TRUE(QFile::exists(QDir(env.folder()).filePath(QStringLiteral("printed.pdf"))));
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_補印紀錄" WHERE "車票編號" = 'A0000002')"))
            .toInt(),
        1);
}

} // namespace
