/*
 * Builds the modal error dialog and turns the user's decision into a number the caller reads
 * through ErrReturn. The constructor makes the widgets, lays them out and connects the buttons.
 * The three decision buttons all go through choose, which records the number and ends the dialog,
 * while the details button only toggles the report pane through subShowDetails. The report is held
 * twice: as received for the clipboard, and with plain line feeds for display.
 */
#include "app/frmModErr.h"

#include "core/Twips.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

frmModErr::frmModErr(const QString& reportText, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmModErr"));
    setWindowTitle(QStringLiteral("程式例外"));
    setModal(true);
    QFont base(QStringLiteral("Arial"));
    base.setPointSizeF(10.2);
    setFont(base);

    auto* label2 = new QLabel(QStringLiteral("程式發生可處理的不明例外狀況"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    QFont head(QStringLiteral("Arial"), 12);
    head.setBold(true);
    label2->setFont(head);
    auto* line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    auto* label3 = new QLabel(QStringLiteral("您可選擇以下三種的處理動作"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    auto* label4 = new QLabel(QStringLiteral("忽略：　　　忽略此例外，並繼續執行"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    auto* label5 = new QLabel(QStringLiteral("重試：　　　重新嘗試剛才發生例外的步驟"), this);
    label5->setObjectName(QStringLiteral("Label5"));
    auto* label6 = new QLabel(QStringLiteral("離開此程序：結束剛才發生例外的步驟"), this);
    label6->setObjectName(QStringLiteral("Label6"));

    cmdInformation = new QPushButton(QStringLiteral("詳細資料(&D)"), this);
    cmdInformation->setObjectName(QStringLiteral("cmdInformation"));
    cmdCopyInformation = new QPushButton(QStringLiteral("複製詳細資料"), this);
    cmdCopyInformation->setObjectName(QStringLiteral("cmdCopyInformation"));
    cmdCopyInformation->setToolTip(QStringLiteral("複製詳細資料內的資訊至剪貼簿"));
    cmdIgnore = new QPushButton(QStringLiteral("忽略(&I)"), this);
    cmdIgnore->setObjectName(QStringLiteral("cmdIgnore"));
    cmdRetry = new QPushButton(QStringLiteral("重試(&R)"), this);
    cmdRetry->setObjectName(QStringLiteral("cmdRetry"));
    cmdExit = new QPushButton(QStringLiteral("離開此程序(&X)"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and such a button takes
    // over as the default while it has the focus. Switching that off here leaves Ignore as the
    // dialog's default button.
    for (QPushButton* b : {cmdInformation, cmdCopyInformation, cmdRetry, cmdExit}) {
        b->setAutoDefault(false);
    }
    cmdIgnore->setAutoDefault(true);
    cmdIgnore->setDefault(true);

    txtErr = new QPlainTextEdit(this);
    txtErr->setObjectName(QStringLiteral("txtErr"));
    txtErr->setReadOnly(true);
    txtErr->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtErr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtErr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Fixedsys"), 12);
    fixed.setStyleHint(QFont::Monospace);
    txtErr->setFont(fixed);
    // The report box takes the window's own background colour, so it reads as output and not as a
    // field to type in.
    QPalette pal = txtErr->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    txtErr->setPalette(pal);
    // The untouched text, with its CR LF line ends, is what the copy button hands to the
    // clipboard. The box gets a separate copy because replace changes the string it is called on.
    mReportText = reportText;
    txtErr->setPlainText(QString(reportText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    auto* info = new QHBoxLayout;
    info->addWidget(cmdInformation);
    info->addWidget(cmdCopyInformation);
    info->addStretch();
    auto* choices = new QHBoxLayout;
    choices->addWidget(cmdIgnore);
    choices->addWidget(cmdRetry);
    choices->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label2);
    layout->addWidget(line1);
    layout->addWidget(label3);
    layout->addWidget(label4);
    layout->addWidget(label5);
    layout->addWidget(label6);
    layout->addLayout(info);
    layout->addLayout(choices);
    layout->addWidget(txtErr, 1);

    connect(cmdInformation, &QPushButton::clicked, this, [this] { subShowDetails(!mShowDetails); });
    connect(cmdCopyInformation, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(mReportText); });
    connect(cmdIgnore, &QPushButton::clicked, this, [this] { choose(5); });
    connect(cmdRetry, &QPushButton::clicked, this, [this] { choose(4); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { choose(3); });

    // Closing by the title bar never reaches choose, so this value stands and that way out counts
    // as leave.
    mErrReturn = 3;
    // Must come before the centring below: it hides the report and fixes the window size that
    // rect() then reports.
    subShowDetails(false);
    // Half the window's size is taken from the centre of the usable screen area. A 480 by 226
    // window on a 1920 by 1040 area at the origin has centres (239, 112) and (959, 519), so it
    // moves to (720, 407). Without a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// The window has a fixed size in both states, so showing the report also adds 2400 twips of height
// (5784 less 3384) to hold it.
void frmModErr::subShowDetails(bool show)
{
    mShowDetails = show;
    txtErr->setVisible(show);
    setFixedSize(twips(7200), twips(show ? 5784 : 3384));
}

void frmModErr::choose(qint16 value)
{
    // Stored before done, which closes the dialog and emits its finished signals, so whoever
    // reacts to those already reads the new choice.
    mErrReturn = value;
    done(value);
}
