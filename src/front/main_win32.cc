#include <windows.h>

#include <string>
#include <vector>

#include "front/driver.h"
#include "platform/new_file.h"
#include "platform/win32_calls.h"

namespace {

// The text in the code page; false, with nothing made, where the conversion failed.
bool narrow(const wchar_t* text, UINT codePage, std::string* bytes)
{
    int size = win32::WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    bytes->assign(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    return size > 0 && win32::WideCharToMultiByte(codePage, 0, text, -1, bytes->data(), size,
                                                  nullptr, nullptr) == size;
}

}  // namespace

// The names as the ANSI code page spells them are what the user is shown, exactly as a
// byte-argument program would receive them; the files open by their real, wide names.
int wmain(int argc, wchar_t** argv)
{
    endRunOnInterrupt(kExitFailure);
    // Position 0, the program itself, is never an input: its path alone is kept, whose name
    // may choose the CSV join.
    std::vector<std::string> names(static_cast<std::size_t>(argc), std::string(1, '\0')), paths(names);
    std::vector<SystemError> unconverted(names.size());
    if (argc > 0 && !narrow(argv[0], CP_UTF8, &paths[0])) paths[0].assign(1, '\0');
    for (std::size_t i = 1; i < names.size(); ++i) {
        // A name that cannot be converted is a file that cannot be opened: an empty path
        // opens none, and the run ends with that message and the conversion's reason.
        if (!narrow(argv[i], CP_ACP, &names[i]) || !narrow(argv[i], CP_UTF8, &paths[i])) {
            unconverted[i].code = GetLastError();
            paths[i].assign(1, '\0');
        }
    }
    std::vector<char*> nameList, pathList;
    for (int i = 0; i < argc; ++i) {
        nameList.push_back(names[static_cast<std::size_t>(i)].data());
        pathList.push_back(paths[static_cast<std::size_t>(i)].data());
    }
    // Explorer opens a console for the dropped files that only this program is attached
    // to; a command prompt shares its own.
    DWORD processes[2];
    int consoleProcesses = static_cast<int>(win32::GetConsoleProcessList(processes, 2));
    return runProgram(argc, nameList.data(), pathList.data(), unconverted.data(), consoleProcesses);
}
