/*
 * Starts the sales program: it reads the command line, prepares the toolkit, finds the
 * installation folder, runs the start-up steps and then hands control to the event loop. The order
 * matters, since help and version must work without a display, and logging is installed before the
 * application object so that it catches the toolkit's messages. One AppContext made here is shared
 * by start-up and the main window. Each stage that fails returns from main before the next begins.
 */
#include "app/ChildWindows.h"
#include "app/GuiInteraction.h"
#include "app/QrlApplication.h"
#include "app/frmMain.h"
#include "app/modMain.h"
#include "core/Fonts.h"
#include "core/LocalZone.h"
#include "core/Log.h"
#include "core/StandardTexts.h"
#include "core/Version.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "ui/EnterKey.h"

#include <QCommandLineParser>
#include <QFont>
#include <QIcon>

#include <csignal>
#include <cstdio>

namespace {

// Converts to the local 8-bit encoding, the one a terminal expects, before writing.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

// The exit status tells the cases apart: 0 after help or version, 2 for a bad command line, 1 when
// no installation folder is found or start-up fails, and otherwise whatever the event loop
// returns.
int main(int argc, char** argv)
{
    pinLocalTimeZone();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "The ticket office's sales program.\n"
            "The installation folder (where qrl.conf is) is --folder, else QRL_FOLDER, else the program's\n"
            "own folder when it holds qrl.conf, else %1 when it holds qrl.conf.\n"
            "`qrl-admin init-db FOLDER` makes one.")
            .arg(installconfig::SystemFolder()));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's version."));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("The installation folder."), QStringLiteral("DIR"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(folderOption);
    {
        // Help and the version are answered before the toolkit looks for a display.
        QStringList words;
        for (int i = 0; i < argc; ++i) {
            words << QString::fromLocal8Bit(argv[i]);
        }
        // The result is ignored on purpose: toolkit options such as -platform are still in the
        // list and unknown to this parser. The second parse, after the toolkit has removed them,
        // is the one that judges errors.
        parser.parse(words);
        if (parser.isSet(help)) {
            // No application object yet to name the program.
            print(stdout,
                  parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("qrl")));
            return 0;
        }
        if (parser.isSet(version)) {
            print(stdout, QStringLiteral("qrl " QRL_VERSION_STRING "\n"));
            return 0;
        }
    }

    // A write past the file-size limit the process runs under fails as a full disk, told as one, rather
    // than ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Everything from here on, the toolkit's own messages too, goes to the log.
    qrllog::Install(QStringLiteral("qrl"));
    QrlApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationName(QStringLiteral("QRL"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QRL_VERSION_STRING));
    // The toolkit has taken its own options (-platform, -style …); what is left must be ours.
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
        print(stderr,
              (parser.errorText().isEmpty()
                   ? QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().value(0))
                   : parser.errorText()) +
                  QLatin1Char('\n') + parser.helpText());
        return 2;
    }
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/qrl-48.png"));
    icon.addFile(QStringLiteral(":/icons/qrl-256.png"));
    QApplication::setWindowIcon(icon);
    installFontSubstitutes();
    installChineseStandardTexts();
    installEnterPressesFocusedButton();
    QFont screen(QStringLiteral("Noto Sans CJK TC"));
    screen.setPointSize(10);
    QApplication::setFont(screen);

    // Declared after app, so it is destroyed before the application object. It takes ownership of
    // the clock and of the object that shows messages.
    AppContext ctx(std::make_unique<SystemClock>(), std::make_unique<GuiInteraction>());
    app.setInteraction(&ctx.ui());

    const installconfig::FolderSearch where =
        installconfig::FindInstallFolder(parser.value(folderOption), qEnvironmentVariable("QRL_FOLDER"),
                                         QCoreApplication::applicationDirPath());
    // The refusal goes out three ways: to the terminal with plain line feeds, to the log as one
    // line, and to a message box with the text unchanged.
    if (where.folder.isEmpty()) {
        const QString text = installconfig::NoInstallFolderText(where);
        print(stderr,
              QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n'));
        qCCritical(lcStart).noquote() << "start refused:" << qrllog::OneLine(text);
        ctx.ui().message(text, QStringLiteral("系統初始化"), MsgIcon::Critical);
        return 1;
    }
    qCInfo(lcStart).noquote()
        << QStringLiteral("qrl %1 starts on %2").arg(QStringLiteral(QRL_VERSION_STRING), where.folder);
    if (!modMain::StartUp(ctx, where.folder)) {
        return 1;
    }

    // The window keeps a reference to ctx, so it must be declared after it: locals are destroyed
    // in reverse order and the window goes first.
    frmMain main(ctx);
    // Menu items stay disabled until their window is registered, so this comes before the frame is
    // shown.
    registerChildWindows(main);
    main.show();
    const int status = app.exec();
    qCInfo(lcStart) << "qrl ended with status" << status;
    return status;
}
