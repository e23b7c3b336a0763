#include "app/frmMain.h"

#include "app/modMain.h"
#include "core/Log.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "data/modDB.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

namespace {

// Inside a child window its own access keys come first: Alt+R presses the window's "餘票查詢(&R)"
// rather than opening the menu bar's "查詢報表(&R)", as the clerk expects of the window in front.
// It watches the key before the focused field can take it as text.
class ChildMnemonics : public QObject
{
  public:
    explicit ChildMnemonics(QMdiArea* area) : QObject(area), mArea(area) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::AltModifier || key->key() < Qt::Key_0 || key->key() > Qt::Key_Z ||
            !watched->isWidgetType()) {
            return false;
        }
        QWidget* window = static_cast<QWidget*>(watched);
        while (window && !qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
            window = window->parentWidget();
        }
        if (!window || static_cast<QMdiSubWindow*>(window->parentWidget())->mdiArea() != mArea) {
            return false;
        }
        QAbstractButton* target = nullptr;
        const QKeySequence wanted(Qt::ALT | Qt::Key(key->key()));
        const auto buttons = window->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons) {
            if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == wanted) {
                target = b;
                break;
            }
        }
        if (!target) {
            return false;
        }
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // Taking the focus lets the field being left check itself first; a refused field keeps it.
            target->setFocus(Qt::ShortcutFocusReason);
            if (target->focusPolicy() == Qt::NoFocus || QApplication::focusWidget() == target) {
                target->click();
            }
        }
        return true;
    }

  private:
    QMdiArea* mArea = nullptr;
};

// A child window that hides itself takes its frame along: no empty frame stays behind in the
// main window, and the window list does not offer it. A frame minimised hides its window itself.
class FrameFollowsChild : public QObject
{
  public:
    explicit FrameFollowsChild(QObject* child) : QObject(child) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::HideToParent) {
            auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QWidget*>(watched)->parentWidget());
            if (sub && sub->isVisible() && !sub->isMinimized() && !sub->isShaded()) {
                sub->hide();
            }
        }
        return false;
    }
};

} // namespace

frmMain::frmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("翠嶺森林火車售票作業"));
    mEndProcess = [](int code) { QCoreApplication::exit(code); };

    mMdi = new QMdiArea(this);
    mMdi->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mMdi);
    QCoreApplication::instance()->installEventFilter(new ChildMnemonics(mMdi));
    buildMenu();
    if (mCtx.startupCheck) {
        // The check ends on its own thread; its verdict is read, and told, on the window's.
        QPointer<frmMain> self(this);
        mCtx.startupCheck->whenFinished([self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self) {
                        const QString refusal = modMain::StartUpCheckRefusal(self->mCtx);
                        if (!refusal.isEmpty()) {
                            self->stopSelling(refusal);
                        }
                    }
                },
                Qt::QueuedConnection);
        });
    }

    move(0, 0);
    resize(twips(13248), twips(10428));
    setWindowTitle(modMain::MainCaption(ctx.sDatabaseName));
}

void frmMain::buildMenu()
{
    auto item = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Windows arrive issue by issue; an item opens nothing until its window is registered.
        a->setEnabled(false);
        return a;
    };
    auto top = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    mnuBase = top("mnuBase", QStringLiteral("基本建檔(&B)"));
    mnuBaseStationCode = item(mnuBase, "mnuBaseStationCode", QStringLiteral("車站代碼表(&C)"));
    mnuBaseCodeTrainTime = item(mnuBase, "mnuBaseCodeTrainTime", QStringLiteral("列車時刻表(&T)"));
    mnuBaseCodeTicketPrice = item(mnuBase, "mnuBaseCodeTicketPrice", QStringLiteral("票價表(&P)"));
    mnuBaseCodeSeatManage = item(mnuBase, "mnuBaseCodeSeatManage", QStringLiteral("劃位管制表(&S)"));

    mnuTicket = top("mnuTicket", QStringLiteral("車票作業(&O)"));
    mnuTicketing = item(mnuTicket, "mnuTicketing", QStringLiteral("交易購票作業(&T)"));
    mnuTicketPrint = item(mnuTicket, "mnuTicketPrint", QStringLiteral("車票補印作業(&P)"));
    mnuTicketCancel = item(mnuTicket, "mnuTicketCancel", QStringLiteral("退票作業(&C)"));

    mnuReport = top("mnuReport", QStringLiteral("查詢報表(&R)"));
    mnuReportDaily = item(mnuReport, "mnuReportDaily", QStringLiteral("每日交易統計表(&D)"));
    mnuDayClose = item(mnuReport, "mnuDayClose", QStringLiteral("日結作業(&C)"));

    mnuSystem = top("mnuSystem", QStringLiteral("系統工具(&T)"));
    mnuSystemSetting = item(mnuSystem, "mnuSystemSetting", QStringLiteral("系統設定(&S)"));
    mnuSystemTicketFormat = item(mnuSystem, "mnuSystemTicketFormat", QStringLiteral("車票列印格式(&F)"));

    mnuWindows = top("mnuWindows", QStringLiteral("視窗(&W)"));
    mnuCascade = mnuWindows->addAction(QStringLiteral("重疊顯示"));
    mnuCascade->setObjectName(QStringLiteral("mnuCascade"));
    mnuHorizontal = mnuWindows->addAction(QStringLiteral("水平排列"));
    mnuHorizontal->setObjectName(QStringLiteral("mnuHorizontal"));
    mnuVertical = mnuWindows->addAction(QStringLiteral("垂直排列"));
    mnuVertical->setObjectName(QStringLiteral("mnuVertical"));
    for (QAction* a : {mnuCascade, mnuHorizontal, mnuVertical}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { arrange(a); });
    }
    connect(mnuWindows, &QMenu::aboutToShow, this, &frmMain::refreshWindowList);

    mnuHelp = top("mnuHelp", QStringLiteral("說明(&H)"));
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("關於"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::showAbout);

    // Alt+X ends the program, unless the window in front has an access key X of its own (ChildMnemonics).
    mnuExit = menuBar()->addAction(QStringLiteral("結束(&X)"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExitClick);
}

