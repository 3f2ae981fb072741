// A low layer that reaches up to the one above it.
#include "high/high.h"
