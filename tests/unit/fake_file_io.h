// A stand-in for the platform's file access, linked in its place: files live in memory,
// and a test says which read, write or close fails.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_io.h"
#include "platform/new_file.h"

struct FakeFiles {
    std::map<std::string, std::string> contents;  // by path
    std::set<std::string> endless;     // read as 'x' without end (up to a safety limit)
    const char* failingInput = "";     // its reads fail once it has delivered...
    long long readableBytes = 0;       // ...this many bytes (0: its first read fails)
    const char* unseekable = "";      // seeking back in it fails...
    int seekBacksAllowed = 0;          // ...after this many
    long long writableBytes = -1;      // all outputs together, -1 for no limit
    bool closeFails = false;           // closing an output fails
    std::string uncreatable;           // an output whose new file cannot be made
    bool namingFails = false;          // a whole new file does not take its name...
    bool newFileStays = false;         // ...nor can it be removed...
    bool oldFileAside = false;         // ...nor can an old one set aside be put back
    bool asideStays = false;           // the old file, set aside as a new one took the name,
                                       // cannot be removed
    bool droppedStays = false;         // a new file that is dropped cannot be removed
    long long bytesReadAfterFailedWrite = 0;
    bool writeFailed = false;
};

// The errors its failures carry: each platform's own numbers for them, so that the reason
// the program shows is the system's text of that error.
#if defined(_WIN32)
constexpr unsigned long kFakeNotFound = 2, kFakeNoRight = 5, kFakeReadFault = 30,
                        kFakeDiskFull = 112, kFakeWriteFault = 29, kFakeNoSeek = 131;
#else
constexpr unsigned long kFakeNotFound = 2, kFakeNoRight = 13, kFakeReadFault = 5,
                        kFakeDiskFull = 28, kFakeWriteFault = 5, kFakeNoSeek = 29;
#endif

// What a new file's name ends in until it takes its target's, and an old file's where it
// was set aside.
constexpr const char* kFakeNewSuffix = ".new";
constexpr const char* kFakeAsideSuffix = ".aside";

// Forgets every file and failure.
FakeFiles& resetFakeFiles();
FakeFiles& fakeFiles();
