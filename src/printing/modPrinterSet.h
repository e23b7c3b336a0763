#pragma once

#include "printing/PrinterBackend.h"

#include <QString>

class AppContext;

// Paper forms: the current printer prints on pages of exactly a format's paper size. A page size the
// printer already has is used whatever its name; otherwise the printer must take a page of any size,
// which then carries the form's name ("CSLB-" and the format's ID).
namespace modPrinterSet {

// Sets the page of the program's current printer (modLabel's) to PaperWidth × PaperHeight millimetres,
// margins zero. False when the printer does not take that size. Without a printer the tickets go to a
// PDF file, which takes any size.
bool UseFormSize(AppContext& ctx, qint32 MyhWnd, const QString& FormName, float PaperWidth,
                 float PaperHeight);

constexpr qint16 SearchByName = 1;
constexpr qint16 SearchBySize = 2;

// The 1-based position of the first of a printer's page sizes with the name FormName (SearchByName) or of
// the size PaperWidth × PaperHeight to the thousandth of a millimetre (SearchBySize); 0 when none.
// FormName then holds the found name, or an empty text when nothing was found.
qint16 GetFormName(float PaperWidth, float PaperHeight, QString& FormName, const PrinterPaper& paper,
                   qint16 SearchMode);

// The size in whole thousandths of a millimetre, a half rounding to the even neighbour.
qint64 Thousandths(float millimetres);

} // namespace modPrinterSet
