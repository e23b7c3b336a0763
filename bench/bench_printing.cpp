/*
 * Measures printing a hundred tickets, once into a recording and once into a PDF, and the
 * formatting of single values. Both print benchmarks build their own million-sale environment and
 * take the same tickets from hundredTickets before the timing starts. The printer backend and the
 * PDF path are set on modLabel rather than on the environment, so each print benchmark sets both
 * before its loop. The recording run also checks afterwards that the ticket numbers were really
 * drawn.
 */
#include "BenchEnv.h"
#include "data/Database.h"
#include "printing/PrinterBackend.h"
#include "printing/RecordingCanvas.h"
#include "printing/VarFormat.h"
#include "printing/modLabel.h"

#include <QDate>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kKey = QStringLiteral("車票編號");

// The first hundred of a million generated sales, printed with the demo format.
modLabel::LabelData hundredTickets(BenchEnv& env)
{
    // The fixed order makes each run print the same tickets.
    modLabel::LabelData data;
    Query q(env.ctx().db(),
            QStringLiteral(R"(SELECT "車票編號" FROM "O_售票紀錄" ORDER BY "車票編號" LIMIT 100)"));
    while (q.next()) {
        data.append({q.value(0).toString(), QStringLiteral("1")});
    }
    return data;
}

// How many of the tickets have their number among the drawn texts: a run that drew them all, whatever
// the format's other items are.
qsizetype drawnTickets(const Recording& rec, const modLabel::LabelData& data)
{
    // Compares whole texts: a number drawn inside a longer text does not count, and one drawn
    // twice counts once.
    QSet<QString> texts;
    for (const Recording::Text& t : rec.texts) {
        texts.insert(t.text);
    }
    qsizetype drawn = 0;
    for (const auto& ticket : data) {
        drawn += texts.contains(ticket.key) ? 1 : 0;
    }
    return drawn;
}

// One installed printer whose jobs are only recorded: the engine's own cost without paper.
class RecordingPrinter : public PrinterBackend
{
  public:
    QStringList printerNames() const override { return {QStringLiteral("Label")}; }
    QString defaultPrinterName() const override { return QStringLiteral("Label"); }
    PrinterPaper paper(const QString&) const override
    {
        PrinterPaper p;
        p.customSizes = true;
        return p;
    }
    std::unique_ptr<LabelCanvas> openCanvas(const QString&, const QPageSize&, const QString&) override
    {
        // Each new canvas clears the recording, so `last` holds only the job opened most recently.
        last = Recording();
        return std::make_unique<RecordingCanvas>(last);
    }
    Recording last;
};

void BM_Print100_Recording(benchmark::State& state)
{
    BenchEnv env(1000000);
    const modLabel::LabelData data = hundredTickets(env);
    auto printer = std::make_unique<RecordingPrinter>();
    // modLabel takes ownership of the printer, so this plain pointer is kept to read the
    // recording. It must not be used once another backend is set.
    RecordingPrinter* rec = printer.get();
    modLabel::SetPrinterBackend(std::move(printer));
    modLabel::SetPdfOutput(QString());
    for (auto _ : state) {
        if (!modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey, data)) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    // Checked outside the loop, so it costs no measured time, and against the last run only.
    if (!state.error_occurred() && drawnTickets(rec->last, data) != data.size()) {
        state.SkipWithError("the run did not draw every ticket's number");
    }
    state.counters["tickets"] = double(data.size());
}
BENCHMARK(BM_Print100_Recording)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Print100_Pdf(benchmark::State& state)
{
    BenchEnv env(1000000);
    const modLabel::LabelData data = hundredTickets(env);
    QTemporaryDir out;
    modLabel::SetPrinterBackend(nullptr);
    modLabel::SetPdfOutput(out.filePath(QStringLiteral("tickets.pdf")));
    for (auto _ : state) {
        if (!modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), kKey, data)) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    // The temporary folder goes away with this function, so the path into it must not stay set.
    modLabel::SetPdfOutput(QString());
}
BENCHMARK(BM_Print100_Pdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_VarFormat_Date(benchmark::State& state)
{
    // Passed as text, so whatever VarFormat does to read it as a date is part of the time.
    const QVariant value(QStringLiteral("2026-12-20"));
    const QString pattern = QStringLiteral("yyyy/mm/dd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(VarFormat(value, pattern));
    }
}
BENCHMARK(BM_VarFormat_Date)->Unit(benchmark::kMicrosecond);

void BM_VarFormat_Number(benchmark::State& state)
{
    // Text again, long enough to need two group separators.
    const QVariant value(QStringLiteral("1234567"));
    const QString pattern = QStringLiteral("###,###,##0");
    for (auto _ : state) {
        benchmark::DoNotOptimize(VarFormat(value, pattern));
    }
}
BENCHMARK(BM_VarFormat_Number)->Unit(benchmark::kMicrosecond);

} // namespace
