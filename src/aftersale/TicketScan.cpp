/*
 * Handles Enter in a ticket-number field, telling a scanned code from a typed number. Text that
 * does not parse as a code goes straight to the callback; a code is first verified against the
 * database with the configured check secrets. Only a code that passes is replaced by its ticket
 * number before the callback runs.
 */
#include "aftersale/TicketScan.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "printing/TicketCode.h"

#include <QLineEdit>
#include <QWidget>

TicketScan::TicketScan(AppContext& ctx, QLineEdit* field, QWidget* window, std::function<void()> found)
    : QObject(field), mCtx(ctx), mField(field), mWindow(window), mFound(std::move(found))
{
    // Raises a shorter limit, such as the 8 that TicketSearch sets, to 17, or a scan would be cut
    // off; a longer limit stays.
    mField->setMaxLength(std::max(mField->maxLength(), kCodeLength));
    connect(mField, &QLineEdit::returnPressed, this, &TicketScan::returnPressed);
}

void TicketScan::returnPressed()
{
    const QString text = mField->text().trimmed();
    if (!ticketcode::Parse(text)) {
        // A typed ticket number is looked up as it stands.
        if (!text.isEmpty() && mFound) {
            mFound();
        }
        return;
    }
    const QString title = mWindow->windowTitle();
    auto refuse = [&](const QString& message) {
        mCtx.ui().message(message, title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, mWindow);
        mField->setFocus();
        mField->selectAll();
    };
    const QList<QByteArray> secrets = installconfig::ReadCheckSecrets(mCtx.programFolder);
    if (secrets.isEmpty()) {
        refuse(ticketcode::MissingSecretText());
        return;
    }
    ticketcode::Verification v;
    ErrorTrap trap(mCtx.ui(),
                   [&] { return QStringLiteral("例外程序：\tTicketScan.returnPressed\r\n條碼：") + text; });
    if (!trap.run([&] { v = ticketcode::Verify(mCtx.db(), secrets, text); })) {
        return;
    }
    if (v.verdict == ticketcode::Verdict::Unknown || v.verdict == ticketcode::Verdict::Forged) {
        refuse(ticketcode::RefusalText(v));
        return;
    }
    // The number must be in the field before the callback, because a search started there reads
    // its filter from the field.
    mField->setText(v.ticket);
    if (mFound) {
        mFound();
    }
}
