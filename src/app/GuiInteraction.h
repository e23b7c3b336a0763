/*
 * Puts the program's messages and questions to the user through Qt's dialogs, so that callers need
 * only know Interaction.
 */
#pragma once

#include "core/Interaction.h"

// The interaction of the running program: real message boxes and dialogs.
class GuiInteraction : public Interaction
{
public:
    using Interaction::message;
    MsgResult message(const MessageRequest& request) override;
    int errorReport(const QString& reportText) override;
    int execDialog(QDialog& dialog, const QString& kind) override;
    // A cancelled dialog gives an empty string, here and in the next two.
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    std::optional<QFont> pickFont(QWidget* parent, const QFont& initial, int minPointSize, int maxPointSize) override;
    std::optional<QString> printSetup(QWidget* parent, const QString& printerName) override;
    bool openUrl(const QString& localFile) override;
    // The caller owns the result and must keep calling update, which shows the dialog, moves its
    // bar and returns false once cancelled.
    std::unique_ptr<Progress> progress(const QString& title, const QString& text) override;
};
