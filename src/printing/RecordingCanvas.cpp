/*
 * Stores drawing calls in a Recording that the caller owns and that must outlive the canvas, since
 * only a reference is held. Drawing or a page break advances the page count; measuring text does
 * not touch it.
 */
#include "printing/RecordingCanvas.h"

#include <QFontMetricsF>
#include <QImage>

RecordingCanvas::RecordingCanvas(Recording& out, WidthFn width) : mOut(out), mWidth(std::move(width)) {}

double RecordingCanvas::measure(const QString& text, const QFont& font)
{
    // A device of the resolution the PDF canvas draws at, so a recorded width is the printed one.
    static const QImage device = [] {
        // Built once, on the first call: 1200 dpi is stored as 47244 dots per metre.
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(qRound(1200 / 0.0254));
        img.setDotsPerMeterY(qRound(1200 / 0.0254));
        return img;
    }();
    return QFontMetricsF(font, &device).horizontalAdvance(text) * 25.4 / device.logicalDpiX();
}

double RecordingCanvas::textWidth(const QString& text, const QFont& font)
{
    // An empty std::function tests false, which selects the built-in measure.
    return mWidth ? mWidth(text, font) : measure(text, font);
}

void RecordingCanvas::drawText(double x, double y, const QString& text, const QFont& font)
{
    if (mOut.pages == 0) {
        mOut.pages = 1;
    }
    Recording::Text t;
    t.page = mOut.pages;
    t.x = x;
    t.y = y;
    t.text = text;
    t.family = font.family();
    t.pointSize = font.pointSizeF();
    t.bold = font.bold();
    t.italic = font.italic();
    t.underline = font.underline();
    t.strikeOut = font.strikeOut();
    mOut.texts.append(t);
}

void RecordingCanvas::fillRects(const QList<QRectF>& rects)
{
    if (mOut.pages == 0) {
        mOut.pages = 1;
    }
    mOut.codes.append(Recording::Code{mOut.pages, rects});
}

void RecordingCanvas::newPage()
{
    ++mOut.newPageCalls;
    // A break before any drawing still counts the blank first page, so both 0 and 1 become 2.
    mOut.pages = std::max(mOut.pages, 1) + 1;
}

void RecordingCanvas::end()
{
    mOut.ended = true;
}

void RecordingCanvas::abort()
{
    mOut.aborted = true;
}
