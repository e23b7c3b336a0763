#pragma once

#include <QWidget>

class AppContext;
class QPushButton;
class QTableWidget;

// The timetable: one row per train, ordered by direction, one column per station headed by its name.
class frmBaseCode_TrainTime : public QWidget
{
    Q_OBJECT

  public:
    explicit frmBaseCode_TrainTime(AppContext& ctx, QWidget* parent = nullptr);

    QTableWidget* flxMain = nullptr;
    QPushButton* sscExit = nullptr;

  private:
    AppContext& mCtx;
};
