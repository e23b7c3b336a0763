#include "BenchRun.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"

#include <QGuiApplication>

// The one main of every benchmark program: a Gui application (fonts for drawing tickets), never a display.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    installFontSubstitutes();
    return runBenchmarks(argc, argv);
}
