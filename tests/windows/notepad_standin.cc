// Test helper, copied over the system folder's notepad.exe (or planted elsewhere): records
// in its working folder the arguments it got and the file it was asked to show, lingers a
// moment, then ends with a non-zero status.
#include <windows.h>

#include <string>

namespace {

void save(const wchar_t* name, const std::string& bytes)
{
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
}

std::string utf8(const wchar_t* text)
{
    char bytes[4 * MAX_PATH * 4];
    int made = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return std::string(bytes, made > 0 ? static_cast<std::size_t>(made - 1) : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += utf8(argv[i]) + '\n';
    save(L"viewer-args.txt", arguments);
    std::string content;
    HANDLE file = argc > 1 ? CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
    char block[16384];
    DWORD got;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, block, sizeof block, &got, nullptr) &&
           got > 0)
        content.append(block, got);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    save(L"viewer-saw.txt", content);
    Sleep(300);
    save(L"viewer-ended.txt", "ended\n");
    return 3;
}
