/*
 * A modal question for the reason of a reprint, with a list of usual answers and room for a typed
 * one. Ask() builds the dialog, runs it through the Interaction and returns the trimmed text, or
 * nothing unless it was accepted. The OK button goes through the overridden accept(), which keeps
 * the dialog open while the reason is blank.
 */
#include "aftersale/frmReprintReason.h"

#include "core/Interaction.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("補印原因");

} // namespace

frmReprintReason::frmReprintReason(Interaction& ui, const QString& ticket, QWidget* parent)
    : QDialog(parent), mUi(ui)
{
    setObjectName(QStringLiteral("frmReprintReason"));
    setWindowTitle(kTitle);
    auto* prompt = new QLabel(QStringLiteral("〔車票編號：") + ticket + QStringLiteral("〕補印原因："), this);
    cboReason = new QComboBox(this);
    cboReason->setObjectName(QStringLiteral("cboReason"));
    cboReason->setEditable(true);
    // A typed reason is used this once and is not added to the list.
    cboReason->setInsertPolicy(QComboBox::NoInsert);
    cboReason->addItems(
        {QStringLiteral("印表機卡紙"), QStringLiteral("車票列印不清"), QStringLiteral("車票污損")});
    // The clerk starts from an empty reason: none is taken without a choice.
    cboReason->setCurrentIndex(-1);
    // Clears the edit text too, so that accept() finds it blank until the clerk acts.
    cboReason->setCurrentText(QString());
    prompt->setBuddy(cboReason);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(cboReason);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmReprintReason::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    cboReason->setFocus();
}

// Spaces alone count as no reason, by the same trimming that Ask() applies to its result. The base
// accept(), which closes the dialog, is reached only past this check.
void frmReprintReason::accept()
{
    if (cboReason->currentText().trimmed().isEmpty()) {
        mUi.message(QStringLiteral("請選擇或輸入補印原因"), kTitle, MsgIcon::Warning, MsgButtons::Ok,
                    std::nullopt, this);
        cboReason->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> frmReprintReason::Ask(Interaction& ui, const QString& ticket, QWidget* parent)
{
    frmReprintReason dialog(ui, ticket, parent);
    if (ui.execDialog(dialog, QStringLiteral("frmReprintReason")) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.cboReason->currentText().trimmed();
}
