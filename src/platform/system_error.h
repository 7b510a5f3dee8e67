// What the system said where a call failed, taken there (errno, GetLastError) and carried
// with the failure to the one place that prints it (printReason, console/console.h); or,
// where no call failed, the program's own finding in its place; or nothing, where neither
// has a word to say (a write that moved nothing, say).
#pragma once

enum Finding : unsigned char {
    kNoFinding,
    kFoundAFolder,      // an input that is a folder
    kFoundNoPlainFile,  // an output that is a device, a pipe or the like
};

struct SystemError {
    unsigned long code = 0;  // errno, or GetLastError(); 0: the system said nothing
    Finding finding = kNoFinding;
};

inline bool holdsReason(const SystemError& error)
{
    return error.code != 0 || error.finding != kNoFinding;
}

// Keeps what happened where the caller keeps it (error is not null).
inline void keepError(SystemError* error, unsigned long code, Finding finding = kNoFinding)
{
    if (error != nullptr) *error = SystemError{code, finding};
}
