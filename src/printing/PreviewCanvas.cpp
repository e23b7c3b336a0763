/*
 * Draws one sheet of a print run into an in-memory image. prepare sets the sheet rectangle, the
 * pixels per millimetre and the font scale that later measuring and drawing read, so it has to run
 * before them. Until then the canvas works in plain millimetres from the top left at the given
 * dpi. Text and rectangles share toPixels and the clip, so they stay aligned.
 */
#include "printing/PreviewCanvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>

PreviewCanvas::PreviewCanvas(QSize pixels, QColor background, double dpi)
    : mImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied), mBackground(background),
      mDpi(dpi)
{
    // QImage keeps its resolution per metre and an inch is 0.0254 m, so 96 dpi becomes 3780. Font
    // metrics and painter turn point sizes into pixels with it.
    mImage.setDotsPerMeterX(qRound(dpi / 0.0254));
    mImage.setDotsPerMeterY(qRound(dpi / 0.0254));
    mImage.fill(mBackground);
    mPxPerUnitX = mPxPerUnitY = dpi / 25.4;
}

QSizeF PreviewCanvas::innerSizeMm() const
{
    return QSizeF(mImage.width() * 25.4 / mDpi, mImage.height() * 25.4 / mDpi);
}

void PreviewCanvas::prepare(double paperWidth, double paperHeight, double scale)
{
    mImage.fill(mBackground);
    mPxPerUnitX = mPxPerUnitY = mDpi / 25.4;
    mSheet = QRectF();
    if (paperWidth > 0 && paperHeight > 0) {
        // The tighter side decides: a 400 × 300 image and 100 × 50 mm paper give min(4, 6) = 4
        // pixels per mm, a 400 × 200 sheet at (0, 50).
        const double px = std::min(mImage.width() / paperWidth, mImage.height() / paperHeight);
        mPxPerUnitX = mPxPerUnitY = px;
        const QSizeF size(paperWidth * px, paperHeight * px);
        mSheet =
            QRectF(QPointF((mImage.width() - size.width()) / 2, (mImage.height() - size.height()) / 2), size);
        mImage.fill(surroundColor());
        QPainter p(&mImage);
        p.fillRect(mSheet, mBackground);
        p.setPen(QPen(edgeColor(), 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(mSheet.adjusted(0, 0, -1, -1));
    }
    mScale = scale;
}

QFont PreviewCanvas::scaled(const QFont& font) const
{
    QFont f = font;
    // A font sized in pixels reports -1 points and is left as it is.
    if (mScale > 0 && font.pointSizeF() > 0) {
        f.setPointSizeF(font.pointSizeF() * mScale);
    }
    return f;
}

double PreviewCanvas::textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(scaled(font), &mImage).horizontalAdvance(text) / mPxPerUnitX;
}

QPointF PreviewCanvas::toPixels(double x, double y) const
{
    const QPointF origin = mSheet.isEmpty() ? QPointF() : mSheet.topLeft();
    return origin + QPointF(x * mPxPerUnitX, y * mPxPerUnitY);
}

void PreviewCanvas::clipToSheet(QPainter& painter) const
{
    if (!mSheet.isEmpty()) {
        // One pixel inside the sheet, so items never paint over the edge line.
        painter.setClipRect(mSheet.adjusted(1, 1, -1, -1));
    }
}

void PreviewCanvas::fillRects(const QList<QRectF>& rects)
{
    QPainter p(&mImage);
    clipToSheet(p);
    for (const QRectF& r : rects) {
        p.fillRect(QRectF(toPixels(r.x(), r.y()), QSizeF(r.width() * mPxPerUnitX, r.height() * mPxPerUnitY)),
                   Qt::black);
    }
}

void PreviewCanvas::drawText(double x, double y, const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return;
    }
    const QFont f = scaled(font);
    QPainter p(&mImage);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(f);
    p.setPen(Qt::black);
    clipToSheet(p);
    const QFontMetricsF fm(f, &mImage);
    // The painter places text by its baseline while y is the top of the text, hence the ascent.
    p.drawText(toPixels(x, y) + QPointF(0, fm.ascent()), text);
}
