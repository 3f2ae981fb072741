// The high layer's unit.
#include "high/high.h"
