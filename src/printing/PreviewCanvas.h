#pragma once

#include "printing/LabelCanvas.h"

#include <QColor>
#include <QImage>
#include <QSize>

class QPainter;

// The preview picture: an image of the preview box's size holding one sheet of paper at the smaller of
// the two ratios (box to paper), centred, with its edge drawn, so the sheet keeps its shape and what
// the paper cuts off is cut off on screen too. The print engine prepares it at the start of a preview
// run; the caller shows image() afterwards.
class PreviewCanvas : public LabelCanvas
{
  public:
    // `dpi` is the resolution the box's size is measured in (the screen's, for a window).
    PreviewCanvas(QSize pixels, QColor background, double dpi = 96.0);

    // The box's inner size in millimetres.
    QSizeF innerSizeMm() const;
    // Clears the box and maps (0, 0)-(paperWidth, paperHeight) onto the sheet; a paper side of 0 or less
    // gives no sheet and plain millimetres from the top left. Text sizes are scaled by `scale` (0: sizes
    // stay unscaled).
    void prepare(double paperWidth, double paperHeight, double scale);
    // The sheet in the image's pixels; empty when the paper has no size.
    QRectF sheetRect() const { return mSheet; }
    // The colours around the sheet and of its edge.
    static QColor surroundColor() { return QColor(128, 128, 128); }
    static QColor edgeColor() { return QColor(64, 64, 64); }

    double textWidth(const QString& text, const QFont& font) override;
    void drawText(double x, double y, const QString& text, const QFont& font) override;
    void fillRects(const QList<QRectF>& rects) override;
    // Only the first sheet is previewed: the engine never asks for a second one.
    void newPage() override {}
    void end() override {}
    void abort() override {}

    const QImage& image() const { return mImage; }

  private:
    QFont scaled(const QFont& font) const;
    // Every kind of item goes through the one mapping from paper millimetres to the sheet's pixels.
    QPointF toPixels(double x, double y) const;
    void clipToSheet(QPainter& painter) const;

    QImage mImage;
    QColor mBackground;
    double mDpi = 96.0;
    double mPxPerUnitX = 1;
    double mPxPerUnitY = 1;
    double mScale = 0;
    QRectF mSheet;
};
