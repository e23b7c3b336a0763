/*
 * Times the import of an old .mdb file and measures the memory it needs. officeSpec describes the
 * tables as JSON, makeOldFile hands that layout to a Python generator, and oldFile keeps the
 * result under a name made from the number of sales. BM_ImportOldFile then imports the file twice:
 * once in a forked child, whose peak memory the kernel reports, and once in the timed loop. The
 * child must come first, because a fork starts with the parent's memory and a heap grown by the
 * timed import would count in its peak.
 */
#include "BenchEnv.h"
#include "migration/MdbImport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// One table of the layout the generator reads. The name goes through fromUtf8 because the callers
// pass Chinese literals as plain char strings.
QJsonObject table(const char* name, const QJsonArray& columns, const QJsonArray& rows)
{
    return QJsonObject{{QStringLiteral("name"), QString::fromUtf8(name)},
                       {QStringLiteral("columns"), columns},
                       {QStringLiteral("rows"), rows}};
}

// One column as [name, type], or [name, type, chars] when a length is given. A length of 0 means
// there is none, so c("主線", "bool") gives two elements and c("車站代碼", "text", 4) gives three.
QJsonArray c(const char* name, const char* type, int chars = 0)
{
    QJsonArray a{QString::fromUtf8(name), QString::fromLatin1(type)};
    if (chars) {
        a.append(chars);
    }
    return a;
}

// A table of one row: a braced single QJsonArray would be taken as the rows themselves.
QJsonArray one(const QJsonArray& row)
{
    // append() adds the row as a single element, which keeps the nesting that brace initialisation
    // can lose.
    QJsonArray rows;
    rows.append(row);
    return rows;
}

