#pragma once
#include "history/grid.h"
#include <sys/stat.h>
