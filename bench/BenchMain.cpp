#include "core/Fonts.h"
#include "core/LocalZone.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

namespace {

// The console report, and after it how each benchmark run at several numbers of stored sales grows
// from the smallest to the largest of them.
class GrowthReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        static const std::regex sales("/sales:([0-9]+)");
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const std::string name = run.benchmark_name();
            std::smatch m;
            if (!std::regex_search(name, m, sales)) {
                continue;
            }
            const std::string base = std::regex_replace(name, sales, "");
            mTimes[base][std::stoll(m[1].str())] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, bySize] : mTimes) {
            if (bySize.size() < 2) {
                continue;
            }
            const auto& [smallN, smallT] = *bySize.begin();
            const auto& [largeN, largeT] = *bySize.rbegin();
            std::printf("growth %-55s %lld -> %lld sales: x%.2f\n", name.c_str(), smallN, largeN,
                        smallT > 0 ? largeT / smallT : 0.0);
        }
        std::fflush(stdout);
    }

  private:
    std::map<std::string, std::map<long long, double>> mTimes;
};

} // namespace

// The one main of every benchmark program: a Gui application (fonts for drawing tickets), never a display.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    installFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
