/*
 * Builds the settings window, fills it from the running program's context and writes the edited
 * values to the settings store. The constructor lays out the fields, connects their signals and
 * only then loads the values. Station code and ticket format can be typed or picked from a list,
 * and the name beside each follows from a database lookup; the backup folder changes only through
 * its folder chooser. All edits stay in the widgets until sscSaveClick checks the station code,
 * stores the three texts together and closes the window.
 */
#include "app/frmSetting.h"

#include "core/Settings.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "data/Database.h"
#include "data/modDB.h"
#include "ui/ChildBorder.h"
#include "ui/TextField.h"
#include "ui/frmModSelect.h"
#include "ui/modUI.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes the raised label that heads a row. The object name is given as well as the caption, so the
// widget can be found by name.
QLabel* captionPanel(QWidget* parent, const char* name, const QString& caption)
{
    auto* panel = new QLabel(caption, parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumWidth(twips(1800));
    // A throwaway line edit supplies the height, so a caption is at least as tall as a text field
    // in the current style and font.
    panel->setMinimumHeight(QLineEdit().sizeHint().height());
    return panel;
}

// Makes the sunken box for a value that is shown but not edited; its text can still be selected
// with the mouse and copied.
QLabel* valuePanel(QWidget* parent, const char* name)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As tall as the text fields beside it, so the rows line up.
    panel->setMinimumHeight(QLineEdit().sizeHint().height());
    return panel;
}

