// The inputs: opened in argument order, each identified and its encoding decided by its
// first bytes, then read by the row loop through a reader of its own.
#pragma once

#include <cstddef>

#include "platform/file_io.h"
#include "platform/system_error.h"
#include "steps/step_set.h"
#include "text/decoder.h"
#include "text/encoding.h"
#include "text/reader.h"

struct Console;      // console/console.h
struct JoinOptions;  // join/join.h
struct JoinState;

constexpr int kInputTableSize = 100;  // by argument position; 0 is the program

struct InputSlot {
    TextReader stream;
    FileIdentity identity; // at opening; identity.plain: it can be read again
    bool active;           // while the input may still deliver lines
    const char* name;      // as received, for messages
    const char* path;
    // By its BOM or its first bytes at opening; one that was undecided may be decided ahead
    // of the join, or by the join itself.
    Encoding encoding;
    std::size_t markLength;  // of its BOM
    Decoder decoder;         // the plan's, as the join changes it
    // What cannot be read again (a pipe): its first bytes, read ahead to decide it as a
    // file's first bytes decide it, and kept for the join; obtained at its opening.
    char* ahead;
    LostCharacters lost;     // a late input's, written into Shift-JIS
};

// A pipe's first bytes read ahead at most: a file's sample, but within the inputs' share of
// the piece buffer, so that 99 pipes take no more memory than their blocks.
std::size_t aheadSize(const JoinOptions& options, int n);

struct InputTable {
    InputSlot slots[kInputTableSize];
};

// An input that is ASCII for its first sample is decided by its first byte above 0x7F
// before any 0x1A, wherever that stands, by the sample from there; then it is read again
// from its start. False where a read or a seek failed.
bool decideAhead(InputSlot* slot, const StepSet& steps, char* sample, std::size_t sampleSize);
// Opens the inputs and decides each one's encoding by its first bytes; an input whose name
// the platform could not convert (unconverted, where not null) opens none, for that reason.
// Prints its failure and returns false.
bool openInputs(Console* console, JoinState* state, int argumentCount, char** arguments,
                char** paths, const SystemError* unconverted);
// Closes what is open of positions 1 to n, and gives back what they read ahead.
void closeInputs(InputTable* table, int n);
// That a late input brought characters the output's Shift-JIS cannot hold: which, how
// many, and the line of the first.
// buffer, of size bytes, is where the lines before the input's decoding are counted.
void reportCharactersLost(Console* console, InputSlot* slot, char* buffer, std::size_t size);
// That the input could not be read, at its opening, ahead of the join or in it, and why.
void reportNotRead(Console* console, const InputSlot& slot, const SystemError& error);
// That a CSV join's input ended inside a quoted field, and the line where its quote opened.
void reportQuoteNotClosed(Console* console, const InputSlot& slot);
