// A stand-in for the platform's file access, linked in its place: files live in memory,
// and a test says which read, write or close fails.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_io.h"

struct FakeFiles {
    std::map<std::string, std::string> contents;  // by path
    std::set<std::string> endless;     // read as 'x' without end (up to a safety limit)
    const char* failingInput = "";     // its reads fail once it has delivered...
    long long readableBytes = 0;       // ...this many bytes (0: its first read fails)
    const char* unseekable = "";      // seeking back in it fails...
    int seekBacksAllowed = 0;          // ...after this many
    long long writableBytes = -1;      // all outputs together, -1 for no limit
    bool closeFails = false;           // closing an output fails
    std::string uncreatable;           // a missing output that cannot be made
    bool unemptiable = false;          // emptying an output fails
    long long bytesReadAfterFailedWrite = 0;
    bool writeFailed = false;
};

// Forgets every file and failure.
FakeFiles& resetFakeFiles();
FakeFiles& fakeFiles();
