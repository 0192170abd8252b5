#pragma once
#include "convert/run.h"
#include "view_parts.h"
