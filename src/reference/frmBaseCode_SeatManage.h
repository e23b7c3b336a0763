#pragma once

#include <QWidget>

class AppContext;
class QPushButton;
class QTableView;
class SeatTableModel;

// The seat control table in an editable grid: a changed row is written back when the grid leaves it.
class frmBaseCode_SeatManage : public QWidget
{
    Q_OBJECT

  public:
    explicit frmBaseCode_SeatManage(AppContext& ctx, QWidget* parent = nullptr);

    // Writes the row being edited, then shows the table's current rows.
    void sscRefreshClick();

    QTableView* dgMain = nullptr;
    SeatTableModel* Adodc1 = nullptr;
    QPushButton* sscRefresh = nullptr;
    QPushButton* sscExit = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void submitPending();
    // Writes every changed row but exceptRow (-1: all).
    void submitChanged(int exceptRow);
    void showRefusal(const QString& message);

    AppContext& mCtx;
};
