// The output's life: what its name holds checked, once no input can be reached by it; a new
// file made beside it, given room to grow and written by the row loop; then, whole, given
// the name in one step, or else dropped, so that the name holds what it held.
#pragma once

#include "console/console.h"
#include "join/inputs.h"
#include "platform/file_io.h"
#include "platform/new_file.h"
#include "text/writer.h"

struct OutputFile {
    FileHandle file;       // the new file's, where the rows go
    NewFile* pending;      // until it is named or dropped
    const char* name;
    const char* path;
    TextWriter writer;
    bool reserved;         // space was set aside for it on the disk, given back before closing
};

// Each prints its failure and returns false. Refuses a name that reaches one of the n
// inputs, or that holds what may not be replaced, before anything is made.
bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n);
// Sets space aside on the disk for about what the rows will take, now that they will be
// written.
void reserveOutput(OutputFile* output, long long bytes);
// Gives back the space it did not use and, where the rows are whole, gives it the name;
// otherwise drops it. False where it was not whole or did not take the name.
bool finishOutput(Console* console, OutputFile* output, bool whole);
// A failure to write it.
void reportNotWritten(Console* console, const OutputFile* output);
