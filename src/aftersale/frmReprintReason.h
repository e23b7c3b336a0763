#pragma once

#include <QDialog>

#include <optional>

class Interaction;
class QComboBox;
class QDialogButtonBox;

// Asks why a ticket is printed again before it is: the clerk picks one of the usual reasons or types one.
// A reprint has no answer without a reason, so OK on an empty reason is refused and the dialog stays.
class frmReprintReason : public QDialog
{
    Q_OBJECT

  public:
    frmReprintReason(Interaction& ui, const QString& ticket, QWidget* parent = nullptr);

    // The reason given, nothing when the clerk cancelled.
    static std::optional<QString> Ask(Interaction& ui, const QString& ticket, QWidget* parent);

    QComboBox* cboReason = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void accept() override;

  private:
    Interaction& mUi;
};
