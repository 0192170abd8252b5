// The real window: TForm1 on the offscreen platform, driven through its own handlers.

#include "bench/window_driver.h"
