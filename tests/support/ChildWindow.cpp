/*
 * Opens an installation for a child process of a test: context first, then the shared hold, then
 * the database, giving up with a line on standard error if either of the last two fails.
 */
#include "ChildWindow.h"

#include "core/Clock.h"
#include "core/QrlError.h"
#include "data/InstallConfig.h"
#include "data/InstallationHold.h"

#include <QTextStream>

ChildWindow openChildWindow(const QString& folder)
{
    ChildWindow window;
    auto owned = std::make_unique<RecordingInteraction>();
    // The context owns the interaction, so ctx must be tested before ui is used.
    window.ui = owned.get();
    window.ctx = std::make_unique<AppContext>(std::make_unique<SystemClock>(), std::move(owned));
    window.ctx->programFolder = folder;
    window.ctx->sConnectionString = installconfig::ReadConnection(folder);
    // Held as the program holds it, so the admin tool sees this window.
    window.ctx->hold =
        InstallationHold::take(folder, InstallationHold::Mode::Shared, QStringLiteral("qrl"), nullptr);
    // Tested before the database is opened, so a folder held by an admin command is left
    // untouched.
    if (!window.ctx->hold) {
        QTextStream(stderr) << "the installation is held by an admin command\n";
        window.ctx.reset();
        return window;
    }
    try {
        window.ctx->dbMain = Database::open(window.ctx->sConnectionString);
    } catch (const QrlError& e) {
        QTextStream(stderr) << e.description() << "\n";
        window.ctx.reset();
    }
    return window;
}
