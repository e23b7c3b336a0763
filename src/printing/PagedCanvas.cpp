/*
 * Converts millimetres to device pixels and keeps one QPainter open over one document. Drawing or
 * turning a page opens it, while measuring text does not. The first call of end() or abort()
 * settles the document, and later calls of either do nothing. setDevice() must come before
 * measuring or drawing.
 */
#include "printing/PagedCanvas.h"

#include "core/QrlError.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>

PagedCanvas::~PagedCanvas()
{
    // The subclass part is already destroyed here, so its discard() can no longer be reached; only
    // the painter is closed.
    if (mPainter.isActive()) {
        mPainter.end();
    }
}

double PagedCanvas::pxPerMm() const
{
    // At 1200 dots per inch this gives about 47.24 pixels per millimetre, used for both axes.
    return mDevice->logicalDpiX() / 25.4;
}

void PagedCanvas::start()
{
    if (mStarted) {
        return;
    }
    if (!mPainter.begin(mDevice)) {
        throw QrlError(482, QStringLiteral("印表機無法開始列印文件"), QStringLiteral("modLabel"));
    }
    mStarted = true;
}

double PagedCanvas::textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font, mDevice).horizontalAdvance(text) / pxPerMm();
}

void PagedCanvas::drawText(double x, double y, const QString& text, const QFont& font)
{
    // Comes before the empty check, so even an empty text opens the document.
    start();
    if (text.isEmpty()) {
        return;
    }
    mPainter.setFont(font);
    const QFontMetricsF fm(font, mDevice);
    const double k = pxPerMm();
    // QPainter places text by its baseline, so the ascent is added to y to put the line box's top
    // there.
    mPainter.drawText(QPointF(x * k, y * k + fm.ascent()), text);
}

void PagedCanvas::fillRects(const QList<QRectF>& rects)
{
    start();
    const double k = pxPerMm();
    // Edges are not smoothed: neighbouring modules meet without a pale seam a scanner could misread.
    mPainter.save();
    mPainter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& r : rects) {
        mPainter.fillRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k), Qt::black);
    }
    mPainter.restore();
}

void PagedCanvas::newPage()
{
    start();
    if (!mDevice->newPage()) {
        throw QrlError(482, QStringLiteral("印表機無法開始新的一頁"), QStringLiteral("modLabel"));
    }
}

void PagedCanvas::end()
{
    if (mDone) {
        return;
    }
    // Set before anything can throw, so an abort() after a failed end() does nothing.
    mDone = true;
    if (mStarted && !mPainter.end()) {
        throw QrlError(482, QStringLiteral("列印文件無法結束"), QStringLiteral("modLabel"));
    }
    if (mStarted) {
        finished();
    }
}

void PagedCanvas::abort()
{
    if (mDone) {
        return;
    }
    mDone = true;
    // A printer cancels its job only while the document is still open.
    discard();
    if (mPainter.isActive()) {
        mPainter.end();
    }
}
