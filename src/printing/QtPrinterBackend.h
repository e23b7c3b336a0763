#pragma once

#include "printing/PrinterBackend.h"

// The printers of the print system (CUPS), through Qt's printer support.
class QtPrinterBackend : public PrinterBackend
{
  public:
    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    PrinterPaper paper(const QString& printer) const override;
    std::unique_ptr<LabelCanvas> openCanvas(const QString& printer, const QPageSize& page,
                                            const QString& documentName) override;
};
