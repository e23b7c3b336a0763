/*
 * Tries out the behaviour that TextField::attach() gives to plain line edits, in a small window
 * whose fields are linked to the ones before and after them. Keys go to whichever widget has the
 * focus, so a test follows the focus as typing moves it. Characters are filtered as they are
 * typed, a value is rewritten or refused when the field is left, and Enter can open the calendar
 * or the station list. An expected message or dialog is registered with env.ui() before the key
 * that brings it up. The fields share modUI::intLastTextLength, which the window sets to 0 when it
 * is built.
 */
#include "ui/TextField.h"
#include "TestEnv.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using modUI::FieldKind;
using modUI::TextField;

namespace {

// A window with the sale window's four keyed fields, a query button and a plain field.
class FieldWindow : public QWidget
{
  public:
    explicit FieldWindow(AppContext& ctx)
    {
        auto* layout = new QVBoxLayout(this);
        // Goes through the addresses of the members, so that creating a field also sets its
        // pointer. The order of creation is the tab order as well, which Tab and some uses of
        // Enter follow.
        for (QLineEdit** f : {&txtDate, &txtTrainNumber, &txtOrigin, &txtDestination}) {
            *f = new QLineEdit(this);
            layout->addWidget(*f);
        }
        cmdQuery = new QPushButton(QStringLiteral("餘票查詢(&R)"), this);
        layout->addWidget(cmdQuery);
        cmdExit = new QPushButton(QStringLiteral("離開(&X)"), this);
        layout->addWidget(cmdExit);
        txtName = new QLineEdit(this);
        layout->addWidget(txtName);
        txtDate->setMaxLength(10);
        txtTrainNumber->setMaxLength(3);
        txtOrigin->setMaxLength(4);
        txtDestination->setMaxLength(4);
        // The links are the field to go back to, the field to go on to and the button that takes
        // the focus when no field follows; the fourth is not used in this window. They are plain
        // pointers, so attaching has to wait until the widgets exist.
        TextField::attach(ctx, txtDate, FieldKind::Date, {nullptr, txtTrainNumber, nullptr, nullptr});
        TextField::attach(ctx, txtTrainNumber, FieldKind::TrainNumber,
                          {txtDate, txtOrigin, nullptr, nullptr});
        TextField::attach(ctx, txtOrigin, FieldKind::StationID,
                          {txtTrainNumber, txtDestination, cmdQuery, nullptr});
        TextField::attach(ctx, txtDestination, FieldKind::StationID, {txtOrigin, nullptr, cmdQuery, nullptr});
        // The limit of 8 counts Big5 bytes, not characters, and is given to the kit; the line edit
        // itself gets no maximum length.
        TextField::attach(ctx, txtName, FieldKind::FreeText, {txtDestination, nullptr, nullptr, nullptr}, 8);
        // Lets a click on this button take the focus without the field it leaves being checked.
        modUI::setCausesValidation(cmdExit, false);
        show();
        activateWindow();
        // Waits because a widget has the focus only while its window is active. It is an EXPECT
        // since a fatal assertion cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
        // Shared by all windows, so a length left by an earlier test would change what the first
        // Backspace does.
        modUI::intLastTextLength = 0;
    }

