#include "FaultyFiles.h"
#include "core/Fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test executable runs with a real (offscreen) application object, so widgets and fonts work.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    installFontSubstitutes();
    // Before any database opens, so a test can make its files fail.
    faultyfiles::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
