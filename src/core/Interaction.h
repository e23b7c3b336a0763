#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QWidget;

// Answers of a message box, numbered as the platform's message box numbers them
// (the error report's choice uses 3, 4 and 5 of the same scale).
enum class MsgResult {
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct MessageRequest
{
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    // The button Enter chooses; unset means the first button.
    std::optional<MsgResult> defaultButton;
    QWidget* parent = nullptr;
};

// A long task's progress as the user sees it: a dialog with a cancel button, shown only once the
// task has taken longer than a second.
class Progress
{
  public:
    virtual ~Progress() = default;
    // How far the task is; false when the user asked to cancel.
    virtual bool update(qint64 done, qint64 total) = 0;
};

// Every modal exchange with the user goes through here: the running program shows real dialogs,
// tests install a scripted one that answers from a queue and fails on a prompt it did not expect.
class Interaction
{
  public:
    virtual ~Interaction() = default;

    virtual MsgResult message(const MessageRequest& request) = 0;

    // The error report: shows the report text, returns 5 (ignore), 4 (retry) or 3 (leave).
    virtual int errorReport(const QString& reportText) = 0;

    // Runs a prepared dialog of ours (list picker, date picker, ...) modally and returns its result code.
    // `kind` names the dialog for scripted answers ("frmModSelect", "frmCalendar", ...).
    virtual int execDialog(QDialog& dialog, const QString& kind) = 0;

    // Empty text when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;

    // The font dialog offering a range of point sizes; the font as chosen (its size may lie outside the
    // range, for the caller to refuse), nothing when cancelled.
    virtual std::optional<QFont> pickFont(QWidget* parent, const QFont& initial, int minPointSize,
                                          int maxPointSize) = 0;

    // The print-setup dialog starting on a printer; the chosen printer's name, nothing when cancelled.
    virtual std::optional<QString> printSetup(QWidget* parent, const QString& printerName) = 0;

    // Shows where a file was written, or why it could not be opened; not modal for tests' purposes.
    virtual bool openUrl(const QString& localFile) = 0;

    // The progress of a long task; without a screen (scripts) nothing is shown and nothing cancels.
    virtual std::unique_ptr<Progress> progress(const QString& title, const QString& text);

    // Convenience for the common boxes.
    MsgResult message(const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok,
                      std::optional<MsgResult> defaultButton = std::nullopt, QWidget* parent = nullptr)
    {
        return message(MessageRequest{text, title, icon, buttons, defaultButton, parent});
    }
};
