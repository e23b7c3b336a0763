#pragma once

#include "printing/PagedCanvas.h"

#include <QPageSize>
#include <QPrinter>
#include <QString>

// A print job on an installed printer: every page of the given size, no margins, so that the
// coordinates of the format are those of the paper. The job is sent when the document ends.
class PrinterCanvas : public PagedCanvas
{
  public:
    // Throws QrlError when the printer does not take the page.
    PrinterCanvas(const QString& printerName, const QPageSize& page, const QString& documentName);
    ~PrinterCanvas() override;

    const QPrinter& printer() const { return mPrinter; }

  protected:
    void discard() override;

  private:
    QPrinter mPrinter{QPrinter::HighResolution};
};
