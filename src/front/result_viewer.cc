#include "front/result_viewer.h"

#include "platform/process.h"

void showResultInViewer(Console* console, const char* outputName)
{
    printText(console, kViewerAnnouncement);
    // Neither a missing editor nor its exit status changes how the run ends.
    runAndWait(kViewerProgram, outputName);
}
