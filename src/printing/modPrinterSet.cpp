/*
 * Chooses the page a print run uses. UseFormSize refuses unusable sizes, accepts the rest as they
 * are when no printer is set, and otherwise asks GetFormName for a matching page of the printer
 * before falling back to a custom page within the printer's limits. The choice lands in the page
 * field of modLabel's shared state, which is left as it was when the size is refused. Sizes are
 * matched in whole thousandths of a millimetre, so float noise does not spoil a match.
 */
#include "printing/modPrinterSet.h"

#include "core/ErrorReport.h"
#include "data/AppContext.h"
#include "printing/modLabel.h"

#include <cmath>

namespace modPrinterSet {

qint64 Thousandths(float millimetres)
{
    // Widening to double first keeps the product close: 85.6f is about 85.599998, times 1000 about
    // 85599.998, which rounds to 85600.
    return qint64(std::nearbyint(double(millimetres) * 1000.0));
}

qint16 GetFormName(float PaperWidth, float PaperHeight, QString& FormName, const PrinterPaper& paper,
                   qint16 SearchMode)
{
    // FormName is both input and output, so the wanted name is saved before clearing; a search
    // without a hit then leaves it empty.
    const QString wanted = FormName;
    FormName.clear();
    const qint64 cx = Thousandths(PaperWidth);
    const qint64 cy = Thousandths(PaperHeight);
    for (qsizetype i = 0; i < paper.pageSizes.size(); ++i) {
        const QPageSize& ps = paper.pageSizes.at(i);
        if (SearchMode == SearchByName) {
            if (ps.name() == wanted || ps.key() == wanted) {
                FormName = wanted;
                return qint16(i + 1);
            }
        } else if (SearchMode == SearchBySize) {
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            if (qint64(std::llround(mm.width() * 1000.0)) == cx &&
                qint64(std::llround(mm.height() * 1000.0)) == cy) {
                FormName = ps.name();
                return qint16(i + 1);
            }
        }
    }
    return 0;
}

namespace {

bool withinLimits(const PrinterPaper& paper, double w, double h)
{
    // A thousandth of tolerance: the limits come from the driver in its own units.
    const double e = 0.001;
    // An empty limit counts as no limit. With a minimum width of 50, a width of 49.9995 passes
    // because 50.0005 is not below it.
    if (!paper.minimumSize.isEmpty() &&
        (w + e < paper.minimumSize.width() || h + e < paper.minimumSize.height())) {
        return false;
    }
    if (!paper.maximumSize.isEmpty() &&
        (w - e > paper.maximumSize.width() || h - e > paper.maximumSize.height())) {
        return false;
    }
    return true;
}

} // namespace

bool UseFormSize(AppContext& ctx, qint32 MyhWnd, const QString& FormName, float PaperWidth, float PaperHeight)
{
    modLabel::LabelState& s = modLabel::State();
    const QString strPrinterName = s.currentPrinter;
    qint16 lngFormIndex = 0;
    QString strRetFormName;
    bool result = false;
    ErrorTrap trap(ctx.ui(), [&] {
        const QString nl = QStringLiteral("\r\n");
        return QStringLiteral("例外程序　　　　：modPrinterSet.UseFormSize") + nl +
               QStringLiteral("MyhWnd　　　　　：") + QString::number(MyhWnd) + nl +
               QStringLiteral("FormName　　　　：") + FormName + nl + QStringLiteral("PaperWidth　　　：") +
               QString::number(PaperWidth) + nl + QStringLiteral("PaperHeight 　　：") +
               QString::number(PaperHeight) + nl + QStringLiteral("lngRetValue 　　：") +
               QString::number(strPrinterName.isEmpty() ? 0 : 1) + nl + QStringLiteral("lngFormIndex　　：") +
               QString::number(lngFormIndex) + nl + QStringLiteral("strPrinterName　：") + strPrinterName +
               nl + QStringLiteral("strRetFormName　：") + strRetFormName + nl +
               QStringLiteral("lngPrinterHandle：0") + nl + QStringLiteral("lngPrinterDC　　：0");
    });
    // Finiteness is tested first because converting a NaN or an infinity to an integer is
    // undefined. A size such as 0.0004 rounds to 0 thousandths and is refused.
    const bool sizeOk = std::isfinite(PaperWidth) && std::isfinite(PaperHeight) &&
                        Thousandths(PaperWidth) > 0 && Thousandths(PaperHeight) > 0;
    if (!sizeOk) {
        return false;
    }
    const QString name = FormName.isEmpty() ? QStringLiteral("CSLB01") : FormName;
    const QSizeF exact(Thousandths(PaperWidth) / 1000.0, Thousandths(PaperHeight) / 1000.0);
    // ExactMatch keeps Qt from replacing the size with a standard page that is merely close to it.
    const QPageSize custom(exact, QPageSize::Millimeter, name, QPageSize::ExactMatch);
    if (strPrinterName.isEmpty()) {
        // The PDF file of a machine without printers takes any page.
        s.page = custom;
        return true;
    }
    if (!trap.run([&] {
            const PrinterPaper paper = modLabel::Printers().paper(strPrinterName);
            lngFormIndex = GetFormName(PaperWidth, PaperHeight, strRetFormName, paper, SearchBySize);
            if (lngFormIndex > 0) {
                // The form index counts from 1, the list from 0.
                s.page = paper.pageSizes.at(lngFormIndex - 1);
                result = true;
            } else if (paper.customSizes && withinLimits(paper, exact.width(), exact.height())) {
                strRetFormName = name;
                s.page = custom;
                result = true;
            }
        })) {
        return false;
    }
    return result;
}

} // namespace modPrinterSet
