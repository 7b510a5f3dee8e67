// The join as the text stream rules define it, written as plainly as possible: what the
// engine's output is checked against.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// One input's lines: CRs dropped, nothing after a 0x1A, a last line without LF kept.
inline std::vector<std::string> modelLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

inline std::string modelJoin(const std::vector<std::string>& inputs, const std::string& delimiter)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t longest = 0;
    for (const std::string& input : inputs) {
        lines.push_back(modelLines(input));
        if (lines.back().size() > longest) longest = lines.back().size();
    }
    std::string out;
    for (std::size_t row = 0; row <= longest; ++row) {
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (j > 0) out += delimiter;
            if (row < lines[j].size()) out += lines[j][row];
        }
        out += "\r\n";
    }
    return out;
}

// A CSV join's record as the rules read it: its bytes (CRs dropped, a field's line breaks
// LF), and its fields.
struct ModelRecord {
    std::string bytes;
    std::size_t fields;
};

// An input's records; false where a quoted field never closes, with *openLine the line
// where its quote opened.
inline bool modelRecords(const std::string& input, char delimiter, std::vector<ModelRecord>* records,
                         long long* openLine)
{
    enum { kFieldStart, kPlainField, kQuoted, kQuoteClosed } place = kFieldStart;
    std::string text;
    for (char c : input) {
        if (c == '\x1A') break;
        if (c != '\r') text += c;
    }
    ModelRecord record{"", 1};
    long long line = 1, quoteLine = 0;
    for (char c : text) {
        if (place == kQuoted) {
            if (c == '"') place = kQuoteClosed;
        } else if (c == '"' && (place == kFieldStart || place == kQuoteClosed)) {
            if (place == kFieldStart) quoteLine = line;
            place = kQuoted;
        } else if (c == delimiter) {
            ++record.fields;
            place = kFieldStart;
        } else if (c == '\n') {
            records->push_back(record);
            record = {"", 1};
            place = kFieldStart;
            ++line;
            continue;
        } else {
            place = kPlainField;
        }
        record.bytes += c;
        if (c == '\n') ++line;
    }
    if (place == kQuoted) {
        *openLine = quoteLine;
        return false;
    }
    if (!text.empty() && text.back() != '\n') records->push_back(record);
    return true;
}

// The CSV join of the inputs, where every quoted field closes: each record narrower than
// its input's widest before it given the empty fields it lacks, an ended input's place as
// many as its widest had.
inline std::string modelCsvJoin(const std::vector<std::string>& inputs, char delimiter)
{
    std::vector<std::vector<ModelRecord>> records(inputs.size());
    std::vector<std::size_t> widest(inputs.size(), 0), overall(inputs.size(), 0);
    std::size_t longest = 0;
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        long long line;
        modelRecords(inputs[j], delimiter, &records[j], &line);
        for (const ModelRecord& record : records[j]) overall[j] = std::max(overall[j], record.fields);
        longest = std::max(longest, records[j].size());
    }
    std::string out;
    for (std::size_t row = 0; row <= longest; ++row) {
        for (std::size_t j = 0; j < inputs.size(); ++j) {
            if (j > 0) out += delimiter;
            if (row < records[j].size()) {
                const ModelRecord& record = records[j][row];
                widest[j] = std::max(widest[j], record.fields);
                out += record.bytes + std::string(widest[j] - record.fields, delimiter);
            } else if (overall[j] > 1) {
                out += std::string(overall[j] - 1, delimiter);
            }
        }
        out += "\r\n";
    }
    return out;
}
