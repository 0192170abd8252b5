#include <cstddef>
#include "app/window.h"
