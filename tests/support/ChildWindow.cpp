#include "ChildWindow.h"

#include "core/Clock.h"
#include "core/QrlError.h"
#include "data/InstallConfig.h"

#include <QTextStream>

ChildWindow openChildWindow(const QString& folder)
{
    ChildWindow window;
    auto owned = std::make_unique<RecordingInteraction>();
    window.ui = owned.get();
    window.ctx = std::make_unique<AppContext>(std::make_unique<SystemClock>(), std::move(owned));
    window.ctx->programFolder = folder;
    window.ctx->sConnectionString = installconfig::ReadConnection(folder);
    try {
        window.ctx->dbMain = Database::open(window.ctx->sConnectionString);
    } catch (const QrlError& e) {
        QTextStream(stderr) << e.description() << "\n";
        window.ctx.reset();
    }
    return window;
}
