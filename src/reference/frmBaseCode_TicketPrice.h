#pragma once

#include <QWidget>

class AppContext;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The fare table of one carriage class: origins down the first column, destinations across,
// both by station name.
class frmBaseCode_TicketPrice : public QWidget
{
    Q_OBJECT

  public:
    explicit frmBaseCode_TicketPrice(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the grid with the fares of the selected class.
    void sscQueryClick();

    QRadioButton* ssoCarriageClassA = nullptr;
    QRadioButton* ssoCarriageClassB = nullptr;
    QTableWidget* flxMain = nullptr;
    QPushButton* sscQuery = nullptr;
    QPushButton* sscExit = nullptr;

  private:
    AppContext& mCtx;
};
