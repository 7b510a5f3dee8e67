// Test helper: prints the system's words for each error code given, one line each in UTF-8,
// as FormatMessageW gives them in the user's language, their line end removed: what the
// program says of the same errors. A code without words gives an empty line.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 1; i < argc; ++i) {
        wchar_t text[4096];
        DWORD made = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(std::wcstoul(argv[i], nullptr, 10)),
                                    0, text, 4096, nullptr);
        while (made > 0 && (text[made - 1] == L'\r' || text[made - 1] == L'\n' || text[made - 1] == L' '))
            --made;
        std::string bytes(4 * made + 1, '\0');
        int put = made > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(made), bytes.data(),
                                                 static_cast<int>(bytes.size()), nullptr, nullptr)
                           : 0;
        bytes.resize(put > 0 ? static_cast<std::size_t>(put) : 0);
        bytes += '\n';
        DWORD written;
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    return 0;
}