    QLineEdit* txtDate = nullptr;
    QLineEdit* txtTrainNumber = nullptr;
    QLineEdit* txtOrigin = nullptr;
    QLineEdit* txtDestination = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdQuery = nullptr;
    QPushButton* cmdExit = nullptr;
};

// Keys go to whatever has the focus, as typing does.
void type(const QString& text)
{
    for (const QChar c : text) {
        // The focus is looked up again for each character: once a full code has moved it, the rest
        // goes to the next field. toLatin1() rules out Chinese text, which the tests paste
        // instead.
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void focus(QLineEdit* field)
{
    // The reason matters: a field entered by Tab gets its text selected, so that typing replaces
    // it.
    field->setFocus(Qt::TabFocusReason);
}

QString selection(const QLineEdit* f)
{
    return f->selectedText();
}

class TextFieldTest : public ::testing::Test
{
  protected:
    // Declared before the window, which takes its context from it and is destroyed first.
    TestEnv env;
    FieldWindow w{env.ctx()};
};

TEST_F(TextFieldTest, StationCodeIsUpperCasedAndCompleteAtFourCharacters)
{
    focus(w.txtOrigin);
    // Three characters are one short of a code, so the focus must stay; the fourth completes it
    // and moves on.
    type(QStringLiteral("a00"));
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("A00"));
    EXPECT_TRUE(w.txtOrigin->hasFocus());
    type(QStringLiteral("1"));
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("A001"));
    EXPECT_TRUE(w.txtDestination->hasFocus());
    // The destination has no next field: a complete code goes to the query button.
    type(QStringLiteral("a010"));
    EXPECT_EQ(w.txtDestination->text(), QStringLiteral("A010"));
    EXPECT_TRUE(w.cmdQuery->hasFocus());
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(TextFieldTest, StationCodeDropsWhatIsNoCode)
{
    focus(w.txtOrigin);
    // The quote, percent sign, underscore, space and hyphen are dropped as they are typed, and the
    // b that is left is upper-cased.
    type(QStringLiteral("'%_ -b"));
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("B"));
}

TEST_F(TextFieldTest, TrainNumberIsCheckedWhenLeft)
{
    struct Case
    {
        const char* name;
        QString typed;
        Qt::Key leaveBy;
        bool refused;
    };
    // 05 is refused while 5 is accepted, so the number is compared as the text typed and not by
    // its value.
    const std::vector<Case> cases = {
        {"1 by Tab", "1", Qt::Key_Tab, true},
        {"05 by Tab", "05", Qt::Key_Tab, true},
        {"1 by Enter", "1", Qt::Key_Return, true},
        {"211 by Tab", "211", Qt::Key_Tab, false},
        {"5 by Enter", "5", Qt::Key_Enter, false},
        {"214 by the right arrow", "214", Qt::Key_Right, false},
        {"letters are dropped, 2a1a1", "2a1a1", Qt::Key_Tab, false},
    };
    for (const Case& c : cases) {
        // The window serves all the cases, so the fields and the recorded prompts are emptied; the
        // count of one prompt below is for this case alone.
        w.txtTrainNumber->clear();
        w.txtOrigin->clear();
        env.ui().clear();
        focus(w.txtTrainNumber);
        type(c.typed);
        if (c.refused) {
            env.ui().expectMessage(MsgResult::Ok);
        }
        // A full train number does not move on by itself as a station code does: after 211 it
        // takes this key to reach the next field.
        press(c.leaveBy);
        if (c.refused) {
            ASSERT_EQ(env.ui().prompts().size(), 1u) << c.name;
            const auto& p = env.ui().prompts()[0];
            EXPECT_EQ(p.text, QStringLiteral("車次編號不正確\r\n\r\n查無此[ ") + c.typed +
                                  QStringLiteral(" ]車次編號"))
                << c.name;
            EXPECT_EQ(p.title, QStringLiteral("欄位驗證")) << c.name;
            EXPECT_EQ(p.icon, MsgIcon::Warning) << c.name;
            EXPECT_TRUE(w.txtTrainNumber->hasFocus()) << c.name;
            // The refused text stays and is selected, so the next character typed replaces it.
            EXPECT_EQ(selection(w.txtTrainNumber), c.typed) << c.name;
            EXPECT_EQ(w.txtTrainNumber->cursorPosition(), 0) << c.name;
        } else {
            EXPECT_TRUE(env.ui().prompts().empty()) << c.name;
            EXPECT_TRUE(w.txtOrigin->hasFocus()) << c.name;
        }
    }
}

TEST_F(TextFieldTest, DatesIn2008)
{
    // The year matters, because the kit reads a six-digit date by the clock.
    env.clock().setNow(QDateTime(QDate(2008, 6, 1), QTime(9, 0)));
    struct Case
    {
        const char* name;
        QString typed;
        Qt::Key leaveBy;
        bool calendar;
        QString shown;
        bool refused;
    };
    // A dotted year of 97 is 97 + 1911 = 2008, and 080315 gives 2008 as well. The bare 970315 is
    // also read as 2008 here, though in 2026 the same digits mean 2097.
    const std::vector<Case> cases = {
        {"97.03.15 left by Tab", "97.03.15", Qt::Key_Tab, false, "2008/03/15", false},
        {"97.03.15 left by Enter", "97.03.15", Qt::Key_Return, false, "2008/03/15", false},
        {"970315 by Enter opens the calendar, cancelled", "970315", Qt::Key_Return, true, "2008/03/15",
         false},
        {"080315 by Tab", "080315", Qt::Key_Tab, false, "2008/03/15", false},
        {"20080315 by Tab", "20080315", Qt::Key_Tab, false, "2008/03/15", false},
        {"2008/02/30 is refused", "2008/02/30", Qt::Key_Tab, false, "2008/02/30", true},
        {"letters are dropped", "2008x/3a/15", Qt::Key_Tab, false, "2008/03/15", false},
    };
    for (const Case& c : cases) {
        w.txtDate->clear();
        env.ui().clear();
        focus(w.txtDate);
        type(c.typed);
        if (c.calendar) {
            env.ui().expectDialog(QStringLiteral("frmCalendar"), [](QDialog& d) {
                // Esc cancels only the calendar: the digits typed are still rewritten to
                // 2008/03/15 and the focus moves on.
                QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
            });
        }
        if (c.refused) {
            env.ui().expectMessage(MsgResult::Ok);
        }
        press(c.leaveBy);
        EXPECT_EQ(w.txtDate->text(), c.shown) << c.name;
        // Nothing may be left waiting, which proves that the registered dialog or message really
        // came up.
        EXPECT_EQ(env.ui().pending(), 0u) << c.name;
        if (c.refused) {
            EXPECT_EQ(
                env.ui().messageTexts().value(0),
                QStringLiteral(
                    "日期格式不正確\r\n\r\n您輸入的格式為：[2008/02/30]\r\n正確的格式應為：[yyyy/mm/dd]"))
                << c.name;
            EXPECT_TRUE(w.txtDate->hasFocus()) << c.name;
        } else {
            EXPECT_TRUE(w.txtTrainNumber->hasFocus()) << c.name;
        }
    }
}

// What each compact form means in 2026, left by Tab.
TEST_F(TextFieldTest, DatesIn2026)
{
    env.clock().setNow(QDateTime(QDate(2026, 12, 19), QTime(9, 0)));
    // 1151225 has a three-digit year: 115 + 1911 = 2026. Six bare digits take the century of the
    // clock, so 26 gives 2026 and 97 gives 2097, while the dots in 97.03.15 still make it 97 +
    // 1911 = 2008.
    const std::pair<QString, QString> cases[] = {
        {"1151225", "2026/12/25"},  {"115.12.25", "2026/12/25"}, {"261225", "2026/12/25"},
        {"20261225", "2026/12/25"}, {"970315", "2097/03/15"},    {"97.03.15", "2008/03/15"},
    };
    for (const auto& [typed, shown] : cases) {
        w.txtDate->clear();
        env.ui().clear();
        focus(w.txtDate);
        type(typed);
        press(Qt::Key_Tab);
        EXPECT_EQ(w.txtDate->text(), shown) << typed.toStdString();
        EXPECT_TRUE(env.ui().prompts().empty()) << typed.toStdString();
        EXPECT_TRUE(w.txtTrainNumber->hasFocus()) << typed.toStdString();
    }
}

TEST_F(TextFieldTest, EnterOnAnEmptyDateTakesTheCalendarsDay)
{
    env.clock().setNow(QDateTime(QDate(2008, 1, 5), QTime(9, 0)));
    focus(w.txtDate);
    env.ui().expectDialog(QStringLiteral("frmCalendar"), [](QDialog& d) {
        // Return is pressed with nothing moved, so the calendar gives the clock's day.
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return);
    });
    press(Qt::Key_Return);
    EXPECT_EQ(w.txtDate->text(), QStringLiteral("2008/01/05"));
    EXPECT_TRUE(w.txtTrainNumber->hasFocus());
}

