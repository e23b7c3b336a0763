/*
 * Drives the settings window with real key strokes and clicks and compares three places that hold
 * a setting: the window's fields, the running context and the settings store. A save writes the
 * store, while the running context keeps its values until the next start. A test creates the
 * environment first, opens the window on it, queues the answers it expects in the scripted
 * interaction and only then clicks, because the prompt is answered while the click is being
 * handled. The environment is declared before the window so that it outlives it.
 */
#include "core/Settings.h"
#include "TestEnv.h"
#include "app/frmSetting.h"
#include "app/modMain.h"
#include "core/Twips.h"
#include "data/Database.h"
#include "ui/frmModSelect.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected names are read from the database instead of being written into the tests, so they
// follow the station table's own data.
QString stationName(TestEnv& env, const QString& code)
{
    return env.db()
        .scalar(QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"), {code})
        .toString();
}

QString formatName(TestEnv& env, const QString& id)
{
    return env.db()
        .scalar(QStringLiteral(R"(SELECT "LabelName" FROM "HeadLabelFormat" WHERE "LabelID" = ?)"), {id})
        .toString();
}

// The settings store as a later start reads it.
struct Stored
{
    QString station;
    QString format;
    QString backup;
};

// Reads the store anew on each call, so a test can compare before and after a save.
Stored stored()
{
    // The order must match the fields of Stored: all three are strings, so a swapped pair would
    // still compile.
    return {Settings::localStationID(), Settings::ticketFormatID(), Settings::backupPath()};
}

// A window as the main window shows it: on screen, deleted when closed.
struct OpenWindow
{
    explicit OpenWindow(TestEnv& env) : w(new frmSetting(env.ctx()))
    {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        // Focus changes and key strokes reach a field properly only in the active window, and
        // several tests depend on the field noticing that it loses focus.
        QApplication::setActiveWindow(w);
    }
    // When the window has already deleted itself on closing, the QPointer is null and the delete
    // does nothing. Otherwise this removes a window that a test left open.
    ~OpenWindow() { delete w.data(); }
    QPointer<frmSetting> w;
};

// Whether the window closed and was discarded, as a closed child window is.
bool discarded(const QPointer<frmSetting>& w)
{
    // A window with WA_DeleteOnClose is deleted through a posted event, not at once. Without
    // delivering that event here the pointer would still be set, and a closed window would look as
    // if it had stayed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.isNull();
}

void typeStation(frmSetting* w, const QString& text)
{
    // Empties the field and then sends the text key by key, so the field's handling of typing
    // runs. Tests that call setText instead put a value in without key strokes.
    w->txtStationID->setFocus();
    w->txtStationID->selectAll();
    QTest::keyClick(w->txtStationID, Qt::Key_Delete);
    QTest::keyClicks(w->txtStationID, text);
}

// Picks the row whose first column is `value` in the list picker and confirms it.
std::function<void(QDialog&)> pick(const QString& value)
{
    // The value is captured by copy because the function runs later, when the dialog opens. The
    // cast is unchecked, so it must be queued only for a frmModSelect dialog.
    return [value](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        ASSERT_TRUE(picker.selectValue(value)) << value.toStdString();
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    };
}

TEST(frmSetting, ShowsTheValuesTheRunningProgramReadAtStartUp)
{
    TestEnv env;
    // Set before the window opens, since the window is expected to show what the context holds.
    env.ctx().sBackupPath = QDir::toNativeSeparators(env.folder() + QStringLiteral("/backups/"));
    OpenWindow o(env);
    frmSetting* w = o.w;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("系統設定"));
    EXPECT_EQ(w->txtDatabaseName->text(), env.ctx().sDatabaseName);
    EXPECT_FALSE(w->txtDatabaseName->isEnabled());
    EXPECT_EQ(w->sspDBAPVer->text(),
              env.db().scalar(QStringLiteral(R"(SELECT "系統版本" FROM "M_系統版本")")).toString());
    EXPECT_EQ(w->sspDBVer->text(),
              env.db().scalar(QStringLiteral(R"(SELECT "資料庫版本" FROM "M_系統版本")")).toString());
    EXPECT_EQ(w->txtBackupPath->text(), env.ctx().sBackupPath);
    EXPECT_FALSE(w->txtBackupPath->isEnabled());
    EXPECT_EQ(w->txtStationID->text(), QStringLiteral("A001"));
    EXPECT_EQ(w->sspStationName->text(), stationName(env, QStringLiteral("A001")));
    EXPECT_EQ(w->txtTicketFormatID->text(), QStringLiteral("T01"));
    EXPECT_EQ(w->sspTicketFormatName->text(), formatName(env, QStringLiteral("T01")));
    EXPECT_TRUE(env.ui().prompts().empty());
}

