#include <windows.h>

#include <string>
#include <vector>

#include "front/driver.h"

namespace {

std::string narrow(const wchar_t* text, UINT codePage)
{
    int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(codePage, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

// The names as the ANSI code page spells them are what the user is shown, exactly as a
// byte-argument program would receive them; the files open by their real, wide names.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> names, paths;
    for (int i = 0; i < argc; ++i) {
        names.push_back(narrow(argv[i], CP_ACP));
        paths.push_back(narrow(argv[i], CP_UTF8));
    }
    std::vector<char*> nameList, pathList;
    for (int i = 0; i < argc; ++i) {
        nameList.push_back(names[static_cast<std::size_t>(i)].data());
        pathList.push_back(paths[static_cast<std::size_t>(i)].data());
    }
    // Explorer opens a console for the dropped files that only this program is attached
    // to; a command prompt shares its own.
    DWORD processes[2];
    int consoleProcesses = static_cast<int>(GetConsoleProcessList(processes, 2));
    return runProgram(argc, nameList.data(), pathList.data(), consoleProcesses);
}
