#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The white margin around a QR code, in modules, without which a scanner may not find the code.
inline constexpr int kQrQuietModules = 4;

// A QR code as the dark modules to fill: rectangles in millimetres inside the square whose top-left
// corner is at (x, y) and whose side is `size` millimetres. The square includes the quiet zone, so the
// item's size is all the room it takes on the ticket and nothing else needs to keep clear of it.
// Modules of a row that touch are one rectangle, so a page holds few shapes and no seams.
// Throws QrlError when the text does not fit a QR code.
QList<QRectF> QrModules(const QString& text, double x, double y, double size);
