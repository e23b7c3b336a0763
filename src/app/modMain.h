#pragma once

#include "core/ErrorReport.h"

#include <QString>

class AppContext;
class QrlError;

namespace modMain {

// Fixes the database path and connection, opens dbMain and reads the three settings with their
// warnings. Throws QrlError when the database cannot be opened; the caller ends the program.
void SystemInitial(AppContext& ctx, const QString& programFolder);

// SystemInitial for the program's start: a database that cannot be opened is told in one message
// (never with the password) and the answer is false, so that the program ends before any window shows.
bool StartUp(AppContext& ctx, const QString& programFolder);

// The one layout of every refusal at start-up: what is wrong, the file, the latest backup and the
// command that restores it (the last two where a backup puts it right). Never the password.
QString StartUpRefusal(const AppContext& ctx, const QrlError& e);

// Once the check of the whole file begun at start-up has ended: the start-up refusal's text when it
// found damage, empty when the file is whole or no check was begun. Waits for the check to end.
QString StartUpCheckRefusal(AppContext& ctx);

// "翠嶺森林火車臨時售票作業 - 版本編號：" + the version + " - 資料庫位置：…"
QString MainCaption(const QString& databaseName);
QString VersionText();

} // namespace modMain
