#include "printing/PreviewCanvas.h"

#include <QFontMetricsF>
#include <QPainter>

PreviewCanvas::PreviewCanvas(QSize pixels, QColor background, double dpi)
    : mImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied), mBackground(background),
      mDpi(dpi)
{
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
    if (paperWidth > 0 && paperHeight > 0) {
        mPxPerUnitX = mImage.width() / paperWidth;
        mPxPerUnitY = mImage.height() / paperHeight;
    }
    mScale = scale;
}

QFont PreviewCanvas::scaled(const QFont& font) const
{
    QFont f = font;
    if (mScale > 0 && font.pointSizeF() > 0) {
        f.setPointSizeF(font.pointSizeF() * mScale);
    }
    return f;
}

double PreviewCanvas::textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(scaled(font), &mImage).horizontalAdvance(text) / mPxPerUnitX;
}

void PreviewCanvas::fillRects(const QList<QRectF>& rects)
{
    QPainter p(&mImage);
    for (const QRectF& r : rects) {
        p.fillRect(QRectF(r.x() * mPxPerUnitX, r.y() * mPxPerUnitY, r.width() * mPxPerUnitX,
                          r.height() * mPxPerUnitY),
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
    const QFontMetricsF fm(f, &mImage);
    p.drawText(QPointF(x * mPxPerUnitX, y * mPxPerUnitY + fm.ascent()), text);
}
