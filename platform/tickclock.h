#pragma once

// The tick clock lives in core/ (it reads only CLOCK_MONOTONIC, so the widget
// kit can use it); this name stays until every includer says "core/tickclock.h".
#include "core/tickclock.h"
