#pragma once
#include "form/view.h"