TEST_F(TextFieldTest, EnterInAStationField)
{
    struct Case
    {
        const char* name;
        QString text;
        // Says whether Enter opens the list; rows is compared only when it does. QLineEditFocus is
        // the field expected to hold the focus at the end.
        bool list;
        int rows;
        int pickRow; // -1 cancels
        QString after;
        QLineEdit* QLineEditFocus;
        bool refused;
    };
    // A cancel over an empty field ends quietly, but over A0 it leaves half a code, which is then
    // refused with a message. ZZ begins no station, so it is refused without a list.
    const std::vector<Case> cases = {
        {"empty lists every station, pick one", "", true, 19, 9, "A010", w.txtDestination, false},
        {"empty, cancelled, keeps the focus", "", true, 19, -1, "", w.txtOrigin, false},
        {"known code moves on without a list", "A001", false, 0, 0, "A001", w.txtDestination, false},
        {"A0 lists the stations beginning with A0", "A0", true, 17, -1, "A0", w.txtOrigin, true},
        {"A0, pick the second", "A0", true, 17, 1, "A002", w.txtDestination, false},
        {"no station begins with ZZ: no list, refused", "ZZ", false, 0, 0, "ZZ", w.txtOrigin, true},
    };
    for (const Case& c : cases) {
        env.ui().clear();
        {
            // Set without the kit's completion moving the focus away.
            const QSignalBlocker block(w.txtOrigin);
            w.txtOrigin->setText(c.text);
        }
        w.txtDestination->clear();
        focus(w.txtOrigin);
        // Stays at -1 if the list never opens, so a missing list cannot match the expected count.
        int rows = -1;
        if (c.list) {
            env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
                auto& picker = static_cast<frmModSelect&>(d);
                rows = picker.rowCount();
                if (c.pickRow < 0) {
                    picker.reject();
                    return;
                }
                // Counted from 0: row 9 is the tenth station, A010, and row 1 of the A0 list is
                // A002.
                picker.setCurrentRow(c.pickRow);
                QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
            });
        }
        if (c.refused) {
            env.ui().expectMessage(MsgResult::Ok);
        }
        press(Qt::Key_Return);
        EXPECT_EQ(env.ui().pending(), 0u) << c.name;
        if (c.list) {
            EXPECT_EQ(rows, c.rows) << c.name;
        }
        EXPECT_EQ(w.txtOrigin->text(), c.after) << c.name;
        EXPECT_TRUE(c.QLineEditFocus->hasFocus()) << c.name;
        if (c.refused) {
            EXPECT_TRUE(env.ui().messageTexts().value(0).startsWith(QStringLiteral("車站代碼不正確")))
                << c.name;
        }
    }
}

