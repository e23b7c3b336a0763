#pragma once

#include "printing/LabelCanvas.h"

#include <QColor>
#include <QImage>
#include <QSize>

// The preview picture: an image of the preview box's size onto which one sheet of paper is stretched,
// x and y independently, while text sizes follow the smaller of the two ratios. The print engine
// prepares it at the start of a preview run; the caller shows image() afterwards.
class PreviewCanvas : public LabelCanvas
{
  public:
    // `dpi` is the resolution the box's size is measured in (the screen's, for a window).
    PreviewCanvas(QSize pixels, QColor background, double dpi = 96.0);

    // The box's inner size in millimetres.
    QSizeF innerSizeMm() const;
    // Clears the box and maps (0, 0)-(paperWidth, paperHeight) onto it; a paper side of 0 or less
    // keeps plain millimetres on that side. Text sizes are scaled by `scale` (0: sizes stay unscaled).
    void prepare(double paperWidth, double paperHeight, double scale);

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

    QImage mImage;
    QColor mBackground;
    double mDpi = 96.0;
    double mPxPerUnitX = 1;
    double mPxPerUnitY = 1;
    double mScale = 0;
};
