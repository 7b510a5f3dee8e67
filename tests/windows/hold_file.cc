// Test helper: holds the file given open for writing, sharing it with nobody, as Excel holds
// a workbook, until its standard input ends; prints "held" once it holds it.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    std::printf("held\n");
    std::fflush(stdout);
    char rest[64];
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
