#pragma once

#include <QString>

// The font of one format item as stored: an empty name or a size of 0 or less keeps what is in force.
struct LabelFont
{
    qint16 Size = 0;
    QString Name;
    bool Bold = false;
    bool Underline = false;
    bool Italic = false;
    bool StrikeOut = false;
};
