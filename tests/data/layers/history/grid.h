#pragma once
#include "text/words.h"
#include "../convert/run.h"
#include "platform/testing.h"
