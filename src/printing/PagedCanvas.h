#pragma once

#include "printing/LabelCanvas.h"

#include <QPainter>

class QPagedPaintDevice;

// Draws on a paged device (a PDF writer or a printer) in the device's own pixels, so fonts are
// rendered at the device's resolution. The painter starts with the first drawing, so a run that
// draws nothing opens no document. A subclass that owns its device calls abort() in its destructor,
// so a document that was never ended is dropped while the device still exists.
class PagedCanvas : public LabelCanvas
{
  public:
    PagedCanvas() = default;
    ~PagedCanvas() override;

    double textWidth(const QString& text, const QFont& font) override;
    void drawText(double x, double y, const QString& text, const QFont& font) override;
    void fillRects(const QList<QRectF>& rects) override;
    void newPage() override;
    void end() override;
    void abort() override;

    bool hasDrawn() const { return mStarted; }

  protected:
    // The device to draw on; a subclass that owns its device sets it once it has made it.
    void setDevice(QPagedPaintDevice* device) { mDevice = device; }
    // Throws QrlError when the device cannot start a document.
    void start();
    // What to do when the document was ended (a file written, a job sent); throws on failure.
    virtual void finished() {}
    // Drops what was drawn.
    virtual void discard() {}

  private:
    double pxPerMm() const;

    QPagedPaintDevice* mDevice = nullptr;
    QPainter mPainter;
    bool mStarted = false;
    bool mDone = false;
};
