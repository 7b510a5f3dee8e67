// What the Win32 files share: handles as the platform's FileHandle, the last error kept
// where a call fails. Included by file_io_win32.cc and new_file_win32.cc alone.
#pragma once

#include <windows.h>

#include "platform/file_io.h"

namespace win32_io {

inline HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

inline FileHandle fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || handle == nullptr
               ? kNoFile
               : reinterpret_cast<FileHandle>(handle);
}

// The last error of the call that just failed, before another call can change it.
inline void keepLastError(SystemError* error) { keepError(error, GetLastError()); }

}  // namespace win32_io
