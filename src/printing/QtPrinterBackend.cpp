/*
 * Answers questions about printers from QPrinterInfo and opens print jobs as PrinterCanvas
 * objects. Nothing is kept between calls, so each answer is what Qt reports at that moment.
 */
#include "printing/QtPrinterBackend.h"

#include "printing/PrinterCanvas.h"

#include <QPrinterInfo>

QStringList QtPrinterBackend::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterBackend::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

PrinterPaper QtPrinterBackend::paper(const QString& printer) const
{
    PrinterPaper paper;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    // An unknown name gives a null info; the result then has no page sizes and no custom sizes.
    if (info.isNull()) {
        return paper;
    }
    paper.pageSizes = info.supportedPageSizes();
    paper.customSizes = info.supportsCustomPageSizes();
    // Without a valid limit the QSizeF keeps its default, which is empty and so means no limit.
    if (info.minimumPhysicalPageSize().isValid()) {
        paper.minimumSize = info.minimumPhysicalPageSize().size(QPageSize::Millimeter);
    }
    if (info.maximumPhysicalPageSize().isValid()) {
        paper.maximumSize = info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
    }
    return paper;
}

std::unique_ptr<LabelCanvas> QtPrinterBackend::openCanvas(const QString& printer, const QPageSize& page,
                                                          const QString& documentName)
{
    return std::make_unique<PrinterCanvas>(printer, page, documentName);
}
