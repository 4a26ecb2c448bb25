#include "timing/Stopwatch.h"
