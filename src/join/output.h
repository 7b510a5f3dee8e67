// The output's life: created (or emptied) once no input can be reached by its name, given
// room to grow, written by the row loop, and closed; removed where this run created it and
// could not make it.
#pragma once

#include "console/console.h"
#include "join/inputs.h"
#include "platform/file_io.h"
#include "text/writer.h"

struct OutputFile {
    FileHandle file;
    const char* name;
    const char* path;
    TextWriter writer;
    bool reserved;         // room was set aside for it, given back before closing
};

// Each prints its failure and returns false. Refuses a name that reaches one of the n
// inputs before anything is emptied.
bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n);
// Sets room aside for about what the rows will take, now that they will be written.
void reserveOutput(OutputFile* output, long long bytes);
// Gives back the room it did not use and closes it; false where closing showed that it was
// not written whole.
bool closeOutput(Console* console, OutputFile* output);
// A failure to write it.
void reportNotWritten(Console* console, const OutputFile* output);
