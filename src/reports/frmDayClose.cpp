/*
 * Runs the window in which a clerk looks at a day's figures, types the cash counted and closes the
 * day. A query empties mFigures, reads the stored close or computes the figures, then fills the
 * panels and switches saving on or off. Saving checks the input, asks for confirmation, calls
 * dayclose::Save, writes the PDF and the workbook, and queries again to show the closed day.
 * mFigures links the two: while it is empty, saving does nothing.
 */
#include "reports/frmDayClose.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reports/ReportFields.h"
#include "reports/modExcel.h"
#include "ui/ChildBorder.h"
#include "ui/frmCalendar.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The panels' least widths in this window.
constexpr int kCaptionWidth = 110;
constexpr int kValueWidth = 130;

QLabel* panel(const QString& caption, QWidget* parent)
{
    return reportfields::captionPanel(caption, kCaptionWidth, parent);
}

QLabel* valuePanel(const char* name, QWidget* parent)
{
    return reportfields::valuePanel(name, kValueWidth, parent);
}

} // namespace

frmDayClose::frmDayClose(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmDayClose"));
    setWindowTitle(dayclose::Title());
    FixedChildBorder::apply(this, QSize(twips(7200), twips(6000)));

    const reportfields::DateQuery dateRow = reportfields::dateQuery(ctx, this);
    txtDate = dateRow.txtDate;
    sscSelectDate = dateRow.sscSelectDate;
    sscQuery = dateRow.sscQuery;

    sspSaleCount = valuePanel("sspSaleCount", this);
    sspSaleAmount = valuePanel("sspSaleAmount", this);
    sspRefundCount = valuePanel("sspRefundCount", this);
    sspRefundPaid = valuePanel("sspRefundPaid", this);
    sspRefundFees = valuePanel("sspRefundFees", this);
    sspExpected = valuePanel("sspExpected", this);
    txtCounted = new QLineEdit(this);
    txtCounted->setObjectName(QStringLiteral("txtCounted"));
    txtCounted->setAlignment(Qt::AlignRight);
    txtCounted->setMaxLength(9);
    // Digits only, at most nine, so the count cannot be negative and its conversion to qint64
    // cannot overflow. The pattern also accepts an empty field, which sscSaveClick tests for
    // itself.
    txtCounted->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), txtCounted));
    sspDifference = valuePanel("sspDifference", this);
    sspClosed = new QLabel(this);
    sspClosed->setObjectName(QStringLiteral("sspClosed"));
    sspClosed->setWordWrap(true);
    sscSave = new QPushButton(QStringLiteral("日結存檔(&S)"), this);
    sscSave->setObjectName(QStringLiteral("sscSave"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    auto* top = new QHBoxLayout;
    top->addWidget(panel(QStringLiteral("日結日期"), this));
    top->addWidget(txtDate);
    top->addWidget(sscSelectDate);
    top->addWidget(sscQuery);
    top->addStretch();

    auto* figures = new QGridLayout;
    // The order here is the order of the rows. The captions are plain char strings, hence fromUtf8
    // below.
    const std::pair<const char*, QWidget*> cells[] = {
        {"發售張數", sspSaleCount},  {"發售金額", sspSaleAmount},   {"退票張數", sspRefundCount},
        {"退還金額", sspRefundPaid}, {"退票手續費", sspRefundFees}, {"應有現金", sspExpected},
        {"實點現金", txtCounted},    {"差額", sspDifference},
    };
    int row = 0;
    for (const auto& [caption, widget] : cells) {
        figures->addWidget(panel(QString::fromUtf8(caption), this), row, 0);
        figures->addWidget(widget, row, 1);
        ++row;
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(sscSave);
    actions->addWidget(sscExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(figures);
    layout->addWidget(sspClosed);
    layout->addStretch();
    layout->addLayout(actions);

    connect(sscSelectDate, &QPushButton::clicked, this, &frmDayClose::sscSelectDateClick);
    connect(sscQuery, &QPushButton::clicked, this, &frmDayClose::sscQueryClick);
    // Comes on Enter and when the field loses focus, so a typed date is queried without pressing
    // the button.
    connect(txtDate, &QLineEdit::editingFinished, this, &frmDayClose::sscQueryClick);
    connect(txtCounted, &QLineEdit::textChanged, this, &frmDayClose::showDifference);
    // Enter saves without going through the button, which is why sscSaveClick tests whether the
    // button is enabled.
    connect(txtCounted, &QLineEdit::returnPressed, this, &frmDayClose::sscSaveClick);
    connect(sscSave, &QPushButton::clicked, this, &frmDayClose::sscSaveClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    txtDate->setText(mCtx.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    // The clerk counts the till and types the amount.
    setFocusProxy(txtCounted);
    // setText does not emit editingFinished, so the first query is started here, once the widgets
    // and connections exist.
    sscQueryClick();
}

std::optional<QDate> frmDayClose::shownDay() const
{
    return reportfields::dayOf(*txtDate, mCtx.clock().today());
}

// When no date is picked, the field and the figures stay as they are.
void frmDayClose::sscSelectDateClick()
{
    QString text = txtDate->text();
    if (frmCalendar::PickDate(mCtx, this, text)) {
        txtDate->setText(text);
        sscQueryClick();
    }
}

void frmDayClose::showFigures(const dayclose::Figures& f)
{
    sspSaleCount->setText(QString::number(f.saleCount));
    sspSaleAmount->setText(dayclose::AmountText(f.saleAmount));
    sspRefundCount->setText(QString::number(f.refundCount));
    sspRefundPaid->setText(dayclose::AmountText(f.refundPaid));
    sspRefundFees->setText(dayclose::AmountText(f.refundFees));
    sspExpected->setText(dayclose::AmountText(f.expected()));
}

// Counted less expected: 9500 counted against 10000 expected shows -500. An empty count leaves the
// panel blank, since 0 would read as a till that balances.
void frmDayClose::showDifference()
{
    if (!mFigures || txtCounted->text().isEmpty()) {
        sspDifference->clear();
        return;
    }
    sspDifference->setText(dayclose::AmountText(txtCounted->text().toLongLong() - mFigures->expected()));
}

void frmDayClose::sscQueryClick()
{
    // Emptied before anything can fail, so that after a failed reading sscSaveClick returns at
    // once instead of acting on an earlier query.
    mFigures.reset();
    mClosed = false;
    sspClosed->clear();
    const std::optional<QDate> day = shownDay();
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序　　　　：frmDayClose.sscQuery\r\ntxtDate　　　　　：") +
               txtDate->text();
    });
    bool available = false;
    std::optional<dayclose::Close> stored;
    dayclose::Figures figures;
    if (!trap.run([&] {
            available = dayclose::Available(mCtx.db());
            if (available && day) {
                stored = dayclose::Stored(mCtx.db(), *day);
                // A closed day shows its stored row, so later sales do not change it. An open day
                // is computed up to now; Save computes again, so its figures can differ from these
                // if tickets are sold in between.
                figures = stored ? stored->figures : dayclose::Compute(mCtx.db(), *day, mCtx.clock().now());
            }
        })) {
        return;
    }
    if (!available) {
        sspClosed->setText(dayclose::MissingTableText());
        sscSave->setEnabled(false);
        return;
    }
    if (!day) {
        for (QLabel* l :
             {sspSaleCount, sspSaleAmount, sspRefundCount, sspRefundPaid, sspRefundFees, sspExpected}) {
            l->clear();
        }
        sscSave->setEnabled(false);
        return;
    }
    // Set before the count is filled in below, because that setText can trigger showDifference,
    // which reads mFigures.
    mFigures = figures;
    showFigures(figures);
    if (stored) {
        mClosed = true;
        txtCounted->setText(QString::number(stored->counted));
        sspClosed->setText(
            QStringLiteral("本日已於 %1 在 %2 日結，不能再次日結。")
                .arg(stored->closedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), stored->workstation));
    } else if (*day > mCtx.clock().today()) {
        sspClosed->setText(QStringLiteral("尚未到來的日期不能日結。"));
    }
    txtCounted->setReadOnly(mClosed);
    // Today and earlier days can be closed, later ones cannot. A future day still shows its
    // figures, with the button off.
    sscSave->setEnabled(!mClosed && *day <= mCtx.clock().today());
    // textChanged does not come when the count stays the same, yet the expected cash may have
    // changed with the day.
    showDifference();
}

void frmDayClose::sscSaveClick()
{
    const QString title = windowTitle();
    const std::optional<QDate> day = shownDay();
    if (!day || !mFigures || !sscSave->isEnabled()) {
        return;
    }
    // An empty field is refused, but a typed 0 goes through as a count of no cash.
    if (txtCounted->text().trimmed().isEmpty()) {
        mCtx.ui().message(QStringLiteral("日結錯誤！\r\n\r\n尚未輸入實點現金"), title, MsgIcon::Warning,
                          MsgButtons::Ok, std::nullopt, this);
        txtCounted->setFocus();
        return;
    }
    const qint64 counted = txtCounted->text().toLongLong();
    const QString dayText = day->toString(QStringLiteral("yyyy/MM/dd"));
    if (mCtx.ui().message(QStringLiteral("確定日結？\r\n\r\n確定以實點現金 %1 結算〔%2〕？日結後不能再更改。")
                              .arg(dayclose::AmountText(counted), dayText),
                          title, MsgIcon::Question, MsgButtons::YesNo, MsgResult::No,
                          this) != MsgResult::Yes) {
        return;
    }
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序　　　　：frmDayClose.sscSave\r\n日結日期　　　　：") + dayText;
    });
    // Starting from AlreadyClosed, the success path below is reached only when Save itself
    // returned Saved.
    dayclose::Outcome outcome = dayclose::Outcome::AlreadyClosed;
    dayclose::Close close;
    if (!trap.run([&] { outcome = dayclose::Save(mCtx, *day, counted, &close); })) {
        return;
    }
    if (outcome == dayclose::Outcome::AlreadyClosed) {
        mCtx.ui().message(QStringLiteral("日結錯誤\r\n\r\n〔%1〕已經日結，不能再次日結").arg(dayText), title,
                          MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        // Shows the close that was there first, with its time and workstation, and turns saving
        // off.
        sscQueryClick();
        return;
    }
    if (outcome == dayclose::Outcome::FutureDay) {
        mCtx.ui().message(QStringLiteral("日結錯誤\r\n\r\n尚未到來的日期不能日結"), title, MsgIcon::Warning,
                          MsgButtons::Ok, std::nullopt, this);
        return;
    }
    // The close is stored; the sheets are its printout and can be written again from the stored close.
    const QString pdf = dayclose::SheetPath(mCtx.programFolder, *day, QStringLiteral(".pdf"));
    const QString xlsx = dayclose::SheetPath(mCtx.programFolder, *day, QStringLiteral(".xlsx"));
    bool written = false;
    // The result of run is not looked at, because the close stands whether or not the sheets could
    // be written. The flag is set last, so it is true when both files are done.
    trap.run([&] {
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        dayclose::WritePdf(pdf, close);
        modExcel::WriteWorkbook(xlsx, dayclose::Sheet(close));
        written = true;
    });
    // Reads the stored close back, which makes the count read-only and turns the save button off
    // before the message appears.
    sscQueryClick();
    // The amounts come from the Close that Save filled in, so they do not depend on the query
    // above succeeding.
    QString text = QStringLiteral("〔%1〕日結完成\r\n\r\n應有現金：%2\r\n實點現金：%3\r\n差額：%4")
                       .arg(dayText, dayclose::AmountText(close.figures.expected()),
                            dayclose::AmountText(close.counted), dayclose::AmountText(close.difference()));
    if (written) {
        text += QStringLiteral("\r\n\r\n日結表：") + QDir::toNativeSeparators(pdf);
    }
    mCtx.ui().message(text, title, MsgIcon::Information, MsgButtons::Ok, std::nullopt, this);
    if (written) {
        mCtx.ui().openUrl(pdf);
    }
}
