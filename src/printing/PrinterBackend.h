#pragma once

#include "printing/LabelCanvas.h"

#include <QList>
#include <QPageSize>
#include <QSizeF>
#include <QStringList>

#include <memory>

// What a printer can print on: its own page sizes, and whether (and within which limits) it takes a
// page of any size.
struct PrinterPaper
{
    QList<QPageSize> pageSizes;
    bool customSizes = false;
    // Millimetres; an empty size means no limit on that side.
    QSizeF minimumSize;
    QSizeF maximumSize;
};

// The printers of the machine, as the print engine sees them. The engine itself needs no window
// library: the printers of the print system come from the window library's implementation, and
// without one the machine counts as having no printer.
class PrinterBackend
{
  public:
    virtual ~PrinterBackend() = default;

    // The installed printers' names, in the print system's order.
    virtual QStringList printerNames() const = 0;
    // The system's default printer; empty when there is none.
    virtual QString defaultPrinterName() const = 0;
    virtual PrinterPaper paper(const QString& printer) const = 0;
    // A print job on a printer, every page `page` with no margins. Throws QrlError when the printer
    // refuses the job.
    virtual std::unique_ptr<LabelCanvas> openCanvas(const QString& printer, const QPageSize& page,
                                                    const QString& documentName) = 0;
};

// A machine without printers.
class NoPrinters : public PrinterBackend
{
  public:
    QStringList printerNames() const override { return {}; }
    QString defaultPrinterName() const override { return {}; }
    PrinterPaper paper(const QString&) const override { return {}; }
    std::unique_ptr<LabelCanvas> openCanvas(const QString&, const QPageSize&, const QString&) override
    {
        return nullptr;
    }
};
