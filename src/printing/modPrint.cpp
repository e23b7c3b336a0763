/*
 * Turns an offset inside a label into a page position in millimetres; the result depends on the
 * current cell, counted from 1, in modLabel's shared state.
 */
#include "printing/modPrint.h"

#include "printing/modLabel.h"

namespace modPrint {

float GetCurrentX(float SetX)
{
    const modLabel::LabelState& s = modLabel::State();
    return (s.sngLabelHD + s.sngLabelWidth) * float(s.intCurrentCol - 1) + (s.sngMarginLeft + SetX) +
           s.correctionX;
}

float GetCurrentY(float SetY)
{
    const modLabel::LabelState& s = modLabel::State();
    return (s.sngLabelVD + s.sngLabelHeight) * float(s.intCurrentRow - 1) + (s.sngMarginTop + SetY) +
           s.correctionY;
}

} // namespace modPrint