TEST(frmSetting, SavingWithoutChangesWritesAllThreeAndAStartAfterwardsUsesThem)
{
    TestEnv env;
    // The store starts empty, so the values found after the save can only come from that save,
    // although no field was edited.
    ASSERT_TRUE(stored().backup.isEmpty());
    OpenWindow o(env);
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(o.w->sscSave, Qt::LeftButton);

    ASSERT_EQ(env.ui().messageTexts(), QStringList{QStringLiteral("重新啟動程式後，本次設定才會生效")});
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("注意"));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Information);
    EXPECT_TRUE(discarded(o.w)) << "the window closes after a save";
    const Stored s = stored();
    EXPECT_EQ(s.station, QStringLiteral("A001"));
    EXPECT_EQ(s.format, QStringLiteral("T01"));
    EXPECT_EQ(s.backup, env.ctx().sBackupPath);

    // A second context stands for the next start. Its three settings and its database are cleared
    // first, so whatever it holds after SystemInitial was read from the store and the folder, not
    // left from its creation.
    ScriptedInteraction* ui = nullptr;
    auto next = env.openSecondContext(ui);
    next->sLocalStationID.clear();
    next->strLabelID.clear();
    next->sBackupPath.clear();
    next->dbMain.reset();
    modMain::SystemInitial(*next, env.folder());
    EXPECT_TRUE(ui->prompts().empty()) << "no start-up warning with the settings saved";
    EXPECT_EQ(next->sLocalStationID, QStringLiteral("A001"));
    EXPECT_EQ(next->strLabelID, QStringLiteral("T01"));
    EXPECT_EQ(next->sBackupPath, s.backup);
}

// Saves A005 and T02 while the context still runs with A001 and T01. The store must then hold the
// new pair, and a window opened afterwards must show the old one.
TEST(frmSetting, ReopeningAfterASaveShowsTheRunningValuesNotTheSavedOnes)
{
    TestEnv env;
    // The second format is added so that T02 names a stored format.
    env.db().execute(QStringLiteral(
        R"(INSERT INTO "HeadLabelFormat" ("LabelID", "LabelName") VALUES ('T02', '第二格式'))"));
    {
        OpenWindow o(env);
        typeStation(o.w, QStringLiteral("A005"));
        o.w->txtTicketFormatID->setText(QStringLiteral("T02"));
        env.ui().expectMessage(MsgResult::Ok);
        QTest::mouseClick(o.w->sscSave, Qt::LeftButton);
        // The first window must be gone before the next one opens, or the test would not show a
        // reopening.
        ASSERT_TRUE(discarded(o.w));
    }
    EXPECT_EQ(stored().station, QStringLiteral("A005"));
    EXPECT_EQ(stored().format, QStringLiteral("T02"));

    OpenWindow again(env);
    EXPECT_EQ(again.w->txtStationID->text(), QStringLiteral("A001"));
    EXPECT_EQ(again.w->sspStationName->text(), stationName(env, QStringLiteral("A001")));
    EXPECT_EQ(again.w->txtTicketFormatID->text(), QStringLiteral("T01"));
    EXPECT_EQ(again.w->sspTicketFormatName->text(), formatName(env, QStringLiteral("T01")));
}

struct StationCase
{
    const char* name;
    // Key strokes sent to the field; `field` is the text it should hold afterwards, which may
    // differ from what was typed.
    QString typed;
    QString field;
    // The station whose name the panel shows afterwards.
    QString nameOf;
};

class StationField : public ::testing::TestWithParam<StationCase>
{
};

