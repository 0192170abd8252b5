#pragma once
// The form's font: the designed face at the designed pixel height, scaled to the
// monitor's DPI.
//
// Where the designed face is not installed, the system substitutes another; under
// Wine "Tahoma" becomes IPA Gothic, which at 11 pixels draws no underscore at all
// ("log_000.txt" reads "log 000.txt"). A face that loses the underscore or the
// backslash at the designed height is therefore replaced by the first of a few
// Japanese UI faces that draws both; the height stays as designed.

#include "platform/windows_api.h"

namespace win32 {

// The caller owns the font (DeleteObject). `heightPixels` is negative, as in LOGFONT
// (the character height without internal leading), at 96 DPI.
HFONT CreateFormFont(const wchar_t* face, int heightPixels, int dpi);

// Whether `font` draws a visible underscore and backslash.
bool DrawsUnderscoreAndBackslash(HFONT font);

}  // namespace win32
