#include "FaultyFiles.h"
#include "TestEnv.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"
#include "core/StandardTexts.h"
#include "ui/EnterKey.h"

#include <QApplication>

#include <cstdio>

#include <gtest/gtest.h>

// Every test executable runs with a real (offscreen) application object, so widgets and fonts work.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    installFontSubstitutes();
    // The windows are tested as the clerk sees them: standard buttons and the calendar in Chinese.
    installChineseStandardTexts();
    // Enter presses the focused button in every window, as in the program.
    installEnterPressesFocusedButton();
    // Before any database opens, so a test can make its files fail.
    faultyfiles::install();
    ::testing::InitGoogleTest(&argc, argv);
    // The run on the server needs the test cluster; only CI insists on it.
    if (TestEnv::onServer() && !TestEnv::serverReachable()) {
        return qEnvironmentVariable("CI") == QLatin1String("true") ? 1 : 77;
    }
    const int status = RUN_ALL_TESTS();
    if (status == 0 && !missingForSkippedTests().isEmpty()) {
        std::printf("tests were skipped for want of: %s\n",
                    qPrintable(missingForSkippedTests().join(QStringLiteral("; "))));
        return 77;
    }
    return status;
}
