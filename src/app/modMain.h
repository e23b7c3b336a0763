#pragma once

#include "core/ErrorReport.h"

#include <QString>

class AppContext;

namespace modMain {

// Fixes the database path and connection, opens dbMain and reads the three settings with their
// warnings. Throws QrlError when the database cannot be opened; the caller ends the program.
void SystemInitial(AppContext& ctx, const QString& programFolder);

// SystemInitial for the program's start: a database that cannot be opened is told in one message
// (never with the password) and the answer is false, so that the program ends before any window shows.
bool StartUp(AppContext& ctx, const QString& programFolder);

// "翠嶺森林火車臨時售票作業 - 版本編號：" + the version + " - 資料庫位置：…"
QString MainCaption(const QString& databaseName);
QString VersionText();

} // namespace modMain
