#pragma once

#include "core/ChildHost.h"

#include <QMainWindow>

#include <functional>
#include <map>

class AppContext;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// The program's frame: the menu, the child windows, arrangement, about and exit.
class frmMain : public QMainWindow, public ChildHost
{
    Q_OBJECT

public:
    using ChildFactory = std::function<QWidget*(AppContext& ctx, ChildHost& host)>;

    explicit frmMain(AppContext& ctx, QWidget* parent = nullptr);

    // Wires a menu item to the window it opens; the item stays disabled until its window is registered.
    void registerChild(QAction* item, const QString& kind, ChildFactory factory);
    // Opens the window of a kind: the existing one is brought forward, else a new one is made.
    QWidget* openChild(const QString& kind) override;

    void ShowChildForm(QWidget* child) override;
    QWidget* childForm(const QString& kind) const override;

    // Exit: backup, then the end of the process; open child windows are not asked.
    void mnuExitClick();
    bool bolExiting() const { return mExiting; }
    // The check of the whole file begun at start-up found damage: the clerk reads the start-up
    // refusal and the program ends, without the exit backup (a damaged file is never copied).
    void stopSelling(const QString& refusal);
    // How the process ends; tests replace it.
    void setEndProcess(std::function<void(int)> end) { mEndProcess = std::move(end); }

    QMdiArea* mdiArea() const { return mMdi; }

    QMenu* mnuBase = nullptr;
    QAction* mnuBaseStationCode = nullptr;
    QAction* mnuBaseCodeTrainTime = nullptr;
    QAction* mnuBaseCodeTicketPrice = nullptr;
    QAction* mnuBaseCodeSeatManage = nullptr;
    QMenu* mnuTicket = nullptr;
    QAction* mnuTicketing = nullptr;
    QAction* mnuTicketPrint = nullptr;
    QAction* mnuTicketCancel = nullptr;
    QMenu* mnuReport = nullptr;
    QAction* mnuReportDaily = nullptr;
    QAction* mnuDayClose = nullptr;
    QMenu* mnuSystem = nullptr;
    QAction* mnuSystemSetting = nullptr;
    QAction* mnuSystemTicketFormat = nullptr;
    QMenu* mnuWindows = nullptr;
    QAction* mnuCascade = nullptr;
    QAction* mnuHorizontal = nullptr;
    QAction* mnuVertical = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;
    QAction* mnuExit = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void arrange(QAction* item);
    void tile(Qt::Orientation orientation);
    void refreshWindowList();
    void showAbout();
    QMdiSubWindow* subWindowOf(const QString& kind) const;

    AppContext& mCtx;
    QMdiArea* mMdi = nullptr;
    bool mExiting = false;
    std::function<void(int)> mEndProcess;
    std::map<QString, ChildFactory> mFactories;
    QList<QAction*> mWindowListActions;
};