// An office's old file: the reference tables, one format, and `sales` sales of which one in twenty is
// refunded, one in six class 2, and no two live ones share a reserved seat.
QJsonObject officeSpec(int sales)
{
    const QJsonValue null(QJsonValue::Null);
    QJsonArray stations, fares, seats, salesRows;
    for (int i = 1; i <= 17; ++i) {
        const QString code = QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'));
        // The letter follows the station's number: station 1 gets A and station 17 gets Q. Only
        // station 17 has the last flag set.
        stations.append(QJsonArray{code, QStringLiteral("站%1").arg(i), QStringLiteral("Station %1").arg(i),
                                   QString(QChar(u'A' + i - 1)), true, i == 17});
        // Fares are written only from a lower to a higher station number, 17 * 16 / 2 = 136 rows.
        // Both prices grow with the distance: A001 to A004 is three steps, so 60 and 45.
        for (int j = i + 1; j <= 17; ++j) {
            fares.append(QJsonArray{code, QStringLiteral("A%1").arg(j, 3, 10, QLatin1Char('0')), 1,
                                    QString::number(20 * (j - i)), 15 * (j - i)});
        }
    }
    for (int carriage = 1; carriage <= 6; ++carriage) {
        // Six carriages of 22 seats make the 132 places that the sales below count with. Seats
        // stand four to a row, so seat 22 is column 21 % 4 + 1 = 2 in row 21 / 4 + 1 = 6.
        for (int seat = 1; seat <= 22; ++seat) {
            seats.append(QJsonArray{carriage, seat, QStringLiteral("A001"), (seat - 1) % 4 + 1,
                                    (seat - 1) / 4 + 1, true});
        }
    }
    for (int n = 0; n < sales; ++n) {
        // Each travel day takes 132 consecutive sales, one for each place, and this is what keeps
        // reserved seats from colliding. Sale n = 131 gets place 131, carriage 6, seat 22 on the
        // first day; n = 132 starts again at place 0 a day later. A change to the number of
        // carriages or seats has to change 132 here and in the day's division too.
        const int place = n % 132;
        const QDate travel = QDate(2008, 12, 18).addDays(n / 132);
        // Sold zero to two days before travel, at five-minute steps from 08:00. The last place
        // comes at 131 * 300 seconds, 18:55, so the time never runs past midnight.
        const QDateTime sold(travel.addDays(-(n % 3)), QTime(8, 0).addSecs(place * 300));
        // An unreserved sale is class 2 with carriage and seat 0 and a flat price of 60.
        const bool reserved = n % 6 != 0;
        // These n are odd, so never a multiple of 6: a refunded sale is always a reserved one. For
        // n = 7 the price is 100 + 10 * 7 = 170, and the refund an hour later is 17.
        const bool refunded = n % 20 == 7;
        const int price = reserved ? 100 + 10 * (n % 9) : 60;
        // The values stand in the order of the O_售票紀錄 columns declared below, and nothing here
        // checks that the two agree. Two neighbouring sales share a transaction number through n /
        // 2 + 1, and the destination runs from A002 to A017, so it is never the origin A001.
        salesRows.append(QJsonArray{
            QStringLiteral("A%1").arg(n + 1, 7, 10, QLatin1Char('0')),
            sold.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), travel.toString(Qt::ISODate), 1,
            n % 2 ? 5 : 6, QStringLiteral("A001"),
            QStringLiteral("A%1").arg(2 + n % 16, 3, 10, QLatin1Char('0')), reserved ? 1 : 2,
            reserved ? 1 + place / 22 : 0, reserved ? 1 + place % 22 : 0, 1 + (n % 7 == 0), 0,
            QString::number(price), QStringLiteral("X%1").arg(n / 2 + 1, 7, 10, QLatin1Char('0')), refunded,
            refunded ? QJsonValue(sold.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : null,
            refunded ? QJsonValue(QString::number(price / 10)) : null});
    }
    QJsonArray detail;
    // Sixteen items step across and down the label, so none covers another's starting point: item
    // 2 lies at 4.5, 6.0 and is bold, as the even ones are.
    for (int item = 1; item <= 16; ++item) {
        detail.append(QJsonArray{QStringLiteral("T01"), item, QStringLiteral("車票編號"), null, 2.5 + item,
                                 3.0 * item, 0, QStringLiteral("細明體"), 10, item % 2 == 0, false, false,
                                 false});
    }
    QJsonArray tables{
        table("B_車站代碼表",
              {c("車站代碼", "text", 4), c("車站名稱", "text", 20), c("車站英文名稱", "text", 50),
               c("車票編碼", "text", 1), c("主線", "bool"), c("雲峰線", "bool")},
              stations),
        table("B_車次表", {c("車次", "long"), c("車行方向", "int")}, {QJsonArray{5, 1}, QJsonArray{6, 2}}),
        table("B_車票售價表",
              {c("起站代碼", "text", 4), c("迄站代碼", "text", 4), c("線別代碼", "int"),
               c("翠嶺號票價", "money"), c("青溪號票價", "long")},
              fares),
        table("B_列車座位表",
              {c("車廂編號", "int"), c("座位編號", "int"), c("車站代碼", "text", 4), c("欄", "int"),
               c("列", "int"), c("可劃位", "bool")},
              seats),
        table("B_車種代碼表", {c("車種代碼", "int"), c("車種名稱", "text", 10)},
              {QJsonArray{1, QStringLiteral("翠嶺號")}, QJsonArray{2, QStringLiteral("青溪號")}}),
        table("B_票別代碼表", {c("票別代碼", "int"), c("票別名稱", "text", 10)},
              {QJsonArray{1, QStringLiteral("全票")}, QJsonArray{2, QStringLiteral("半票")}}),
        table("B_車程代碼表", {c("車程別", "int"), c("車程名稱", "text", 10)},
              {QJsonArray{0, QStringLiteral("單程")}, QJsonArray{1, QStringLiteral("去程")},
               QJsonArray{2, QStringLiteral("回程")}}),
        table("O_售票紀錄",
              {c("車票編號", "text", 10), c("購票日期", "datetime"), c("乘車日期", "datetime"),
               c("車線", "int"), c("車次", "long"), c("起站代碼", "text", 4), c("迄站代碼", "text", 4),
               c("車種", "int"), c("車廂編號", "int"), c("座位編號", "int"), c("票別", "int"),
               c("車程別", "int"), c("票價", "money"), c("交易編號", "text", 10), c("退票", "bool"),
               c("退票日期", "datetime"), c("退票金額", "money")},
              salesRows),
        table("M_系統版本", {c("系統版本", "text", 20), c("資料庫版本", "text", 20)},
              one({QStringLiteral("1.0.5"), QStringLiteral("2008.12")})),
        table("HeadLabelFormat",
              {c("LabelID", "text", 10), c("LabelName", "text", 20), c("DataTable", "text", 50),
               c("PrinterName", "text", 100), c("PaperWidth", "float"), c("PaperHeight", "float"),
               c("MarginTop", "float"), c("MarginLeft", "float"), c("LabelWidth", "float"),
               c("LabelHeight", "float"), c("LabelCols", "int"), c("LabelRows", "int"), c("LabelHD", "float"),
               c("LabelVD", "float")},
              one({QStringLiteral("T01"), QStringLiteral("車票"), QStringLiteral("V_車票檢視表"), null, 80,
                   50, 0, 0, 80, 50, 1, 1, 0, 0})),
        table("DetailLabelFormat",
              {c("LabelID", "text", 10), c("ItemNo", "int"), c("ColumnName", "text", 50),
               c("FormatText", "text", 255), c("SetX", "float"), c("SetY", "float"), c("Alignment", "int"),
               c("FontName", "text", 50), c("FontSize", "int"), c("FontBold", "bool"),
               c("FontUnderline", "bool"), c("FontItalic", "bool"), c("FontStrikeOut", "bool")},
              detail),
    };
    return QJsonObject{{QStringLiteral("tables"), tables}};
}

