#pragma once

#include <QString>

// The file engine's failures in words a clerk understands. The engine's number stays with the error;
// its own English text is kept only where no plain sentence says what happened.
namespace engineerrors {

// The clerk's sentence for an SQLite result code (extended or primary) and the engine's own message.
QString clerkText(int code, const QString& engineText);

} // namespace engineerrors
