#include "platform/clock.h"

#include <windows.h>

long long monotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }
