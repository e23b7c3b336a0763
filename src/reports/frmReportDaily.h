#pragma once

#include "reports/DailyReport.h"
#include "reports/ReportGrid.h"

#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ReportGridModel;

// The day's revenue: the tickets sold on a day, refunded ones marked, the day's counts and amounts,
// and the export of the list to a workbook.
class frmReportDaily : public QWidget
{
    Q_OBJECT

  public:
    explicit frmReportDaily(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QPushButton* sscQuery = nullptr;
    QPushButton* sscExcel = nullptr;
    QPushButton* sscExit = nullptr;
    QTableView* flxMain = nullptr;
    QLabel* sspTicketCount = nullptr;
    QLabel* sspCancelTicketCount = nullptr;
    QLabel* sspTotalTicketCount = nullptr;
    QLabel* sspTicketAmount = nullptr;
    QLabel* sspCancelTicketAmount = nullptr;
    QLabel* sspTotalAmount = nullptr;
    // "已日結" and the moment when the listed day is closed.
    QLabel* sspDayClosed = nullptr;

    // Lists the day of the date field (every sale when it holds no date) and shows the totals.
    void sscQueryClick();
    // Writes the list to the day's workbook and hands it to the spreadsheet program.
    void sscExcelClick();

    // Amounts as the report shows them: thousands separated, no decimals.
    static QString AmountText(qint64 amount);

  private:
    void sscSelectDateClick();
    std::optional<QDate> reportedDay() const;
    void showTotals(const dailyreport::DailyTotals& totals);

    AppContext& mCtx;
    ReportGridModel* mModel = nullptr;
    // What the window shows: the list (through mPages) and totals of the day last queried, and that day's
    // text. The list shown, read as the grid scrolls.
    std::unique_ptr<dailyreport::TicketListPages> mPages;
    dailyreport::DailyTotals mTotals;
    std::optional<QDate> mListedDay;
    QString mListedDateText;
};
