// The real window: TForm1 on the offscreen platform, driven through its own handlers.

#include "bench/window_driver.h"

#if __has_include("Unit1.h")
#error "wire TForm1 here"
#endif