TEST_F(TextFieldTest, BackspaceGoesBackOnlyFromAFieldThatWasAlreadyEmpty)
{
    focus(w.txtOrigin);
    type(QStringLiteral("A001"));
    ASSERT_TRUE(w.txtDestination->hasFocus());
    // Sets up three presses of Backspace. The first removes the B, the second finds the field
    // empty but the key press before it still saw a text, and only the third follows a press that
    // saw none.
    type(QStringLiteral("B"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(w.txtDestination->text(), QString());
    EXPECT_TRUE(w.txtDestination->hasFocus()) << "the Backspace that empties the field stays";
    press(Qt::Key_Backspace);
    EXPECT_TRUE(w.txtDestination->hasFocus()) << "the first Backspace on the empty field stays";
    press(Qt::Key_Backspace);
    ASSERT_TRUE(w.txtOrigin->hasFocus()) << "the second one goes back";
    // The caret stands behind the four characters with nothing selected, so a further Backspace
    // would shorten the code and not wipe it.
    EXPECT_EQ(w.txtOrigin->cursorPosition(), 4);
    EXPECT_FALSE(w.txtOrigin->hasSelectedText());
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("A001"));
}

TEST_F(TextFieldTest, BackspaceCountsTheLastKeyPressInAnyField)
{
    focus(w.txtTrainNumber);
    type(QStringLiteral("211"));
    // The Tab is itself a key press, made while the field held 211, so the length remembered is 3
    // when the focus reaches the empty field.
    press(Qt::Key_Tab);
    ASSERT_TRUE(w.txtOrigin->hasFocus());
    press(Qt::Key_Backspace);
    EXPECT_TRUE(w.txtOrigin->hasFocus()) << "the last key press, in the train field, saw a text";
    press(Qt::Key_Backspace);
    ASSERT_TRUE(w.txtTrainNumber->hasFocus());
    EXPECT_EQ(w.txtTrainNumber->cursorPosition(), 3);
    EXPECT_EQ(w.txtTrainNumber->text(), QStringLiteral("211")) << "the Backspace that moved deletes nothing";
}

TEST_F(TextFieldTest, BackspaceInAFieldEmptyAtTheLastKeyPressGoesBackAtOnce)
{
    w.txtTrainNumber->setText(QStringLiteral("211"));
    focus(w.txtOrigin);
    // Stands for a last key press that saw an empty field, so the very first Backspace goes back.
    modUI::intLastTextLength = 0;
    press(Qt::Key_Backspace);
    ASSERT_TRUE(w.txtTrainNumber->hasFocus());
    EXPECT_EQ(w.txtTrainNumber->text(), QStringLiteral("211"));
}

TEST_F(TextFieldTest, ArrowsAtTheEdgesMoveBetweenFields)
{
    w.txtDate->setText(QStringLiteral("2008/03/15"));
    focus(w.txtTrainNumber);
    type(QStringLiteral("211"));
    // Typing left the caret behind the third digit, so three steps bring it to the start; only a
    // further one leaves the field.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Left);
    }
    EXPECT_TRUE(w.txtTrainNumber->hasFocus()) << "the caret reached the start";
    press(Qt::Key_Left);
    ASSERT_TRUE(w.txtDate->hasFocus());
    // Coming from the right, the caret lands behind the last of the ten characters; going on to
    // the right it lands at 0. Neither way selects the text, unlike Tab.
    EXPECT_EQ(w.txtDate->cursorPosition(), 10);
    EXPECT_FALSE(w.txtDate->hasSelectedText());
    press(Qt::Key_Right);
    ASSERT_TRUE(w.txtTrainNumber->hasFocus());
    EXPECT_EQ(w.txtTrainNumber->cursorPosition(), 0);
    EXPECT_FALSE(w.txtTrainNumber->hasSelectedText());
    // A field entered by Tab has its text selected with the caret at the start: no jump back.
    w.txtDate->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(selection(w.txtDate), QStringLiteral("2008/03/15"));
    press(Qt::Key_Left);
    EXPECT_TRUE(w.txtDate->hasFocus());
    // The arrows leave a field for good, so its value is checked; the date and the train number
    // are both valid and bring no message.
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(TextFieldTest, OverlongPasteIsCutAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        QLineEdit* field;
        QString pasted;
        QString kept;
        int max;
    };
    // In Big5 a plain letter takes one byte and a Chinese character two. AB with three characters
    // fills exactly 8. ABC with two makes 7, and a third would make 9, so the cut comes at 7.
    const std::vector<Case> cases = {
        {"station code", w.txtOrigin, "A0011234", "A001", 4},
        {"free text in Big5 bytes", w.txtName, QStringLiteral("AB嵐谷嵐谷"), QStringLiteral("AB嵐谷嵐"), 8},
        {"a Chinese character is not split", w.txtName, QStringLiteral("ABC嵐谷嵐谷"),
         QStringLiteral("ABC嵐谷"), 8},
    };
    for (const Case& c : cases) {
        env.ui().clear();
        c.field->clear();
        focus(c.field);
        QGuiApplication::clipboard()->setText(c.pasted);
        env.ui().expectMessage(MsgResult::Ok);
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(env.ui().prompts().size(), 1u) << c.name;
        EXPECT_EQ(env.ui().prompts()[0].title, QStringLiteral("欄位檢查")) << c.name;
        // The message quotes the whole pasted text, while the field keeps only the part that fits.
        EXPECT_EQ(env.ui().prompts()[0].text, QStringLiteral("欄位資料超過限制長度\r\n\r\n欄位文字：") +
                                                  c.pasted + QStringLiteral("\r\n限制長度：") +
                                                  QString::number(c.max))
            << c.name;
        EXPECT_EQ(c.field->text(), c.kept) << c.name;
        // What is left may be a complete code, as A001 is, yet after a cut the focus stays so that
        // the user can look at it.
        EXPECT_TRUE(c.field->hasFocus()) << c.name;
        EXPECT_EQ(selection(c.field), c.kept) << c.name;
    }
}

