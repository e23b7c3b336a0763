#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// A QR code as the dark modules to fill: rectangles in millimetres, the symbol's top-left corner at
// (x, y) and its side `size` millimetres (quiet zone not included: the format leaves room for it).
// Modules of a row that touch are one rectangle, so a page holds few shapes and no seams.
// Throws QrlError when the text does not fit a QR code.
QList<QRectF> QrModules(const QString& text, double x, double y, double size);
