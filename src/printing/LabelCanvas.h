#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

// Where the print engine draws tickets: a printer, a PDF file, the preview image or a recorder.
// Positions and widths are millimetres from the top left of the page's drawing area; font sizes are points.
class LabelCanvas
{
  public:
    virtual ~LabelCanvas() = default;

    // The width of a text in a font, in millimetres of the page.
    virtual double textWidth(const QString& text, const QFont& font) = 0;
    // Draws a text whose line box has its top-left corner at (x, y).
    virtual void drawText(double x, double y, const QString& text, const QFont& font) = 0;
    // Fills rectangles (millimetres) in black: the modules of a printed code.
    virtual void fillRects(const QList<QRectF>& rects) = 0;
    virtual void newPage() = 0;
    // Ends the document: a printer sends the job, a file is written. Throws QrlError when that fails.
    virtual void end() = 0;
    // Drops the document without sending or writing it.
    virtual void abort() = 0;
};
