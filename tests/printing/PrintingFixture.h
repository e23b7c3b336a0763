#pragma once

#include "TestEnv.h"
#include "printing/PrinterBackend.h"
#include "printing/RecordingCanvas.h"

#include <QStringList>

#include <deque>
#include <map>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Printers for tests: named queues with their paper, each job recorded.
class FakePrinters : public PrinterBackend
{
  public:
    struct State
    {
        QStringList names;
        QString defaultName;
        std::map<QString, PrinterPaper> paper;
        std::deque<Recording> jobs;
        RecordingCanvas::WidthFn width;
    };

    explicit FakePrinters(State& state) : mState(state) {}

    QStringList printerNames() const override { return mState.names; }
    QString defaultPrinterName() const override { return mState.defaultName; }
    PrinterPaper paper(const QString& printer) const override;
    std::unique_ptr<LabelCanvas> openCanvas(const QString& printer, const QPageSize& page,
                                            const QString& documentName) override;

  private:
    State& mState;
};

// Paper that takes any size.
PrinterPaper anySize();

// Installs printers on a fresh engine state; the state must outlive the test's runs.
void installPrinters(FakePrinters::State& state);

// Sold tickets, numbered A0000001 on; `seat` 0 sells a ticket without a reserved seat.
struct Sale
{
    QString ticket;
    int train = 5;
    int car = 1;
    int seat = 1;
    int price = 120;
    QString travelDate = QStringLiteral("2026-12-20");
};
void insertSales(Database& db, const QList<Sale>& sales);
QList<Sale> numberedSales(int count);

// A format of its own geometry on `V_車票檢視表`.
struct FormatGeometry
{
    float paperWidth = 100;
    float paperHeight = 80;
    float marginTop = 0;
    float marginLeft = 0;
    float labelWidth = 40;
    float labelHeight = 20;
    int cols = 1;
    int rows = 1;
    float hd = 0;
    float vd = 0;
    QString printer;
    QString dataTable = QStringLiteral("V_車票檢視表");
};
struct FormatItem
{
    FormatItem(QString column_, QString formatText_, float x_, float y_, int alignment_ = 0,
               QString fontName_ = {}, int fontSize_ = 0, bool bold_ = false)
        : column(std::move(column_)), formatText(std::move(formatText_)), x(x_), y(y_), alignment(alignment_),
          fontName(std::move(fontName_)), fontSize(fontSize_), bold(bold_)
    {
    }
    QString column;
    QString formatText;
    float x = 0;
    float y = 0;
    int alignment = 0;
    QString fontName;
    int fontSize = 0;
    bool bold = false;
};
void addFormat(Database& db, const QString& id, const FormatGeometry& g, const QList<FormatItem>& items);
