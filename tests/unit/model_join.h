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

// A CSV join's record as the rules read it: its bytes (a field's line breaks LF: CR LF and
// a lone CR alike), and its fields. A record ends at a line break outside quotes.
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
    // Every line break an LF: CR LF, and a CR alone.
    std::string text;
    for (std::size_t i = 0; i < input.size() && input[i] != '\x1A'; ++i) {
        bool pair = input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n';
        text += input[i] == '\r' ? '\n' : input[i];
        i += pair;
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

// A record's fields as the rule reads them: each one's text (its quotes taken off, two of
// them one), and whether the input quoted it.
struct ModelField {
    std::string text;
    bool quoted;
};

inline std::vector<ModelField> modelFields(const std::string& record, char separator)
{
    enum { kFieldStart, kPlainField, kQuoted, kQuoteClosed } place = kFieldStart;
    std::vector<ModelField> fields{{"", false}};
    for (char c : record) {
        if (place == kQuoted) {
            if (c == '"') place = kQuoteClosed;
            else fields.back().text += c;
        } else if (c == '"' && place == kFieldStart) {
            fields.back().quoted = true;
            place = kQuoted;
        } else if (c == '"' && place == kQuoteClosed) {
            fields.back().text += c;
            place = kQuoted;
        } else if (c == separator) {
            fields.push_back({"", false});
            place = kFieldStart;
        } else {
            fields.back().text += c;
            place = kPlainField;
        }
    }
    return fields;
}

// A record read by its own separator, written with another between its fields: a field the
// input quoted, or one that then holds the other, a quote or a line break, quoted, its
// quotes doubled.
inline std::string modelRewrite(const std::string& record, char from, char to)
{
    std::string out;
    std::vector<ModelField> fields = modelFields(record, from);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) out += to;
        const std::string& text = fields[f].text;
        if (!fields[f].quoted && text.find_first_of(std::string{to, '"', '\n'}) == std::string::npos) {
            out += text;
            continue;
        }
        out += '"';
        for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    return out;
}

// The CSV join of the inputs, where every quoted field closes: each record narrower than
// its input's widest before it given the empty fields it lacks, an ended input's place as
// many as its widest had. separators: each input's own, by its index, where not the
// delimiter: its records are rewritten.
inline std::string modelCsvJoin(const std::vector<std::string>& inputs, char delimiter,
                                const std::vector<char>& separators = {})
{
    std::vector<std::vector<ModelRecord>> records(inputs.size());
    std::vector<std::size_t> widest(inputs.size(), 0), overall(inputs.size(), 0);
    std::size_t longest = 0;
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        long long line;
        char own = j < separators.size() ? separators[j] : delimiter;
        modelRecords(inputs[j], own, &records[j], &line);
        for (ModelRecord& record : records[j]) {
            overall[j] = std::max(overall[j], record.fields);
            if (own != delimiter) record.bytes = modelRewrite(record.bytes, own, delimiter);
        }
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

// A table's cells, record by record, as the rule reads them: what two outputs that may
// quote differently are compared by.
inline std::vector<std::vector<std::string>> modelCells(const std::string& table, char separator)
{
    std::vector<ModelRecord> records;
    long long line;
    modelRecords(table, separator, &records, &line);
    std::vector<std::vector<std::string>> cells;
    for (const ModelRecord& record : records) {
        cells.emplace_back();
        for (const ModelField& field : modelFields(record.bytes, separator)) cells.back().push_back(field.text);
    }
    return cells;
}
