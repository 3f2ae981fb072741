// A high layer, which may use the one below it.
#include "low/low.h"
