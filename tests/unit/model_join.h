// The join as the text stream rules define it, written as plainly as possible: what the
// engine's output is checked against.
#pragma once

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
