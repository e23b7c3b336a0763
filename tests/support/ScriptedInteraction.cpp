/*
 * Stands in for the user in tests: the expect functions queue answers, and the prompt functions
 * take them in order. A prompt is first recorded in mPrompts and then matched by take() against
 * the front of the queue, by its kind string alone. A mismatch fails the running test and gives a
 * fallback answer, and answers left over at destruction fail it too. Opening a file and showing
 * progress stand apart from the queue and use the public fields instead.
 */
#include "ScriptedInteraction.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

ScriptedInteraction::~ScriptedInteraction()
{
    // Catches the prompt that should have come but did not; without this a test would pass
    // although the program never asked.
    if (!mQueue.empty()) {
        ADD_FAILURE() << mQueue.size() << " expected prompt(s) never came, first: " << mQueue.front().kind.toStdString();
    }
}

ScriptedInteraction& ScriptedInteraction::expectMessage(MsgResult answer)
{
    Answer a;
    // The kind must be the very string message() hands to take(); the same holds for each pair of
    // functions below. Returning the object lets expectations be chained in the order of the
    // prompts.
    a.kind = QStringLiteral("message");
    a.message = answer;
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectErrorReport(int choice)
{
    Answer a;
    a.kind = QStringLiteral("errorReport");
    a.choice = choice;
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectDialog(const QString& kind, std::function<void(QDialog&)> handler)
{
    Answer a;
    // Must equal the kind the program passes to execDialog(), or the dialog counts as unexpected.
    a.kind = kind;
    a.handler = std::move(handler);
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectOpenFile(const QString& path)
{
    Answer a;
    a.kind = QStringLiteral("openFile");
    a.path = path;
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectSaveFile(const QString& path)
{
    Answer a;
    a.kind = QStringLiteral("saveFile");
    a.path = path;
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectDirectory(const QString& path)
{
    Answer a;
    a.kind = QStringLiteral("directory");
    a.path = path;
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectFont(std::optional<QFont> font)
{
    Answer a;
    a.kind = QStringLiteral("font");
    // An empty optional is a valid answer: pickFont() then returns no font, as it does for an
    // unexpected prompt, but without failing the test.
    a.font = std::move(font);
    mQueue.push_back(a);
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectPrintSetup(std::optional<QString> printer)
{
    Answer a;
    a.kind = QStringLiteral("printSetup");
    a.printer = std::move(printer);
    mQueue.push_back(a);
    return *this;
}

const ScriptedInteraction::Prompt& ScriptedInteraction::lastPrompt() const
{
    // Before any prompt a blank one is returned, static so that the reference stays valid. A
    // reference to a recorded prompt may dangle once another prompt is added.
    static const Prompt none;
    return mPrompts.empty() ? none : mPrompts.back();
}

QStringList ScriptedInteraction::messageTexts() const
{
    QStringList texts;
    for (const Prompt& p : mPrompts) {
        if (p.kind == QLatin1String("message")) {
            texts << p.text;
        }
    }
    return texts;
}

void ScriptedInteraction::clear()
{
    // Also drops unmet expectations, so the destructor no longer reports them. The progress
    // counter, its cancel number and its callback keep their values.
    mQueue.clear();
    mPrompts.clear();
    openedUrls.clear();
}

std::optional<ScriptedInteraction::Answer> ScriptedInteraction::take(const QString& kind, const QString& what)
{
    // On a mismatch the front answer stays queued. With "message" waiting, a "directory" prompt
    // fails the test, yet a later message still gets its answer.
    if (mQueue.empty() || mQueue.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << kind.toStdString() << ": " << what.toStdString()
                      << (mQueue.empty() ? std::string(" (nothing expected)")
                                         : " (expected " + mQueue.front().kind.toStdString() + ")");
        return std::nullopt;
    }
    Answer a = std::move(mQueue.front());
    mQueue.pop_front();
    return a;
}

MsgResult ScriptedInteraction::message(const MessageRequest& r)
{
    // Recorded before the answer is looked up, so an unexpected prompt appears in prompts() as
    // well.
    mPrompts.push_back(Prompt{QStringLiteral("message"), r.text, r.title, r.icon, r.buttons, r.defaultButton, r.parent});
    const auto a = take(QStringLiteral("message"), r.title + QStringLiteral(": ") + r.text);
    if (!a) {
        // The safe answer: no, cancel, or the only button.
        switch (r.buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgResult::No;
        case MsgButtons::OkCancel:
        case MsgButtons::RetryCancel:
            return MsgResult::Cancel;
        case MsgButtons::Ok:
            return MsgResult::Ok;
        }
    }
    return a->message;
}

int ScriptedInteraction::errorReport(const QString& reportText)
{
    mPrompts.push_back(Prompt{QStringLiteral("errorReport"), reportText, QStringLiteral("程式例外"), MsgIcon::None,
                              MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("errorReport"), reportText);
    // The fallback 3 is also the default of Answer::choice.
    return a ? a->choice : 3;
}

int ScriptedInteraction::execDialog(QDialog& dialog, const QString& kind)
{
    mPrompts.push_back(Prompt{kind, dialog.windowTitle(), dialog.windowTitle(), MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(kind, dialog.windowTitle());
    // Read before show(), which may make the dialog the active window.
    QWidget* previous = QApplication::activeWindow();
    // A handler that does not close the dialog leaves this result, and so does a missing
    // expectation. Without it a dialog used twice could return its earlier result.
    dialog.setResult(QDialog::Rejected);
    // Shown without an event loop of its own: the handler runs right here and the call returns
    // when it is done, so nothing waits for input.
    dialog.show();
    if (a && a->handler) {
        a->handler(dialog);
    }
    const int result = dialog.result();
    dialog.hide();
    // As after a real modal dialog, the window that asked is active again: the dialog's own
    // activation request must not land after it is gone.
    QCoreApplication::processEvents();
    if (previous) {
        QApplication::setActiveWindow(previous);
    }
    return result;
}

QString ScriptedInteraction::openFileName(QWidget*, const QString& caption, const QString&, const QString&)
{
    mPrompts.push_back(Prompt{QStringLiteral("openFile"), caption, caption, MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("openFile"), caption);
    // Without an expectation the path is a null string; the two functions below do the same.
    return a ? a->path : QString();
}

QString ScriptedInteraction::saveFileName(QWidget*, const QString& caption, const QString&, const QString&)
{
    mPrompts.push_back(Prompt{QStringLiteral("saveFile"), caption, caption, MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("saveFile"), caption);
    return a ? a->path : QString();
}

QString ScriptedInteraction::existingDirectory(QWidget*, const QString& caption, const QString&)
{
    mPrompts.push_back(Prompt{QStringLiteral("directory"), caption, caption, MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("directory"), caption);
    return a ? a->path : QString();
}

std::optional<QFont> ScriptedInteraction::pickFont(QWidget*, const QFont& initial, int minPointSize, int maxPointSize)
{
    mPrompts.push_back(Prompt{QStringLiteral("font"),
                              QStringLiteral("%1 %2 [%3-%4]").arg(initial.family()).arg(initial.pointSize()).arg(minPointSize).arg(maxPointSize),
                              QString(), MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("font"), initial.family());
    return a ? a->font : std::nullopt;
}

std::optional<QString> ScriptedInteraction::printSetup(QWidget*, const QString& printerName)
{
    mPrompts.push_back(Prompt{QStringLiteral("printSetup"), printerName, QString(), MsgIcon::None, MsgButtons::Ok, std::nullopt});
    const auto a = take(QStringLiteral("printSetup"), printerName);
    return a ? a->printer : std::nullopt;
}

bool ScriptedInteraction::openUrl(const QString& localFile)
{
    // Needs no expectation and adds no prompt; the call reports success whatever the path.
    openedUrls << localFile;
    return true;
}

namespace {

class ScriptedProgress final : public Progress
{
public:
    explicit ScriptedProgress(ScriptedInteraction& ui) : mUi(ui) {}
    bool update(qint64, qint64) override
    {
        // The count lives in the interaction, so it runs on when one operation opens several
        // progress displays.
        const int n = ++mUi.progressUpdates;
        // Called before the cancel check, so the callback can set cancelProgressAt and stop this
        // very update.
        if (mUi.onProgress) {
            mUi.onProgress(n);
        }
        // False asks the caller to stop. With cancelProgressAt 3, updates 1 and 2 return true, and
        // the third and later ones false; a negative number never cancels.
        return mUi.cancelProgressAt < 0 || n < mUi.cancelProgressAt;
    }

private:
    ScriptedInteraction& mUi;
};

} // namespace

std::unique_ptr<Progress> ScriptedInteraction::progress(const QString&, const QString&)
{
    // The object keeps a reference to this interaction and must not outlive it.
    return std::make_unique<ScriptedProgress>(*this);
}
