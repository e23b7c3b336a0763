/*
 * Sets up a QPrinter for full-page, portrait output without margins and hands it to the base class
 * as the device to draw on.
 */
#include "printing/PrinterCanvas.h"

#include "core/QrlError.h"

#include <QMarginsF>
#include <QPageLayout>

PrinterCanvas::PrinterCanvas(const QString& printerName, const QPageSize& page, const QString& documentName)
{
    mPrinter.setPrinterName(printerName);
    mPrinter.setDocName(documentName);
    mPrinter.setFullPage(true);
    const QPageLayout layout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Checked before setDevice, so a refused page throws while the base class has no device yet.
    if (!mPrinter.isValid() || !mPrinter.setPageLayout(layout)) {
        throw QrlError(482,
                       QStringLiteral("印表機 %1 不接受 %2 × %3 mm 的紙張")
                           .arg(printerName)
                           .arg(page.size(QPageSize::Millimeter).width())
                           .arg(page.size(QPageSize::Millimeter).height()),
                       QStringLiteral("modPrinterSet"));
    }
    setDevice(&mPrinter);
}

PrinterCanvas::~PrinterCanvas()
{
    // Called here because in the base destructor mPrinter and this discard override no longer
    // exist.
    abort();
}

void PrinterCanvas::discard()
{
    if (mPrinter.printerState() == QPrinter::Active) {
        mPrinter.abort();
    }
}
