#include <csignal>

#include "front/driver.h"
#include "platform/new_file.h"

int main(int argc, char** argv)
{
    // A write past the file size limit or into a pipe nobody reads then fails with its
    // error, so the run says what went wrong and ends -1 instead of being killed silently.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    endRunOnInterrupt(kExitFailure);
    return runProgram(argc, argv, argv, nullptr, 0);  // a terminal stays open after the program
}
