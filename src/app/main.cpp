#include "app/ChildWindows.h"
#include "app/GuiInteraction.h"
#include "app/QrlApplication.h"
#include "app/frmMain.h"
#include "app/modMain.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"
#include "core/StandardTexts.h"
#include "data/AppContext.h"
#include "ui/EnterKey.h"

#include <QFont>

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    QrlApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    installFontSubstitutes();
    installChineseStandardTexts();
    installEnterPressesFocusedButton();
    QFont screen(QStringLiteral("Noto Sans CJK TC"));
    screen.setPointSize(10);
    QApplication::setFont(screen);

    AppContext ctx(std::make_unique<SystemClock>(), std::make_unique<GuiInteraction>());
    app.setInteraction(&ctx.ui());

    // The installation folder: the program's own, unless QRL_FOLDER points at another one.
    QString folder = qEnvironmentVariable("QRL_FOLDER");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    if (!modMain::StartUp(ctx, folder)) {
        return 1;
    }

    frmMain main(ctx);
    registerChildWindows(main);
    main.show();
    return app.exec();
}
