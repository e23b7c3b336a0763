#pragma once

#include <QString>

// The engines' failures in words a clerk understands. The engine's number stays with the error;
// its own English text is kept only where no plain sentence says what happened.
namespace engineerrors {

// The clerk's sentence for an SQLite result code (extended or primary) and the engine's own message.
QString clerkText(int code, const QString& engineText);

// A write refused because a required column was left empty, or because a rule of the table was broken;
// the same words on either engine.
QString missingValueText(const QString& column);
QString brokenRuleText(const QString& rule);

// A write refused because the disk that holds the database is full, on either engine.
QString diskFullText();

} // namespace engineerrors
