/*
 * Reads or changes the shift in millimetres that this workstation applies to one printer's output.
 * The stored pair is loaded first, an option given replaces its own axis, and the resulting pair
 * is saved and reported. With neither option given nothing is written, so the command then only
 * shows the present values.
 */
#include "AdminCommand.h"

#include "core/Settings.h"

#include <QLocale>

#include <optional>

namespace {

// A length in millimetres as typed: a point decimal, a sign allowed; within a few centimetres, since a
// printer that is off by more is set up wrong rather than to be corrected.
std::optional<double> readMillimetres(const QString& text)
{
    bool ok = false;
    const double mm = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || mm < -50 || mm > 50) {
        return std::nullopt;
    }
    return mm;
}

int printerCorrection(const AdminArgs& args)
{
    const QString printer = args.positional.value(0);
    Settings::PrinterCorrection correction = Settings::printerCorrection(printer);
    const bool setting = args.isSet(QStringLiteral("x")) || args.isSet(QStringLiteral("y"));
    for (const char* axis : {"x", "y"}) {
        const QString option = QString::fromLatin1(axis);
        // An axis left out keeps its stored value: with 1.5 and 2 stored, --x 0 gives 0 and 2.
        if (!args.isSet(option)) {
            continue;
        }
        const std::optional<double> mm = readMillimetres(args.value(option));
        // Leaving here comes before the save, so a good --x with a bad --y stores neither.
        if (!mm) {
            return admin::fail(QStringLiteral("printer-correction: --%1 %2 is not a length from -50 to 50 mm")
                                   .arg(option, args.value(option)));
        }
        (option == QLatin1String("x") ? correction.x : correction.y) = *mm;
    }
    if (setting && !Settings::savePrinterCorrection(printer, correction)) {
        return admin::fail(QStringLiteral("printer-correction: the settings store cannot be written"));
    }
    admin::out(
        QStringLiteral("%1: every item moves %2 mm right and %3 mm down on this workstation")
            .arg(admin::visible(printer), QString::number(correction.x), QString::number(correction.y)));
    return 0;
}

const AdminCommand printerCorrectionCommand("printer-correction", {{"PRINTER"}}, {{"x", "MM"}, {"y", "MM"}},
                                            printerCorrection);

} // namespace