QLineEdit* textField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QPushButton* chooser(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(twips(400));
    return button;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

frmSetting::frmSetting(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系統設定"));
    FixedChildBorder::apply(this, QSize(twips(8736), twips(7248)));

    SSPanel1 = captionPanel(this, "SSPanel1", QStringLiteral("資料庫位置"));
    txtDatabaseName = textField(this, "txtDatabaseName");
    txtDatabaseName->setEnabled(false);
    SSPanel3 = captionPanel(this, "SSPanel3", QStringLiteral("資料庫版本號"));
    sspDBAPVer = valuePanel(this, "sspDBAPVer");
    SSPanel4 = captionPanel(this, "SSPanel4", QStringLiteral("資料庫版本序號"));
    sspDBVer = valuePanel(this, "sspDBVer");
    SSPanel5 = captionPanel(this, "SSPanel5", QStringLiteral("備份資料庫位置"));
    txtBackupPath = textField(this, "txtBackupPath");
    txtBackupPath->setEnabled(false);
    sscSelectBackupPath = chooser(this, "sscSelectBackupPath");
    SSPanel6 = captionPanel(this, "SSPanel6", QStringLiteral("本地車站代碼"));
    txtStationID = textField(this, "txtStationID");
    // The limit matches the length at which txtStationIDChanged starts its lookup: a fourth
    // character completes the code and no fifth can be typed.
    txtStationID->setMaxLength(4);
    txtStationID->setFixedWidth(twips(1000));
    sspStationName = valuePanel(this, "sspStationName");
    sscSelectSID = chooser(this, "sscSelectSID");
    SSPanel2 = captionPanel(this, "SSPanel2", QStringLiteral("車票列印格式"));
    txtTicketFormatID = textField(this, "txtTicketFormatID");
    txtTicketFormatID->setMaxLength(4);
    txtTicketFormatID->setFixedWidth(twips(1000));
    sspTicketFormatName = valuePanel(this, "sspTicketFormatName");
    sscSelectTicketFormat = chooser(this, "sscSelectTicketFormat");
    sscSave = new QPushButton(QStringLiteral("儲存(&S)"), this);
    sscSave->setObjectName(QStringLiteral("sscSave"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    auto* grid = new QGridLayout;
    // Only the last widget of each row advances the counter, so a row added in between pushes the
    // later ones down. Without the server note the station code lands in row 6 and the ticket
    // format in row 7; with the note in row 5 they land in rows 7 and 8. New widgets must keep the
    // increment on the last item of their row.
    int row = 0;
    grid->addWidget(SSPanel1, row, 0);
    grid->addWidget(txtDatabaseName, row++, 1, 1, 3);
    grid->addWidget(SSPanel3, row, 0);
    grid->addWidget(sspDBAPVer, row++, 1, 1, 3);
    grid->addWidget(SSPanel4, row, 0);
    grid->addWidget(sspDBVer, row++, 1, 1, 3);
    grid->addWidget(separator(this), row++, 0, 1, 4);
    grid->addWidget(SSPanel5, row, 0);
    grid->addWidget(txtBackupPath, row, 1, 1, 2);
    grid->addWidget(sscSelectBackupPath, row++, 3);
    if (mCtx.sConnectionString.engine == Engine::Server) {
        // The exit backup copies no file of a shared server; the folder stays as the settings hold it.
        auto* note = new QLabel(QStringLiteral("本系統資料存放在資料庫伺服器，不使用備份資料夾：由伺服器管理者備份"), this);
        note->setObjectName(QStringLiteral("lblServerBackup"));
        note->setWordWrap(true);
        grid->addWidget(note, row++, 1, 1, 3);
        // The path field is disabled as well, so with the chooser off the folder cannot be changed
        // here, and a save writes back the path that was loaded.
        sscSelectBackupPath->setEnabled(false);
    }
    grid->addWidget(separator(this), row++, 0, 1, 4);
    grid->addWidget(SSPanel6, row, 0);
    grid->addWidget(txtStationID, row, 1);
    grid->addWidget(sspStationName, row, 2);
    grid->addWidget(sscSelectSID, row++, 3);
    grid->addWidget(SSPanel2, row, 0);
    grid->addWidget(txtTicketFormatID, row, 1);
    grid->addWidget(sspTicketFormatName, row, 2);
    grid->addWidget(sscSelectTicketFormat, row++, 3);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscSave);
    buttons->addWidget(sscExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // The station code is a kit field of its own: no neighbours, complete at four characters.
    modUI::TextField* stationField =
        modUI::TextField::attach(mCtx, txtStationID, modUI::FieldKind::StationID);
    connect(stationField, &modUI::TextField::changed, this, &frmSetting::txtStationIDChanged);
    // A wrong code can still be put right from the list, or the window left without saving.
    modUI::setCausesValidation(sscSelectSID, false);
    modUI::setCausesValidation(sscExit, false);
    // Focus given to the window as a whole goes to the station code, the first field that can be
    // edited.
    setFocusProxy(txtStationID);
    // Connected before the values are loaded, so that setText below also runs the lookup and the
    // name appears at once. An empty format code changes nothing in the empty field, so it emits
    // no signal and the name stays blank.
    connect(txtTicketFormatID, &QLineEdit::textChanged, this, &frmSetting::txtTicketFormatIDChanged);
    connect(sscSelectSID, &QPushButton::clicked, this, &frmSetting::sscSelectSIDClick);
    connect(sscSelectTicketFormat, &QPushButton::clicked, this, &frmSetting::sscSelectTicketFormatClick);
    connect(sscSelectBackupPath, &QPushButton::clicked, this, &frmSetting::sscSelectBackupPathClick);
    connect(sscSave, &QPushButton::clicked, this, &frmSetting::sscSaveClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    // The values the running program read at start-up, not what the store holds now.
    txtDatabaseName->setText(mCtx.sDatabaseName);
    txtStationID->setText(mCtx.sLocalStationID);
    txtTicketFormatID->setText(mCtx.strLabelID);
    // Unlike the fields around them, the two version numbers are queried from the database each
    // time the window is built.
    sspDBAPVer->setText(
        modDB::GetStatementValue(mCtx, QStringLiteral(R"(SELECT "系統版本" FROM "M_系統版本")")));
    sspDBVer->setText(
        modDB::GetStatementValue(mCtx, QStringLiteral(R"(SELECT "資料庫版本" FROM "M_系統版本")")));
    txtBackupPath->setText(mCtx.sBackupPath);
}

void frmSetting::txtStationIDChanged()
{
    const QString code = txtStationID->text();
    // A code still being typed leaves the last name standing.
    if (code.size() == 4) {
        // The typed code is bound to the placeholder and not pasted into the SQL, so a quote in it
        // cannot break the statement.
        sspStationName->setText(modDB::GetStatementValue(
            mCtx, QStringLiteral(R"(SELECT "車站名稱" FROM "B_車站代碼表" WHERE "車站代碼" = ?)"), {code}));
    }
}

// Runs on every change of the text, whatever its length, because a format code has no fixed length
// to wait for. The name is replaced each time, so it never lingers from an earlier code.
void frmSetting::txtTicketFormatIDChanged()
{
    QString name;
    try {
        name = mCtx.db()
                   .scalar(QStringLiteral(R"(SELECT "LabelName" FROM "HeadLabelFormat" WHERE "LabelID" = ?)"),
                           {txtTicketFormatID->text()})
                   .toString();
    } catch (const std::exception&) {
        // The name is only a help for the eye; a format code is saved as typed either way.
        name.clear();
    }
    sspTicketFormatName->setText(name);
}

// Lets the user pick a station from the full table; without a choice the field stays as it was.
// Only the code is copied here, since the name is the business of the field's change handler.
void frmSetting::sscSelectSIDClick()
{
    const auto choice =
        frmModSelect::choose(mCtx, this, QStringLiteral("選擇本地車站代碼"),
                             QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表")"));
    if (choice) {
        txtStationID->setText(choice->value);
    }
}

void frmSetting::sscSelectTicketFormatClick()
{
    const auto choice = frmModSelect::choose(
        mCtx, this, QStringLiteral("選擇車票列印格式"),
        QStringLiteral(
            R"(SELECT "LabelID" AS "列印格式", "LabelName" AS "格式名稱" FROM "HeadLabelFormat" ORDER BY rowid)"));
    if (choice) {
        txtTicketFormatID->setText(choice->value);
        // Changing the code above has already run the lookup. Writing the chosen row's own name
        // afterwards means it shows even if that lookup failed.
        sspTicketFormatName->setText(choice->name);
    }
}

void frmSetting::sscSelectBackupPathClick()
{
    QString folder =
        mCtx.ui().existingDirectory(this, QStringLiteral("請選擇備份資料夾"), txtBackupPath->text());
    // No folder came back, so the present path is kept.
    if (folder.isEmpty()) {
        return;
    }
    // Separators are converted first, so that the test below compares with the same character the
    // path uses. On a system with forward slashes, /data/backup becomes /data/backup/, while a
    // path already ending in a slash is left as it is.
    folder = QDir::toNativeSeparators(folder);
    // The backup's file name is appended to the folder.
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    txtBackupPath->setText(folder);
}

// Each failure returns before close, so the window stays open with everything typed still in it.
// The order is check, store, tell, close.
void frmSetting::sscSaveClick()
{
    // A station code the kit refused is not saved. The kit has already told why when the field
    // still holds the focus it gave back; a code put there any other way is told now.
    if (!modUI::ValidateMessage(mCtx, modUI::FieldKind::StationID, txtStationID->text(), mCtx.clock().today())
             .isEmpty()) {
        if (!txtStationID->hasFocus()) {
            modUI::funTextBoxValidate(mCtx, txtStationID, modUI::FieldKind::StationID);
        }
        return;
    }
    // The three texts go to the store in one call, and its result decides between the warning and
    // the restart notice. The context is not touched here, which is why the notice asks for a
    // restart.
    if (!Settings::save(txtStationID->text(), txtTicketFormatID->text(), txtBackupPath->text())) {
        mCtx.ui().message(
            QStringLiteral("設定未儲存\r\n\r\n無法寫入設定檔，請確認設定檔所在的資料夾可以寫入"),
            QStringLiteral("注意"), MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    mCtx.ui().message(QStringLiteral("重新啟動程式後，本次設定才會生效"), QStringLiteral("注意"),
                      MsgIcon::Information, MsgButtons::Ok, std::nullopt, this);
    close();
}
