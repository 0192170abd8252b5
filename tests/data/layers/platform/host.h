#include <cstddef>
#include "app/window.h"
#include "platform/win/host_win.h"
