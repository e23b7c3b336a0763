#pragma once

#include "core/Interaction.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The tests' interaction: every prompt is recorded and answered from a queue of expectations.
// A prompt that no expectation waits for fails the test and gets the safest answer, so nothing blocks.
class ScriptedInteraction : public Interaction
{
public:
    struct Prompt
    {
        QString kind; // "message", "errorReport", a dialog kind, "openFile", "saveFile", "directory", "font", "printSetup", "openUrl"
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        std::optional<MsgResult> defaultButton;
        // The window a message box is shown over; none: the active window.
        QWidget* parent = nullptr;
    };

    ~ScriptedInteraction() override;

    // Queue answers, in the order the prompts are expected.
    ScriptedInteraction& expectMessage(MsgResult answer = MsgResult::Ok);
    ScriptedInteraction& expectErrorReport(int choice);
    // The handler gets the shown dialog and drives it (select a row, click, press keys); its
    // return value is the dialog's result unless the handler closed the dialog itself.
    ScriptedInteraction& expectDialog(const QString& kind, std::function<void(QDialog&)> handler);
    ScriptedInteraction& expectOpenFile(const QString& path);
    ScriptedInteraction& expectSaveFile(const QString& path);
    ScriptedInteraction& expectDirectory(const QString& path);
    ScriptedInteraction& expectFont(std::optional<QFont> font);
    ScriptedInteraction& expectPrintSetup(std::optional<QString> printer);

    // Every prompt shown so far.
    const std::vector<Prompt>& prompts() const { return mPrompts; }
    const Prompt& lastPrompt() const;
    QStringList messageTexts() const;
    size_t pending() const { return mQueue.size(); }
    void clear();
    // Opened files are recorded, not handed to a program.
    QStringList openedUrls;
    // Progress updates shown so far; with cancelProgressAt set, the update of that number cancels.
    int progressUpdates = 0;
    int cancelProgressAt = -1;
    std::function<void(int)> onProgress;

    using Interaction::message;
    MsgResult message(const MessageRequest& request) override;
    int errorReport(const QString& reportText) override;
    int execDialog(QDialog& dialog, const QString& kind) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    std::optional<QFont> pickFont(QWidget* parent, const QFont& initial, int minPointSize, int maxPointSize) override;
    std::optional<QString> printSetup(QWidget* parent, const QString& printerName) override;
    bool openUrl(const QString& localFile) override;
    std::unique_ptr<Progress> progress(const QString& title, const QString& text) override;

private:
    struct Answer
    {
        QString kind;
        MsgResult message = MsgResult::Ok;
        int choice = 3;
        QString path;
        std::optional<QFont> font;
        std::optional<QString> printer;
        std::function<void(QDialog&)> handler;
    };

    // The next answer if it is of this kind; a failure of the test otherwise.
    std::optional<Answer> take(const QString& kind, const QString& what);

    std::deque<Answer> mQueue;
    std::vector<Prompt> mPrompts;
};
