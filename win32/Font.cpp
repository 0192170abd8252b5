/*
 * Chooses a font by trial: CreateFormFont makes each candidate at the scaled height, and
 * DrawsUnderscoreAndBackslash selects it into an off-screen bitmap where DrawsInk looks for any
 * pixel that isn't white. The first candidate to pass wins and the losing handles are deleted. If
 * none passes, the designed face is returned.
 */
#include "Font.h"

#include <cstdint>

#include "Dpi.h"

namespace win32 {

namespace {

// Tried in this order when the designed face loses a character.
constexpr const wchar_t* kFallbackFaces[] = {L"Meiryo UI", L"Yu Gothic UI", L"MS UI Gothic", L"IPAPGothic",
                                             L"IPAGothic"};

HFONT MakeFont(const wchar_t* face, int height) {
  LOGFONTW design{};
  design.lfHeight = height;
  design.lfWeight = FW_NORMAL;
  design.lfCharSet = DEFAULT_CHARSET;
  design.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(design.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&design);
}

// Draws `text` black on white and tells whether any pixel turned dark.
bool DrawsInk(HDC dc, const uint32_t* bits, int width, int height, const wchar_t* text) {
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT box = all;
  DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // GDI may batch drawing calls, so the batch is flushed before the pixels are read straight from
  // memory; otherwise the scan could miss the text.
  GdiFlush();
  // Rows of 32-bit pixels have no padding, so one index covers the bitmap. The mask drops the top
  // byte, which holds no colour.
  for (int i = 0; i < width * height; ++i)
    if ((bits[i] & 0xFFFFFF) != 0xFFFFFF) return true;
  return false;
}

}  // namespace

bool DrawsUnderscoreAndBackslash(HFONT font) {
  constexpr int kSide = 64;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kSide;
  info.bmiHeader.biHeight = -kSide;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  bool draws = false;
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    draws = DrawsInk(dc, bits, kSide, kSide, L"_") && DrawsInk(dc, bits, kSide, kSide, L"\\");
    // The old objects go back first, because GDI does not delete a bitmap still selected into a
    // device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  return draws;
}

HFONT CreateFormFont(const wchar_t* face, int heightPixels, int dpi) {
  // Scaling keeps the sign: -11 at 192 DPI becomes -22, still a character height.
  const int height = Scale(heightPixels, dpi);
  HFONT font = MakeFont(face, height);
  if (DrawsUnderscoreAndBackslash(font)) return font;
  for (const wchar_t* fallback : kFallbackFaces) {
    HFONT candidate = MakeFont(fallback, height);
    if (DrawsUnderscoreAndBackslash(candidate)) {
      DeleteObject(font);
      return candidate;
    }
    DeleteObject(candidate);
  }
  return font;
}

}  // namespace win32
