#include "app/ChildWindows.h"
#include "app/GuiInteraction.h"
#include "app/QrlApplication.h"
#include "app/frmMain.h"
#include "app/modMain.h"
#include "core/Fonts.h"
#include "core/QrlError.h"
#include "data/AppContext.h"

#include <QFont>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv)
{
    QrlApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    installFontSubstitutes();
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
    try {
        modMain::SystemInitial(ctx, folder);
    } catch (const QrlError& e) {
        const QString text = QStringLiteral("無法開啟資料庫，程式即將結束。\r\n\r\n%1\r\n（錯誤編號 %2）").arg(e.description()).arg(e.number());
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        ctx.ui().message(text, QStringLiteral("系統初始化"), MsgIcon::Critical);
        return 1;
    }

    frmMain main(ctx);
    registerChildWindows(main);
    main.show();
    return app.exec();
}
