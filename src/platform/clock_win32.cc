/*
 * Takes the milliseconds since system start from GetTickCount64, made signed.
 */
#include "platform/clock.h"

#include "platform/win32_calls.h"

long long monotonicMilliseconds() { return static_cast<long long>(win32::GetTickCount64()); }
