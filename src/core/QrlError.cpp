/*
 * Builds the what() text from the members, since the parameters are already moved from.
 */
#include "core/QrlError.h"

QrlError::QrlError(qint32 number, QString description, QString source, Kind kind)
    : mNumber(number), mDescription(std::move(description)), mSource(std::move(source)), mKind(kind),
      mWhat(QStringLiteral("%1 %2 (%3)").arg(mNumber).arg(mDescription, mSource).toUtf8())
{
}
