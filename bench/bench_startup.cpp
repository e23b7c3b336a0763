#include "BenchEnv.h"
#include "BenchRun.h"
#include "app/ChildWindows.h"
#include "app/frmMain.h"
#include "app/modMain.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"
#include "core/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

// The program's start, from the start-up routine to the main window on the screen, over 10k and 1M
// stored sales: with the file in the page cache (warm) and with its pages dropped from it first (cold).
// The check of the whole file goes on beside the program; when its verdict came is counted too.
namespace {

// Drops this one file's pages from the page cache, so that a cold start reads it from the disk
// without emptying the machine's cache for everyone else.
void dropFromPageCache(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void BM_StartToMainWindow(benchmark::State& state)
{
    const bool cold = state.range(1) != 0;
    BenchEnv env(state.range(0));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    Settings::save(QStringLiteral("A001"), QStringLiteral("T01"), QString());
    double verdictMs = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromPageCache(env.databasePath());
            state.ResumeTiming();
        }
        QElapsedTimer started;
        started.start();
        AppContext ctx(std::make_unique<SystemClock>(), makeSilentInteraction());
        if (!modMain::StartUp(ctx, env.folder())) {
            state.SkipWithError("the start-up refused the database");
            break;
        }
        frmMain main(ctx);
        registerChildWindows(main);
        main.show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (ctx.startupCheck && !ctx.startupCheck->verdict().isEmpty()) {
            state.SkipWithError("the check found damage");
        }
        verdictMs += double(started.elapsed());
        state.ResumeTiming();
    }
    state.counters["verdict_ms"] = benchmark::Counter(verdictMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToMainWindow)
    ->ArgNames({"sales", "cold"})
    ->Args({10000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

// Its own main: the main window needs a widget application, never a display.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    installFontSubstitutes();
    return runBenchmarks(argc, argv);
}
