#pragma once

#include "core/Interaction.h"
#include "data/AppContext.h"

#include <QString>

#include <memory>

// A window of the program in a child process of a test. No one is at it to answer: it remembers the
// last message or error report, a question takes its default (OK when it has none).
class RecordingInteraction : public Interaction
{
public:
    using Interaction::message;
    MsgResult message(const MessageRequest& request) override
    {
        last = request.text;
        return request.defaultButton.value_or(MsgResult::Ok);
    }
    int errorReport(const QString& reportText) override
    {
        last = reportText;
        return 3;
    }
    int execDialog(QDialog&, const QString&) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> pickFont(QWidget*, const QFont&, int, int) override { return std::nullopt; }
    std::optional<QString> printSetup(QWidget*, const QString&) override { return std::nullopt; }
    bool openUrl(const QString&) override { return false; }

    QString last;
};

struct ChildWindow
{
    std::unique_ptr<AppContext> ctx;
    RecordingInteraction* ui = nullptr;
};

// Opens the installation in a folder as a window does: the folder's connection, the system clock and
// a recording interaction. The context is null after the reason was written to standard error.
ChildWindow openChildWindow(const QString& folder);