TEST_P(StationField, NamesTheStationOnceTheCodeIsComplete)
{
    const StationCase& c = GetParam();
    TestEnv env;
    OpenWindow o(env);
    typeStation(o.w, c.typed);
    EXPECT_EQ(o.w->txtStationID->text(), c.field);
    EXPECT_EQ(o.w->sspStationName->text(), stationName(env, c.nameOf));
}

// Typing "b002" leaves "B002" in the field and shows that station's name. Typing "A0" is too short
// for a lookup, so the name of A001, which the window opened with, stays on the panel.
const StationCase kStationCases[] = {
    {"FourCharacters", QStringLiteral("A005"), QStringLiteral("A005"), QStringLiteral("A005")},
    {"LowerCaseIsRaised", QStringLiteral("b002"), QStringLiteral("B002"), QStringLiteral("B002")},
    {"ShortCodeKeepsThePreviousName", QStringLiteral("A0"), QStringLiteral("A0"), QStringLiteral("A001")},
};

INSTANTIATE_TEST_SUITE_P(Typed, StationField, ::testing::ValuesIn(kStationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(frmSetting, AnUnknownStationCodeIsRefusedOnLeavingTheField)
{
    TestEnv env;
    OpenWindow o(env);
    typeStation(o.w, QStringLiteral("Z99"));
    // Queued before the focus moves, because leaving the field is what raises the message.
    env.ui().expectMessage(MsgResult::Ok);
    o.w->txtTicketFormatID->setFocus();
    // Lets posted events run before the message count and the returned focus are checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_EQ(env.ui().messageTexts().at(0), QStringLiteral("車站代碼不正確\r\n\r\n查無此[ Z99 ]車站代碼"));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    // After the refusal the focus is back in the station field, so the user can correct the code.
    EXPECT_TRUE(o.w->txtStationID->hasFocus());
}

TEST(frmSetting, AFifthCharacterIsNotTaken)
{
    TestEnv env;
    OpenWindow o(env);
    // The first four keys give "A012" and the fifth is dropped, without a message. The name shown
    // must be that of A012.
    typeStation(o.w, QStringLiteral("A0123"));
    EXPECT_TRUE(env.ui().messageTexts().isEmpty()) << "the length message is for pastes";
    EXPECT_EQ(o.w->txtStationID->text(), QStringLiteral("A012"));
    EXPECT_EQ(o.w->sspStationName->text(), stationName(env, QStringLiteral("A012")));
}

TEST(frmSetting, AnUnknownStationCodeIsNeverSaved)
{
    TestEnv env;
    OpenWindow o(env);
    // Typed and left: the kit refuses it and a click on Save does nothing.
    typeStation(o.w, QStringLiteral("A999"));
    env.ui().expectMessage(MsgResult::Ok);
    // The click takes the focus out of the station field, so the field's own check refuses the
    // code first. Exactly one message shows that Save did not add a second one.
    QTest::mouseClick(o.w->sscSave, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_FALSE(discarded(o.w));

    // Put there without the field's help: Save tells why itself.
    OpenWindow other(env);
    // Focus is moved away before the text is set, and Save is called directly rather than clicked.
    // The field therefore has nothing to refuse on leaving, and the message has to come from Save.
    other.w->txtTicketFormatID->setFocus();
    other.w->txtStationID->setText(QStringLiteral("Z999"));
    env.ui().expectMessage(MsgResult::Ok);
    other.w->sscSaveClick();
    const QStringList texts = env.ui().messageTexts();
    // Both windows share one scripted interaction, so the list holds one message from each, in
    // order.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), QStringLiteral("車站代碼不正確\r\n\r\n查無此[ A999 ]車站代碼"));
    EXPECT_EQ(texts.at(1), QStringLiteral("車站代碼不正確\r\n\r\n查無此[ Z999 ]車站代碼"));
    EXPECT_FALSE(discarded(other.w));
    EXPECT_TRUE(stored().station.isEmpty());
}

TEST(frmSetting, AWrongCodeCanBePutRightFromTheListOrLeftByExit)
{
    TestEnv env;
    {
        OpenWindow o(env);
        typeStation(o.w, QStringLiteral("A99"));
        // Going to the list button also leaves the field with a wrong code in it, yet no message
        // is queued: this way out has to open the picker without a refusal.
        env.ui().expectDialog(QStringLiteral("frmModSelect"), pick(QStringLiteral("A007")));
        QTest::mouseClick(o.w->sscSelectSID, Qt::LeftButton);
        EXPECT_EQ(o.w->txtStationID->text(), QStringLiteral("A007"));
        EXPECT_EQ(o.w->sspStationName->text(), stationName(env, QStringLiteral("A007")));
    }
    OpenWindow o(env);
    typeStation(o.w, QStringLiteral("A99"));
    QTest::mouseClick(o.w->sscExit, Qt::LeftButton);
    EXPECT_TRUE(discarded(o.w));
    // Covers both windows of this test, since neither the list nor Exit may raise the refusal.
    EXPECT_EQ(env.ui().messageTexts(), QStringList());
    EXPECT_TRUE(stored().station.isEmpty());
}

TEST(frmSetting, ChoosingAStationFromTheListFillsCodeAndName)
{
    TestEnv env;
    OpenWindow o(env);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), pick(QStringLiteral("A009")));
    QTest::mouseClick(o.w->sscSelectSID, Qt::LeftButton);
    // One prompt in all: the picker, and no message besides it.
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_EQ(env.ui().prompts().at(0).title, QStringLiteral("選擇本地車站代碼"));
    EXPECT_EQ(o.w->txtStationID->text(), QStringLiteral("A009"));
    EXPECT_EQ(o.w->sspStationName->text(), stationName(env, QStringLiteral("A009")));
}

TEST(frmSetting, ChoosingAFormatFromTheListFillsCodeAndName)
{
    TestEnv env;
    env.db().execute(QStringLiteral(
        R"(INSERT INTO "HeadLabelFormat" ("LabelID", "LabelName") VALUES ('T02', '第二格式'))"));
    OpenWindow o(env);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        EXPECT_EQ(picker.headings(), (QStringList{QStringLiteral("列印格式"), QStringLiteral("格式名稱")}));
        // pick returns a function, which is called at once on this dialog after the headings were
        // checked.
        pick(QStringLiteral("T02"))(d);
    });
    QTest::mouseClick(o.w->sscSelectTicketFormat, Qt::LeftButton);
    EXPECT_EQ(env.ui().prompts().at(0).title, QStringLiteral("選擇車票列印格式"));
    EXPECT_EQ(o.w->txtTicketFormatID->text(), QStringLiteral("T02"));
    EXPECT_EQ(o.w->sspTicketFormatName->text(), QStringLiteral("第二格式"));
}