// Runs `work` in a child process and returns the child's peak resident memory in MB (with any
// process it starts and waits for), or -1 when it failed. The child starts with this process's memory.
double inChild(const std::function<bool()>& work)
{
    // Output still buffered would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    // The child leaves through _exit, so it runs none of the parent's exit handlers or static
    // destructors. Its only answer is the exit status; whatever `work` writes to captured
    // variables stays in the child's copy of memory.
    if (pid == 0) {
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, which is then simply repeated. wait4 also fills in the
    // resource usage of this one child.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB.
    return double(usage.ru_maxrss) / 1024.0;
}

// The memory this process holds now, or 0 when /proc cannot be read.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The second field of statm is the resident size in pages, counted here as 4096 bytes each:
    // 25600 pages are 100 MB.
    return statm.readAll().split(' ').value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

QString makeOldFile(const QString& path, int sales);

// The old file, made once by the shared generator and kept in bench-data/. It is made in a child
// process, so that building its rows never counts in the memory the import is measured by.
QString oldFile(int sales, QString& error)
{
    // The name carries only the number of sales, so after a change to officeSpec a file already
    // kept must be deleted before the change takes effect.
    const QString path = QDir(benchDataFolder()).filePath(QStringLiteral("old-qrl-%1.mdb").arg(sales));
    if (QFile::exists(path)) {
        return path;
    }
    // Set in the child's copy only, so the parent never sees the text. The child therefore prints
    // it to stderr, and the parent reports just that the making failed.
    QString childError;
    if (inChild([&] {
            childError = makeOldFile(path, sales);
            if (!childError.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(childError));
            }
            return childError.isEmpty();
        }) < 0) {
        error = QStringLiteral("the old file of %1 sales could not be made (see above)").arg(sales);
        return {};
    }
    return path;
}

// Makes the old file; returns what went wrong, empty when it is there.
QString makeOldFile(const QString& path, int sales)
{
    // The shared sample folder: QRL_MDB_SAMPLES, else ../shared/mdb beside the source tree.
    QString samples = qEnvironmentVariable("QRL_MDB_SAMPLES");
    // Covers a variable that is set but empty as well as one that is missing.
    if (samples.isEmpty()) {
        samples = QStringLiteral(QRL_SOURCE_DIR "/../shared/mdb");
    }
    const QString generator = QDir(samples).filePath(QStringLiteral("mkjet4.py"));
    if (!QFile::exists(generator)) {
        return QStringLiteral("mkjet4.py not found; set QRL_MDB_SAMPLES");
    }
    const QString layoutFile = path + QStringLiteral(".json");
    QFile f(layoutFile);
    if (!f.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write ") + layoutFile;
    }
    f.write(QJsonDocument(officeSpec(sales)).toJson(QJsonDocument::Compact));
    // Closed before the generator starts, so that the whole layout is on disk when it reads it.
    f.close();
    QProcess p;
    p.start(QStringLiteral("python3"),
            {generator, layoutFile, QDir(samples).filePath(QStringLiteral("V2000_with-password.mdb")),
             path + QStringLiteral(".tmp"), QStringLiteral("--encode-key"), QStringLiteral("5A3C9E17")});
    // No time limit: the default of 30 seconds could cut off a large file. The wait also returns
    // false when python3 could not be started.
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QFile::remove(layoutFile);
    // The generator writes to a .tmp name and only a finished file gets the real one. oldFile
    // takes any file at `path` as complete, so a broken run must not leave one there.
    if (!ok || !QFile::rename(path + QStringLiteral(".tmp"), path)) {
        return QStringLiteral("mkjet4.py failed: ") + QString::fromUtf8(p.readAllStandardError());
    }
    return {};
}

// Reports the time of one import for each size, with the rows written and the memory figures as
// counters.
void BM_ImportOldFile(benchmark::State& state)
{
    const int sales = int(state.range(0));
    QString error;
    const QString old = oldFile(sales, error);
    if (old.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // The import first in a child of this process as it stands (before the timed imports grow its
    // heap), for the import's own peak; the child starts with base_MB of this process.
    const double base = residentMegabytes();
    // This is -1 when the import fails in the child; the timed import below then has its own
    // chance to report the problem.
    const double peak = inChild([&] {
        QTemporaryDir dir;
        return mdbimport::Import(old, dir.filePath(QStringLiteral("qrl.mdb")), BenchEnv::password())
            .succeeded;
    });
    qint64 rows = 0;
    for (auto _ : state) {
        // A new folder each time, so the import never meets an earlier result. Making and removing
        // it falls within the measured time.
        QTemporaryDir dir;
        const mdbimport::Result r =
            mdbimport::Import(old, dir.filePath(QStringLiteral("qrl.mdb")), BenchEnv::password());
        if (!r.succeeded) {
            state.SkipWithError(r.problems.value(0).toStdString().c_str());
            return;
        }
        // Restarted for each import, because the total below multiplies by the iterations. It
        // counts the rows of every reported table, not just the sales.
        rows = 0;
        for (const mdbimport::TableReport& t : r.tables) {
            rows += t.rowsWritten;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
    // kIsRate divides by the elapsed time: 10000 sales in 2 seconds show as 5000.
    state.counters["sales_per_s"] =
        benchmark::Counter(double(state.iterations()) * sales, benchmark::Counter::kIsRate);
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ImportOldFile)
    ->ArgName("sales")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    // The import runs in a reading child: the rates are of wall time, not of this process's CPU.
    ->UseRealTime()
    ->Iterations(1);

} // namespace