TEST_F(TextFieldTest, PastedStationTextIsAPlainValue)
{
    focus(w.txtOrigin);
    // Typed signs would be dropped, but pasted ones are kept. The four characters fill the field,
    // so they are looked up at once, and the percent sign and underscore match only themselves.
    QGuiApplication::clipboard()->setText(QStringLiteral("A%_'"));
    env.ui().expectMessage(MsgResult::Ok);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(env.ui().messageTexts().value(0),
              QStringLiteral("車站代碼不正確\r\n\r\n查無此[ A%_' ]車站代碼"));
    EXPECT_TRUE(w.txtOrigin->hasFocus());
}

TEST_F(TextFieldTest, TwoRefusingFieldsDoNotChaseEachOther)
{
    focus(w.txtTrainNumber);
    {
        // Keeps the kit from reacting to the bad date before the test begins.
        const QSignalBlocker block(w.txtDate);
        w.txtDate->setText(QStringLiteral("2008/02/30"));
    }
    type(QStringLiteral("1"));
    env.ui().expectMessage(MsgResult::Ok);
    // The click takes the focus from a refused number to a field with a refused date. Sending the
    // focus back makes the date field lose it in turn, which must not bring a second message.
    QTest::mouseClick(w.txtDate, Qt::LeftButton);
    EXPECT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_TRUE(w.txtTrainNumber->hasFocus());
    EXPECT_EQ(w.txtDate->text(), QStringLiteral("2008/02/30"));
}

