/*
 * Two commands around the check code on printed tickets: one judges a code against the
 * installation's secrets and its sales, the other writes a new secret. Checking hands the whole
 * list of secrets to ticketcode::Verify, so that codes signed before a replacement can still be
 * checked unless the old secrets were dropped. The verdict is told both as a line and as the exit
 * status, which a script can test. Writing a secret opens no database.
 */
#include "AdminCommand.h"

#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/InstallConfig.h"
#include "printing/TicketCode.h"

#include <QDir>

namespace {

int verify(const AdminArgs& args)
{
    const QString folder = args.path(0);
    const QString code = args.positional.at(1);
    // Read before the folder is opened: without a secret no code can be judged, so neither the
    // hold nor the password is needed.
    const QList<QByteArray> secrets = installconfig::ReadCheckSecrets(folder);
    if (secrets.isEmpty()) {
        return admin::fail(QStringLiteral(
            "verify: this installation has no ticket code secret (qrl-admin code-secret adds one)"));
    }
    auto ctx = admin::openFolder(QStringLiteral("verify"), folder, admin::password(args, folder));
    if (!ctx) {
        return 1;
    }
    try {
        const ticketcode::Verification v = ticketcode::Verify(*ctx->dbMain, secrets, code);
        switch (v.verdict) {
        case ticketcode::Verdict::Live:
            admin::out(QStringLiteral("%1: live").arg(v.ticket));
            return 0;
        case ticketcode::Verdict::Refunded:
            admin::out(QStringLiteral("%1: refunded").arg(v.ticket));
            return 3;
        // A wrong check code and a number never sold both give 4 and the word unknown; only the
        // text in brackets tells them apart.
        case ticketcode::Verdict::Forged:
            admin::out(QStringLiteral("%1: unknown (the check code is not this ticket's)").arg(v.ticket));
            return 4;
        case ticketcode::Verdict::Unknown:
            admin::out(QStringLiteral("%1: unknown (no sale has this number)").arg(v.ticket));
            return 4;
        // Text that is no ticket code leaves the switch for the failure below and gives 1, not 4.
        case ticketcode::Verdict::NotACode:
            break;
        }
        return admin::fail(QStringLiteral("verify: not a ticket code: %1").arg(code));
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("verify: %1").arg(e.description()));
    }
}

int codeSecret(const AdminArgs& args)
{
    const bool replace = args.isSet(QStringLiteral("replace"));
    const bool dropOld = args.isSet(QStringLiteral("drop-old"));
    if (dropOld && !replace) {
        return admin::fail(QStringLiteral("code-secret: --drop-old goes with --replace"));
    }
    const QString folder = args.path(0);
    if (!QDir(folder).exists(QStringLiteral("qrl.conf"))) {
        return admin::fail(QStringLiteral("code-secret: %1 has no qrl.conf").arg(folder));
    }
    // Taken before the write, since afterwards there is a secret in either case; the closing
    // message depends on whether there was one before.
    const bool had = !installconfig::ReadCodeSecret(folder).isEmpty();
    if (had && !replace) {
        // Every window of an office checks the codes of the others: one secret, copied with qrl.conf.
        return admin::fail(
            QStringLiteral("code-secret: %1 already has a secret; --replace signs new codes with a "
                           "new one (the printed codes still check), --replace --drop-old also "
                           "makes the printed codes unknown")
                .arg(folder));
    }
    try {
        // With --replace on a folder that has no secret yet this simply writes the first one, and
        // the message then says nothing of earlier codes.
        installconfig::WriteNewCodeSecret(folder, dropOld ? installconfig::EarlierCodes::Refuse
                                                          : installconfig::EarlierCodes::Check);
    } catch (const QrlError& e) {
        return admin::fail(QStringLiteral("code-secret: %1").arg(e.description()));
    }
    admin::out(QStringLiteral("code-secret: a new secret is in %1%2")
                   .arg(installconfig::ConfigPath(folder),
                        !had      ? QString()
                        : dropOld ? QStringLiteral("; the codes printed before are unknown from now on")
                                  : QStringLiteral("; the codes printed before still check")));
    return 0;
}

const AdminCommand verifyCommand("verify", {{"FOLDER", AdminArgKind::Folder}, {"CODE"}},
                                 {admin::kPasswordFile}, verify);
const AdminCommand codeSecretCommand("code-secret", {{"FOLDER", AdminArgKind::Folder}},
                                     {{"replace"}, {"drop-old"}}, codeSecret);

} // namespace
