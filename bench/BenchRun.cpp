/*
 * Runs the registered benchmarks through a console reporter that also collects times by number of
 * sales and error messages. ReportRuns gathers them as results arrive, Finalize prints the growth
 * and failure lines after the normal report, and failed() then decides the exit code.
 */
#include "BenchRun.h"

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
            if (run.error_occurred) {
                mFailed.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            // Means, medians and other aggregates are not measurements of their own and stay out
            // of the growth figures.
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.benchmark_name();
            std::smatch m;
            if (!std::regex_search(name, m, sales)) {
                continue;
            }
            // "BM_SaleLookup/sales:10000" is filed under "BM_SaleLookup" with key 10000, so the
            // sizes of one benchmark meet in one entry. A repetition at the same size replaces the
            // earlier time.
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
            // The inner map is ordered by number, so its ends are the smallest and largest size: 2
            // at 10000 sales and 5 at 1000000 print x2.50.
            const auto& [smallN, smallT] = *bySize.begin();
            const auto& [largeN, largeT] = *bySize.rbegin();
            std::printf("growth %-55s %lld -> %lld sales: x%.2f\n", name.c_str(), smallN, largeN,
                        smallT > 0 ? largeT / smallT : 0.0);
        }
        for (const std::string& failure : mFailed) {
            std::printf("FAILED %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }

    bool failed() const { return !mFailed.empty(); }

  private:
    std::vector<std::string> mFailed;
    std::map<std::string, std::map<long long, double>> mTimes;
};

} // namespace

int runBenchmarks(int& argc, char** argv)
{
    // Takes the library's own flags out of argv and lowers argc, hence the reference.
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
