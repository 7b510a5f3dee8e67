// One implementation per platform: clock_posix.cc, clock_win32.cc.
#pragma once

// Milliseconds of a clock that only moves forward, for showing progress.
long long monotonicMilliseconds();
