#pragma once

#include <QWidget>

class AppContext;
class QPushButton;
class QTableWidget;

// The station table, every row and column, read when the window opens.
class frmBaseCode_Station : public QWidget
{
    Q_OBJECT

  public:
    explicit frmBaseCode_Station(AppContext& ctx, QWidget* parent = nullptr);

    QTableWidget* flxMain = nullptr;
    QPushButton* sscExit = nullptr;

  private:
    AppContext& mCtx;
};
