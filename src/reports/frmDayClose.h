#pragma once

#include "reports/DayClose.h"

#include <QWidget>

#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// Closing the day: the day's sales, refunds and fees, the cash the till should hold, and the cash
// counted. Saving stores the close and writes the close sheet (PDF and workbook) into reports/.
class frmDayClose : public QWidget
{
    Q_OBJECT

  public:
    explicit frmDayClose(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QPushButton* sscQuery = nullptr;
    QLabel* sspSaleCount = nullptr;
    QLabel* sspSaleAmount = nullptr;
    QLabel* sspRefundCount = nullptr;
    QLabel* sspRefundPaid = nullptr;
    QLabel* sspRefundFees = nullptr;
    QLabel* sspExpected = nullptr;
    QLineEdit* txtCounted = nullptr;
    QLabel* sspDifference = nullptr;
    // Says when and where the shown day was closed; empty while it is open.
    QLabel* sspClosed = nullptr;
    QPushButton* sscSave = nullptr;
    QPushButton* sscExit = nullptr;

    // Shows the figures of the day in the date field: the stored close of a closed day, otherwise what
    // a close now would count.
    void sscQueryClick();
    void sscSaveClick();

  private:
    void sscSelectDateClick();
    void showDifference();
    void showFigures(const dayclose::Figures& f);
    std::optional<QDate> shownDay() const;

    AppContext& mCtx;
    std::optional<dayclose::Figures> mFigures;
    bool mClosed = false;
};