void frmMain::registerChild(QAction* item, const QString& kind, ChildFactory factory)
{
    mFactories[kind] = std::move(factory);
    item->setEnabled(true);
    connect(item, &QAction::triggered, this, [this, kind] { openChild(kind); });
}

QMdiSubWindow* frmMain::subWindowOf(const QString& kind) const
{
    const QList<QMdiSubWindow*> windows = mMdi->subWindowList();
    for (QMdiSubWindow* sub : windows) {
        if (sub->widget() && sub->widget()->objectName() == kind &&
            !sub->widget()->property("qrlDiscarded").toBool()) {
            return sub;
        }
    }
    return nullptr;
}

QWidget* frmMain::childForm(const QString& kind) const
{
    QMdiSubWindow* sub = subWindowOf(kind);
    return sub ? sub->widget() : nullptr;
}

QWidget* frmMain::openChild(const QString& kind)
{
    if (QWidget* existing = childForm(kind)) {
        ShowChildForm(existing);
        return existing;
    }
    const auto it = mFactories.find(kind);
    if (it == mFactories.end()) {
        return nullptr;
    }
    QWidget* child = nullptr;
    try {
        child = it->second(mCtx, *this);
    } catch (...) {
        // Opening a window ignores failures; a window that cannot be made is simply not shown.
        return nullptr;
    }
    if (!child) {
        return nullptr;
    }
    child->setObjectName(kind);
    ShowChildForm(child);
    return child;
}

void frmMain::ShowChildForm(QWidget* child)
{
    if (!child) {
        return;
    }
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (!sub) {
        child->setAttribute(Qt::WA_DeleteOnClose);
        const QSize size = child->size();
        sub = mMdi->addSubWindow(child);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        // A child sizes itself at the top left of the client area.
        // The frame is the window's own size plus the title bar and borders, never the layout's wish.
        const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
        const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
        sub->resize(size + QSize(2 * border, title + border));
        sub->move(0, 0);
        // A window that closes itself takes its frame with it.
        connect(child, &QObject::destroyed, sub, &QMdiSubWindow::close);
        child->installEventFilter(new FrameFollowsChild(child));
    }
    // Each step is tried whatever the previous one did.
    sub->show();
    child->show();
    mMdi->setActiveSubWindow(sub);
    // The field the window chose keeps the focus; a window that chose none takes it itself.
    if (QWidget* inner = child->focusWidget(); inner && inner != child) {
        inner->setFocus();
    } else {
        child->setFocus();
    }
    child->setEnabled(true);
}

void frmMain::arrange(QAction* item)
{
    if (item == mnuCascade) {
        mMdi->cascadeSubWindows();
    } else if (item == mnuHorizontal) {
        tile(Qt::Horizontal);
    } else {
        tile(Qt::Vertical);
    }
    for (QAction* a : {mnuCascade, mnuHorizontal, mnuVertical}) {
        a->setChecked(a == item);
    }
}

// Horizontal tiling stacks the windows one above another, each the full width; vertical tiling
// sets them side by side, each the full height.
void frmMain::tile(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> all = mMdi->subWindowList();
    for (QMdiSubWindow* w : all) {
        if (w->isVisible() && !w->isMinimized()) {
            windows << w;
        }
    }
    if (windows.isEmpty()) {
        return;
    }
    const QRect area = mMdi->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows.at(i);
        w->showNormal();
        if (orientation == Qt::Horizontal) {
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            w->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            w->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void frmMain::refreshWindowList()
{
    for (QAction* a : std::as_const(mWindowListActions)) {
        mnuWindows->removeAction(a);
        a->deleteLater();
    }
    mWindowListActions.clear();
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> all = mMdi->subWindowList();
    for (QMdiSubWindow* sub : all) {
        if (sub->isVisible()) {
            windows << sub;
        }
    }
    if (windows.isEmpty()) {
        return;
    }
    mWindowListActions << mnuWindows->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sub : windows) {
        QAction* a = mnuWindows->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == mMdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, sub] {
            sub->showNormal();
            mMdi->setActiveSubWindow(sub);
        });
        mWindowListActions << a;
    }
}

void frmMain::showAbout()
{
    mCtx.ui().message(QStringLiteral("翠嶺森林火車臨時售票作業\r\n\r\n版本編號：") + modMain::VersionText(),
                      QStringLiteral("關於"), MsgIcon::Information, MsgButtons::Ok, std::nullopt, this);
}

void frmMain::mnuExitClick()
{
    mExiting = true;
    qCInfo(lcStart) << "exit asked; backing up before the program ends";
    modDB::Backup(mCtx, false);
    qCInfo(lcStart) << "program ends";
    mEndProcess(0);
}

void frmMain::stopSelling(const QString& refusal)
{
    if (mExiting) {
        return;
    }
    mExiting = true;
    mCtx.ui().message(refusal, QStringLiteral("系統初始化"), MsgIcon::Critical, MsgButtons::Ok, std::nullopt,
                      this);
    mEndProcess(1);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!mExiting) {
        event->ignore();
        mnuExitClick();
        return;
    }
    event->accept();
}
