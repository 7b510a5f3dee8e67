#include "viewer/result_viewer.h"

#include "platform/process.h"

namespace {

// \nメモ帳を閉じると自動的に\nこのプログラムも終了します。\n
constexpr char kAnnouncement[] =
    "\n\x83\x81\x83\x82\x92\xA0\x82\xF0\x95\xC2\x82\xB6\x82\xE9\x82\xC6\x8E\xA9\x93\xAE\x93I"
    "\x82\xC9\n\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xE0\x8FI\x97\xB9\x82\xB5"
    "\x82\xDC\x82\xB7\x81" "B\n";

}  // namespace

void showResultInViewer(Console* console, const char* outputName)
{
    printText(console, kAnnouncement);
    // Neither a missing editor nor its exit status changes how the run ends.
    runAndWait(kViewerProgram, outputName);
}
