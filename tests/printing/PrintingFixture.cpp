/*
 * Supplies the printing tests with fake printers, sold tickets and label formats. The fake backend
 * works on a state owned by the test, so each canvas the engine opens leaves a recording there for
 * the test to read. The data helpers write straight to the test database and have to run before
 * the print run that uses their rows.
 */
#include "PrintingFixture.h"
#include "StoredSale.h"

#include "printing/modLabel.h"

// A printer without an entry takes any size, so a test lists paper only for a printer that should
// refuse some.
PrinterPaper FakePrinters::paper(const QString& printer) const
{
    const auto it = mState.paper.find(printer);
    return it == mState.paper.end() ? anySize() : it->second;
}

std::unique_ptr<LabelCanvas> FakePrinters::openCanvas(const QString& printer, const QPageSize& page,
                                                      const QString& documentName)
{
    // Recorded on opening, so an empty job list means no canvas was ever opened. A deque keeps
    // references to earlier jobs valid when another is appended.
    Recording& job = mState.jobs.emplace_back();
    job.printer = printer;
    job.pageSize = page;
    job.documentName = documentName;
    return std::make_unique<RecordingCanvas>(job, mState.width);
}

PrinterPaper anySize()
{
    PrinterPaper p;
    p.customSizes = true;
    return p;
}

void installPrinters(FakePrinters::State& state)
{
    modLabel::SetPrinterBackend(std::make_unique<FakePrinters>(state));
    modLabel::SetPdfOutput(QString());
}

void insertSales(Database& db, const QList<Sale>& sales)
{
    for (const Sale& s : sales) {
        const bool reserved = s.seat != 0;
        storeSale(db, {.ticket = s.ticket,
                       .soldAt = QStringLiteral("2026-12-18 09:00:00"),
                       .rideDate = s.travelDate,
                       .train = s.train,
                       .destination = QStringLiteral("A017"),
                       .carriageClass = reserved ? 1 : 2,
                       .carriage = s.car,
                       .seat = s.seat,
                       .price = s.price,
                       .keepDayTotals = false});
    }
}

QList<Sale> numberedSales(int count)
{
    QList<Sale> sales;
    for (int i = 1; i <= count; ++i) {
        Sale s;
        s.ticket = QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
        // Fills cars of 22 seats: ticket 22 gets car 1, seat 22, and ticket 23 gets car 2, seat 1.
        s.car = 1 + (i - 1) / 22;
        s.seat = 1 + (i - 1) % 22;
        s.price = 100 + i;
        sales.append(s);
    }
    return sales;
}

void addFormat(Database& db, const QString& id, const FormatGeometry& g, const QList<FormatItem>& items)
{
    // Names no columns, so the values must follow the table's column order. The ID is given twice,
    // as ID and as name.
    db.execute(
        QStringLiteral(R"(INSERT INTO "HeadLabelFormat" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
        {id, id, g.dataTable, g.printer, g.paperWidth, g.paperHeight, g.marginTop, g.marginLeft, g.labelWidth,
         g.labelHeight, g.cols, g.rows, g.hd, g.vd});
    // Items are numbered from 1 in list order.
    int no = 1;
    for (const FormatItem& it : items) {
        db.execute(
            QStringLiteral(
                R"(INSERT INTO "DetailLabelFormat" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0))"),
            {id, no++, it.column, it.formatText, it.x, it.y, it.alignment, it.fontName, it.fontSize,
             it.bold ? -1 : 0});
    }
}
