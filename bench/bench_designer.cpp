#include "BenchEnv.h"

#include "designer/FormatExchange.h"
#include "designer/Preview.h"
#include "printing/PreviewCanvas.h"

#include <QDir>

#include <benchmark/benchmark.h>

namespace {

// Ten years of sales (a million rows); made once.
BenchEnv& tenYears()
{
    static BenchEnv env(1000000);
    return env;
}

const QString kView = QStringLiteral("V_車票檢視表");

// The preview reads its tickets with one small query, however many have been sold.
void BM_PreviewKeys_MillionSales(benchmark::State& state)
{
    AppContext& ctx = tenYears().ctx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Preview::PreviewKeys(ctx.db(), kView));
    }
}
BENCHMARK(BM_PreviewKeys_MillionSales)->Unit(benchmark::kMicrosecond);

// The whole preview of the demo format: keys, format load and the first sheet drawn into the picture.
void BM_PrintPreview_MillionSales(benchmark::State& state)
{
    AppContext& ctx = tenYears().ctx();
    for (auto _ : state) {
        PreviewCanvas picture(QSize(177, 225), Qt::white);
        benchmark::DoNotOptimize(Preview::PrintPreview(ctx, QStringLiteral("T01"), kView, picture));
    }
}
BENCHMARK(BM_PrintPreview_MillionSales)->Unit(benchmark::kMillisecond);

// Moving one format: the export of the demo format, and its import into an empty pair of tables.
void BM_ExportFormat(benchmark::State& state)
{
    BenchEnv env;
    const QString path = QDir(env.folder()).filePath(QStringLiteral("T01.xml"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatExchange::ExportFormat(env.ctx(), QStringLiteral("T01"), path));
    }
}
BENCHMARK(BM_ExportFormat)->Unit(benchmark::kMicrosecond);

void BM_ImportFormat(benchmark::State& state)
{
    BenchEnv env;
    AppContext& ctx = env.ctx();
    const QString path = QDir(env.folder()).filePath(QStringLiteral("T01.xml"));
    FormatExchange::ExportFormat(ctx, QStringLiteral("T01"), path);
    for (auto _ : state) {
        state.PauseTiming();
        ctx.db().execute(QStringLiteral(R"(DELETE FROM "DetailLabelFormat")"));
        ctx.db().execute(QStringLiteral(R"(DELETE FROM "HeadLabelFormat")"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(FormatExchange::ImportFormats(ctx, path));
    }
}
BENCHMARK(BM_ImportFormat)->Unit(benchmark::kMicrosecond);

} // namespace