TEST(frmSetting, CancellingAChooserChangesNothing)
{
    TestEnv env;
    OpenWindow o(env);
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) {
        QTest::mouseClick(static_cast<frmModSelect&>(d).cmdCancel(), Qt::LeftButton);
    });
    QTest::mouseClick(o.w->sscSelectTicketFormat, Qt::LeftButton);
    // A server installation has no backup folder to choose: its chooser opens nothing.
    if (!TestEnv::onServer()) {
        // An empty path is the answer of a folder chooser that was cancelled.
        env.ui().expectDirectory(QString());
    }
    QTest::mouseClick(o.w->sscSelectBackupPath, Qt::LeftButton);
    EXPECT_EQ(o.w->txtTicketFormatID->text(), QStringLiteral("T01"));
    EXPECT_EQ(o.w->sspTicketFormatName->text(), formatName(env, QStringLiteral("T01")));
    EXPECT_EQ(o.w->txtBackupPath->text(), env.ctx().sBackupPath);
}

// Unlike a station code, an unknown format code is not refused: the name goes blank and Save
// stores the text as it stands.
TEST(frmSetting, AFormatCodeThatNamesNoFormatShowsNoNameAndIsSavedAsTyped)
{
    TestEnv env;
    OpenWindow o(env);
    o.w->txtTicketFormatID->setFocus();
    o.w->txtTicketFormatID->selectAll();
    // The apostrophe would end a text literal in SQL, so this code also shows that the name lookup
    // takes the input as plain data.
    QTest::keyClicks(o.w->txtTicketFormatID, QStringLiteral("X'9"));
    EXPECT_EQ(o.w->sspTicketFormatName->text(), QString());
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(o.w->sscSave, Qt::LeftButton);
    EXPECT_EQ(stored().format, QStringLiteral("X'9"));
}

