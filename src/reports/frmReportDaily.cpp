#include "reports/frmReportDaily.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "printing/VarFormat.h"
#include "reports/DayClose.h"
#include "reports/ReportFields.h"
#include "reports/ReportGridModel.h"
#include "reports/modExcel.h"
#include "ui/ChildBorder.h"
#include "ui/FitText.h"
#include "ui/PagedView.h"
#include "ui/frmCalendar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The panels' least widths in this window.
constexpr int kCaptionWidth = 100;
constexpr int kValueWidth = 110;

QLabel* panel(const QString& caption, QWidget* parent)
{
    return reportfields::captionPanel(caption, kCaptionWidth, parent);
}

QLabel* valuePanel(const char* name, QWidget* parent)
{
    return reportfields::valuePanel(name, kValueWidth, parent);
}

} // namespace

frmReportDaily::frmReportDaily(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmReportDaily"));
    setWindowTitle(dailyreport::Title());
    FixedChildBorder::apply(this, QSize(twips(12660), twips(9492)));

    const reportfields::DateQuery dateRow = reportfields::dateQuery(ctx, this);
    txtDate = dateRow.txtDate;
    sscSelectDate = dateRow.sscSelectDate;
    sscQuery = dateRow.sscQuery;
    sscExcel = new QPushButton(QStringLiteral("開啟&Excel"), this);
    sscExcel->setObjectName(QStringLiteral("sscExcel"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    mModel = new ReportGridModel(this);
    flxMain = new QTableView(this);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setModel(mModel);
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    flxMain->verticalHeader()->hide();
    new PagedView(flxMain, mModel);

    sspTicketCount = valuePanel("sspTicketCount", this);
    sspCancelTicketCount = valuePanel("sspCancelTicketCount", this);
    sspTotalTicketCount = valuePanel("sspTotalTicketCount", this);
    sspTicketAmount = valuePanel("sspTicketAmount", this);
    sspCancelTicketAmount = valuePanel("sspCancelTicketAmount", this);
    sspTotalAmount = valuePanel("sspTotalAmount", this);

    auto* top = new QHBoxLayout;
    top->addWidget(panel(QStringLiteral("發售日期"), this));
    top->addWidget(txtDate);
    top->addWidget(sscSelectDate);
    top->addWidget(sscQuery);
    sspDayClosed = new QLabel(this);
    sspDayClosed->setObjectName(QStringLiteral("sspDayClosed"));
    top->addWidget(sspDayClosed);
    top->addStretch();
    top->addWidget(sscExcel);
    top->addWidget(sscExit);

    auto* totals = new QGridLayout;
    const std::pair<const char*, QLabel*> cells[] = {
        {"已發售張數", sspTicketCount},        {"已退票張數", sspCancelTicketCount},
        {"總計張數", sspTotalTicketCount},     {"發售金額", sspTicketAmount},
        {"退票手續費", sspCancelTicketAmount}, {"總計應收金額", sspTotalAmount},
    };
    for (int i = 0; i < 6; ++i) {
        totals->addWidget(panel(QString::fromUtf8(cells[i].first), this), i / 3, (i % 3) * 2);
        totals->addWidget(cells[i].second, i / 3, (i % 3) * 2 + 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(flxMain);
    layout->addLayout(totals);

    connect(sscSelectDate, &QPushButton::clicked, this, &frmReportDaily::sscSelectDateClick);
    connect(sscQuery, &QPushButton::clicked, this, &frmReportDaily::sscQueryClick);
    connect(sscExcel, &QPushButton::clicked, this, &frmReportDaily::sscExcelClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    txtDate->setText(mCtx.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    // The window opens with the clerk in its first field.
    setFocusProxy(txtDate);
    sscQueryClick();
}

QString frmReportDaily::AmountText(qint64 amount)
{
    return VarFormat(amount, QStringLiteral("###,###,##0"));
}

std::optional<QDate> frmReportDaily::reportedDay() const
{
    return reportfields::dayOf(*txtDate, mCtx.clock().today());
}

void frmReportDaily::sscSelectDateClick()
{
    // Cancelling the calendar empties the field, and the report then covers every sale.
    QString text = txtDate->text();
    if (frmCalendar::PickDate(mCtx, this, text)) {
        txtDate->setText(text);
    } else {
        txtDate->clear();
    }
    sscQueryClick();
}

void frmReportDaily::sscQueryClick()
{
    const std::optional<QDate> day = reportedDay();
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序　　　　：frmReportDaily.sscQuery\r\ntxtDate　　　　　：") +
               txtDate->text();
    });
    // A failed step leaves its part of the window as it was; after an ignore the other part still runs.
    // The list opens with its first page; the rest is read as the grid scrolls.
    auto pages = std::make_unique<dailyreport::TicketListPages>(mCtx.db(), day);
    bool listed = false;
    if (!trap.run([&] {
            mModel->setSource(pages.get());
            mModel->reload();
            listed = true;
        })) {
        mModel->setSource(mPages.get());
        return;
    }
    if (listed) {
        mPages = std::move(pages);
        mListedDay = day;
        mListedDateText = txtDate->text();
        flxMain->resizeColumnsToContents();
        fittext::widenToHeadings(flxMain);
        sscExcel->setEnabled(mModel->rowCount() > 0);
    } else {
        mModel->setSource(mPages.get());
    }
    dailyreport::DailyTotals totals;
    bool counted = false;
    trap.run([&] {
        totals = dailyreport::Totals(mCtx.db(), day);
        counted = true;
    });
    // Totals that cannot be read show 0, not the totals of the day shown before.
    mTotals = counted ? totals : dailyreport::DailyTotals{};
    showTotals(mTotals);
    QString closedText;
    trap.run([&] {
        if (day && dayclose::Available(mCtx.db())) {
            if (const std::optional<dayclose::Close> close = dayclose::Stored(mCtx.db(), *day)) {
                closedText = QStringLiteral("已日結（%1）")
                                 .arg(close->closedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
            }
        }
    });
    sspDayClosed->setText(closedText);
}

void frmReportDaily::showTotals(const dailyreport::DailyTotals& totals)
{
    sspTicketCount->setText(QString::number(totals.ticketCount));
    sspCancelTicketCount->setText(QString::number(totals.cancelTicketCount));
    sspTotalTicketCount->setText(QString::number(totals.totalTicketCount()));
    sspTicketAmount->setText(AmountText(totals.ticketAmount));
    sspCancelTicketAmount->setText(AmountText(totals.cancelTicketAmount));
    sspTotalAmount->setText(AmountText(totals.totalAmount()));
}

void frmReportDaily::sscExcelClick()
{
    // The workbook holds what the window shows, even when the date field was edited since: the whole
    // list of the day listed, of which the grid has read only what was scrolled to. It is read and
    // written a page at a time, with a progress the clerk can cancel (every sale of ten years).
    const QString path = dailyreport::ExportPath(mCtx.programFolder, mListedDay);
    const QString title = windowTitle();
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序　　　　：frmReportDaily.sscExcel\r\n檔案　　　　　　：") + path;
    });
    ReportGrid first;
    if (!trap.run([&] { first = dailyreport::FirstTickets(mCtx.db(), mListedDay); })) {
        return;
    }
    if (!modExcel::GridHasData(mCtx.ui(), first)) {
        return;
    }
    std::optional<bool> written;
    {
        const auto progress = mCtx.ui().progress(title, QStringLiteral("正在寫入活頁簿，請稍候…"));
        const qint64 expected = mTotals.totalTicketCount();
        trap.run([&] {
            // The rows and the total come from one reading: a ticket sold since the window counted
            // its totals is in both.
            written =
                dailyreport::WriteWorkbook(mCtx.db(), path, mListedDay, mListedDateText, [&](qint64 rows) {
                    return progress->update(rows, std::max(expected, rows));
                });
        });
    }
    if (!written) {
        return;
    }
    if (!*written) {
        mCtx.ui().message(QStringLiteral("已取消匯出，活頁簿沒有寫入"), title, MsgIcon::Information,
                          MsgButtons::Ok, std::nullopt, this);
        return;
    }
    if (!mCtx.ui().openUrl(path)) {
        mCtx.ui().message(QStringLiteral("無法開啟試算表程式\r\n\r\n活頁簿已存於：") + path, title,
                          MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
    }
}
