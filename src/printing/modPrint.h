#pragma once

// Page positions of an item in the current cell of the loaded format, in millimetres.
namespace modPrint {

float GetCurrentX(float SetX);
float GetCurrentY(float SetY);

} // namespace modPrint
