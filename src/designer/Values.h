#pragma once

#include <QString>

// How the designer reads the numbers typed into its fields and grid cells, and how it writes the
// single-precision lengths of a format back as text.
namespace designer {

// The number the leading numeric part of a text reads as; 0 when there is none ("", "-", "abc").
double Val(const QString& text);

// Rounds halves to the even neighbour (2.5 → 2, 3.5 → 4) into a 16-bit whole number;
// throws QrlError (overflow) for a value outside that range, naming the field `name` when given.
qint16 RoundInteger(double value, const QString& name = {});

// The shortest decimal text that reads back as the same single-precision number, with a point and
// no exponent or grouping: 12.5, 3, 120, 0.1.
QString SingleText(float value);

// The same shortest decimal as a double, so that 12.3 is stored as 12.3 and not as 12.300000190734863.
double SingleValue(float value);

// The shortest decimal text of a double, with a point and no exponent or grouping.
QString DoubleText(double value);

} // namespace designer