struct FolderCase
{
    const char* name;
    QString chosen;
    QString shown;
};

class BackupFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(BackupFolder, TheChosenFolderEndsInASeparatorAndIsSaved)
{
    const FolderCase& c = GetParam();
    TestEnv env;
    OpenWindow o(env);
    // The chooser's answer is queued first and the save message only after the folder has been
    // checked, in the order the window asks for them.
    env.ui().expectDirectory(c.chosen);
    QTest::mouseClick(o.w->sscSelectBackupPath, Qt::LeftButton);
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("請選擇備份資料夾"));
    EXPECT_EQ(o.w->txtBackupPath->text(), c.shown);
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(o.w->sscSave, Qt::LeftButton);
    EXPECT_EQ(stored().backup, c.shown);
}

// A folder without a closing slash gets one, a folder with one keeps it, and the root stays "/"
// and does not become "//".
const FolderCase kFolderCases[] = {
    {"WithoutSeparator", QStringLiteral("/srv/qrl backup"), QStringLiteral("/srv/qrl backup/")},
    {"WithSeparator", QStringLiteral("/srv/qrl/"), QStringLiteral("/srv/qrl/")},
    {"Root", QStringLiteral("/"), QStringLiteral("/")},
};

INSTANTIATE_TEST_SUITE_P(Chosen, BackupFolder, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(frmSetting, ExitWritesNothing)
{
    TestEnv env;
    OpenWindow o(env);
    // The station is changed first, so there is something that Exit could wrongly save.
    typeStation(o.w, QStringLiteral("A005"));
    QTest::mouseClick(o.w->sscExit, Qt::LeftButton);
    EXPECT_TRUE(discarded(o.w));
    EXPECT_TRUE(stored().station.isEmpty());
    // A save writes all three values, so an empty backup path confirms that no save took place.
    EXPECT_TRUE(stored().backup.isEmpty());
}

TEST(frmSetting, AStoreThatCannotBeWrittenIsReportedAndTheWindowStays)
{
    TestEnv env;
    // A folder where the store's file belongs makes every write fail, whoever runs the test.
    const QString file =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QRL"), QStringLiteral("QRL"))
            .fileName();
    // This must happen before any save: once a regular file has that name, the folder cannot be
    // created.
    ASSERT_TRUE(QDir().mkpath(file));
    OpenWindow o(env);
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(o.w->sscSave, Qt::LeftButton);
    ASSERT_EQ(env.ui().messageTexts().size(), 1);
    EXPECT_TRUE(env.ui().messageTexts().at(0).startsWith(QStringLiteral("設定未儲存")));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    // The window stays open, so what was entered is not lost with the failed save.
    EXPECT_FALSE(discarded(o.w));
}

} // namespace

namespace {

// A server installation's exit backup copies no file: the window says the folder is not used there.
TEST(frmSetting, OnAServerTheBackupFolderIsMarkedUnused)
{
    TestEnv env;
    for (const Engine engine : {Engine::File, Engine::Server}) {
        // Only the engine recorded in the context changes, and it is set before the window opens.
        // Each round builds a fresh window and removes it at the end of the loop body.
        env.ctx().sConnectionString.engine = engine;
        OpenWindow open(env);
        auto* note = open.w->findChild<QLabel*>(QStringLiteral("lblServerBackup"));
        auto* choose = open.w->findChild<QPushButton*>(QStringLiteral("sscSelectBackupPath"));
        ASSERT_NE(choose, nullptr);
        // With the file engine the note may be either absent or hidden; both count as not shown.
        EXPECT_EQ(note != nullptr && note->isVisible(), engine == Engine::Server);
        EXPECT_EQ(choose->isEnabled(), engine == Engine::File);
    }
}

} // namespace
