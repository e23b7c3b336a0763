#pragma once

// Maps the Windows faces that stored formats and screens name onto the installed Linux faces.
void installFontSubstitutes();
