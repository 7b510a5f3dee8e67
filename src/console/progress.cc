/*
 * Rewrites one terminal line from the clock and the byte count the caller passes in. The Progress
 * value carries the start, the time of the last line and whether one is visible from startProgress
 * through the updates to endProgress.
 */
#include "console/progress.h"

#include <cstdio>

#include "platform/clock.h"

namespace {

// Enough blanks to cover the longest line shown.
constexpr char kProgressBlank[] = "\r                                                  \r";

}  // namespace

Progress startProgress(const Console* console, long long total)
{
    Progress progress{console->output.terminal, false, total, 0, 0};
    progress.started = progress.shown = monotonicMilliseconds();
    return progress;
}

void updateProgress(Console* console, Progress* progress, long long done)
{
    if (!progress->enabled) return;
    long long now = monotonicMilliseconds();
    // shown starts equal to started, so the first line waits the full second. With calls at 900,
    // 1050, 1200 and 1300 ms, lines appear at 1050 and 1300.
    if (now - progress->started < 1000 || now - progress->shown < 200) return;
    progress->shown = now;
    // At least 1 after the test above, so the speed is never divided by zero.
    double running = static_cast<double>(now - progress->started) / 1000;
    double megabytes = static_cast<double>(done) / 1e6;
    char line[80];
    int length;
    if (progress->total > 0)  // a file that grows meanwhile stops at 100 %
        length = std::snprintf(line, sizeof line, "\r%3d%%  %9.1f MB  %8.1f MB/s",
                               static_cast<int>(done < progress->total
                                                    ? 100 * done / progress->total
                                                    : 100),
                               megabytes, megabytes / running);
    else
        length = std::snprintf(line, sizeof line, "\r%9.1f MB  %8.1f MB/s", megabytes,
                               megabytes / running);
    printBytes(console, line, static_cast<std::size_t>(length));
    progress->visible = true;
}

void endProgress(Console* console, Progress* progress)
{
    // The size leaves out the closing NUL, which is no part of the line.
    if (progress->visible) printBytes(console, kProgressBlank, sizeof kProgressBlank - 1);
    progress->visible = false;
}

