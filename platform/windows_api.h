#pragma once
// <windows.h> as the Windows side of the platform layer and its tests include it:
// without the min/max macros and the rarely used parts of the API.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // _WIN32
