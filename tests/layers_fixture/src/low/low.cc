// The low layer's unit.
#include "low/low.h"
