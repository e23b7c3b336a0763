#pragma once

#include <QGuiApplication>
#include <QScreen>

// Window sizes are given in twips (1/1440 inch); this turns them into pixels of the screen.
inline int twips(int n)
{
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInch();
    }
    return qRound(n * dpi / 1440.0);
}
