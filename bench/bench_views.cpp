#include "BenchEnv.h"
#include "BenchRun.h"
#include "aftersale/TicketQuery.h"
#include "aftersale/frmTicketPrint.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"
#include "data/PagedModel.h"
#include "ui/frmModSelect.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

// The ticket picker and the reprint grid over 10k and 1M stored sales, their scroll bar's handle
// dragged with the mouse from the top of the bar to its bottom and held there: how long the drag
// takes, the longest single event of it, and the memory of the process. Each run checks that the
// view ends at the list's real last row.
namespace {

QRect handleRect(QScrollBar* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
}

struct Drag
{
    double totalMs = 0;
    double longestMs = 0;
};

// One event sent and whatever it queued (the view's own timers included), timed together.
double deliver(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QElapsedTimer t;
    t.start();
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
    QApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

// Presses the handle, moves it down in steps past the bar's end, holds it there for a while and lets go.
Drag dragToBottom(QScrollBar* bar)
{
    Drag d;
    const auto add = [&](double ms) {
        d.totalMs += ms;
        d.longestMs = std::max(d.longestMs, ms);
    };
    QPoint at = handleRect(bar).center();
    add(deliver(bar, QEvent::MouseButtonPress, at, Qt::LeftButton));
    while (at.y() < bar->height() + 40) {
        at.ry() += 8;
        add(deliver(bar, QEvent::MouseMove, at, Qt::LeftButton));
    }
    for (int i = 0; i < 40; ++i) {
        at.ry() += (i % 2) ? 1 : -1;
        add(deliver(bar, QEvent::MouseMove, at, Qt::LeftButton));
    }
    add(deliver(bar, QEvent::MouseButtonRelease, at, Qt::NoButton));
    return d;
}

QString lastTicket(AppContext& ctx, aftersale::Listing listing)
{
    QString sql = QStringLiteral(R"(SELECT MAX("車票編號") FROM "O_售票紀錄")");
    if (listing == aftersale::Listing::Unrefunded) {
        sql += QStringLiteral(R"( WHERE "退票" = 0)");
    }
    return ctx.db().scalar(sql).toString();
}

void report(benchmark::State& state, const Drag& d, QAbstractItemView* view, const QString& expectedLast)
{
    const QAbstractItemModel* model = view->model();
    const QString last = model->index(model->rowCount() - 1, 0).data().toString();
    const QScrollBar* bar = view->verticalScrollBar();
    if (last != expectedLast || bar->value() != bar->maximum()) {
        state.SkipWithError(qPrintable(
            QStringLiteral("the drag ended at %1, not at the last ticket %2").arg(last, expectedLast)));
    }
    state.counters["drag_ms"] = d.totalMs;
    state.counters["longest_event_ms"] = d.longestMs;
    state.counters["rows_held"] = model->rowCount();
    state.counters["RSS_MB"] = processMegabytes("VmRSS:");
    state.counters["peak_MB"] = processMegabytes("VmHWM:");
}

// The reprint window's ticket picker (every sale), as the "..." button opens it.
void BM_TicketPickerDragToBottom(benchmark::State& state)
{
    AppContext& ctx = sharedBenchEnv(state.range(0)).ctx();
    const QString expected = lastTicket(ctx, aftersale::Listing::IncludingRefunded);
    for (auto _ : state) {
        frmModSelect dlg(ctx);
        dlg.setSelectCommandText(aftersale::TicketPickerSql(aftersale::Listing::IncludingRefunded));
        dlg.subRefresh();
        dlg.show();
        QApplication::processEvents();
        const Drag d = dragToBottom(dlg.lstvMain()->verticalScrollBar());
        report(state, d, dlg.lstvMain(), expected);
    }
}
BENCHMARK(BM_TicketPickerDragToBottom)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The reprint window's grid of unrefunded sales, scrolled to its top first (it opens at its end).
void BM_ReprintGridDragToBottom(benchmark::State& state)
{
    AppContext& ctx = sharedBenchEnv(state.range(0)).ctx();
    const QString expected = lastTicket(ctx, aftersale::Listing::Unrefunded);
    for (auto _ : state) {
        frmTicketPrint window(ctx);
        window.show();
        QApplication::processEvents();
        window.flxMain->setFocus();
        QApplication::processEvents();
        // Ctrl+Home: the first rows of the list, from where the handle is dragged.
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(window.flxMain, &home);
        QApplication::processEvents();
        const Drag d = dragToBottom(window.flxMain->verticalScrollBar());
        report(state, d, window.flxMain, expected);
    }
}
BENCHMARK(BM_ReprintGridDragToBottom)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

// Its own main: the views need a widget application.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    installFontSubstitutes();
    return runBenchmarks(argc, argv);
}