TEST_F(TextFieldTest, ARefusedFieldKeepsAButtonFromBeingClicked)
{
    QSignalSpy query(w.cmdQuery, &QPushButton::clicked);
    QSignalSpy exit(w.cmdExit, &QPushButton::clicked);
    focus(w.txtTrainNumber);
    type(QStringLiteral("7"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(w.cmdQuery, Qt::LeftButton);
    // The click asks for the focus, the 7 is refused and the focus goes back, so the button never
    // reports a click.
    EXPECT_EQ(query.count(), 0);
    EXPECT_TRUE(w.txtTrainNumber->hasFocus());
    // The exit button does not check the field it takes the focus from.
    QTest::mouseClick(w.cmdExit, Qt::LeftButton);
    EXPECT_EQ(exit.count(), 1);
    EXPECT_EQ(env.ui().prompts().size(), 1u);
    // And the next click works again.
    QTest::mouseClick(w.cmdQuery, Qt::LeftButton);
    // The focus now comes from the exit button, so the 7 still in the train field is not checked
    // again and does not hold up the click.
    EXPECT_EQ(query.count(), 1);
}

TEST_F(TextFieldTest, AnotherWindowTakingTheFocusChecksNothing)
{
    focus(w.txtTrainNumber);
    // 9 is no train number in the test data, so a check would show up as a prompt.
    type(QStringLiteral("9"));
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    edit->setFocus();
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_EQ(w.txtTrainNumber->text(), QStringLiteral("9"));
}

TEST_F(TextFieldTest, APickedCodeLeavesTheFieldOnce)
{
    // Counts how often the field reports being left. The focus also goes away while the list is
    // open, and that must not add to the count.
    QSignalSpy left(TextField::of(w.txtOrigin), &TextField::left);
    focus(w.txtOrigin);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        // Row 16 is the seventeenth station, counted from A001 at row 0, hence A017.
        picker.setCurrentRow(16);
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    press(Qt::Key_Return);
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("A017"));
    EXPECT_TRUE(w.txtDestination->hasFocus());
    EXPECT_EQ(left.count(), 1);
}

TEST_F(TextFieldTest, LeavingNormalisesAndTellsTheWindow)
{
    TextField* kit = TextField::of(w.txtOrigin);
    // Fatal on null, because both spies below need the object.
    ASSERT_NE(kit, nullptr);
    QSignalSpy left(kit, &TextField::left);
    QSignalSpy changed(kit, &TextField::changed);
    {
        // With signals blocked the kit does not see the text arrive, so it stays in lower case
        // until the field is left.
        const QSignalBlocker block(w.txtOrigin);
        w.txtOrigin->setText(QStringLiteral("a001"));
    }
    focus(w.txtOrigin);
    press(Qt::Key_Tab);
    EXPECT_EQ(w.txtOrigin->text(), QStringLiteral("A001"));
    EXPECT_EQ(left.count(), 1);
    ASSERT_GE(changed.count(), 1);
    EXPECT_FALSE(changed.last().at(0).toBool()) << "the kit's own rewrite is no completion";
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST_F(TextFieldTest, EnteringAFieldSelectsItsText)
{
    w.txtTrainNumber->setText(QStringLiteral("211"));
    focus(w.txtDate);
    press(Qt::Key_Tab);
    ASSERT_TRUE(w.txtTrainNumber->hasFocus());
    EXPECT_EQ(selection(w.txtTrainNumber), QStringLiteral("211"));
    // The text is selected from its end to its start. A line edit's own select-all would leave the
    // caret at the end.
    EXPECT_EQ(w.txtTrainNumber->cursorPosition(), 0);
}

TEST_F(TextFieldTest, FreeTextTakesCharactersAsTyped)
{
    focus(w.txtName);
    // The hyphen, the percent sign and the lower case letters stay, all of which a station field
    // would drop or change.
    type(QStringLiteral("ab-%"));
    EXPECT_EQ(w.txtName->text(), QStringLiteral("ab-%"));
    // This field was attached without a next field or button, so Enter has no link to follow.
    press(Qt::Key_Return);
    EXPECT_FALSE(w.txtName->hasFocus()) << "Enter moves on by the tab order";
}

} // namespace
