/*
 * Turns a child's error output into a short text for the user. Bytes are gathered into a line,
 * finished lines are filtered and the last 32 kept, and the summary picks those that read as
 * failures, or falls back to all of them. An unfinished line or a pending carriage return is
 * remembered between calls, so a line or its "\r\n" may be split across two pieces.
 */
#include "engine/output_tail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "engine/utf8.h"

namespace {

constexpr std::size_t kept_lines = 32;
// In bytes. The rest of a longer line is dropped up to its line end, so output without line breaks
// cannot grow memory without limit.
constexpr std::size_t longest_stored_line = std::size_t{16} * 1024;
constexpr std::size_t shown_lines = 4;
constexpr std::size_t longest_shown_line = 150;  // in characters

bool is_progress(std::string_view line) {
    return (line.starts_with("frame=") || line.starts_with("size=")) && line.find("time=") != std::string_view::npos;
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// FFmpeg ends a failed run with context lines and statistics after the line
// that says what went wrong; these words pick that line out.
bool reads_as_failure(std::string_view line) {
    static constexpr std::array<std::string_view, 16> words = {
        "error",         "fail",         "invalid",         "cannot",         "could not", "unable",
        "denied",        "no such",      "no space",        "too long",       "not found", "not permitted",
        "not supported", "unrecognized", "unknown encoder", "unknown decoder"};
    const auto lower = lower_case(line);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// The line as characters, each valid UTF-8, an invalid byte becoming U+FFFD.
std::vector<std::string_view> characters_of(std::string_view line) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::vector<std::string_view> characters;
    while (!line.empty()) {
        const auto character = first_utf8_character(line);
        // Length 0 marks an invalid byte: one U+FFFD is added and one byte skipped, so the loop
        // still advances.
        const std::size_t length = character ? character->length : 0;
        characters.push_back(length == 0 ? replacement : line.substr(0, length));
        line.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return characters;
}

// Both ends of a long line tell most: where the message comes from, and its reason.
std::string shown(std::string_view line) {
    const auto characters = characters_of(line);
    // (150 - 1) / 2 is 74, so a 200-character line shows characters 0 to 73, the ellipsis, then
    // 126 to 199: 149 in all.
    const std::size_t half = (longest_shown_line - 1) / 2;
    std::string text;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters.size() > longest_shown_line && i == half) {
            text += "\xE2\x80\xA6";  // "…"
            i = characters.size() - half;
        }
        text += characters[i];
    }
    return text;
}

}  // namespace

void OutputTail::add(std::string_view bytes) {
    for (const char c : bytes) {
        // A carriage return settles nothing until the next byte: "\n" makes the held line an
        // ordinary one, anything else shows it was a redraw and discards it.
        if (after_return) {
            after_return = false;
            if (c == '\n') {
                keep(std::move(held));
                held.clear();
                continue;
            }
            held.clear();
        }
        if (c == '\r') {
            held = std::move(partial);
            partial.clear();
            after_return = true;
        } else if (c == '\n') {
            keep(std::move(partial));
            partial.clear();
        } else if (partial.size() < longest_stored_line) {
            partial += c;
        }
    }
}

std::string OutputTail::summary() const {
    std::vector<std::string_view> candidates(lines.begin(), lines.end());
    // The child may end without a final line break, so the unfinished line counts too, under the
    // same filter as in keep.
    if (!partial.empty() && !is_progress(partial) && partial.front() != ' ' && partial.front() != '\t')
        candidates.push_back(partial);
    std::vector<std::string_view> failures;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(failures), reads_as_failure);
    const auto& chosen = failures.empty() ? candidates : failures;

    std::string text;
    // With 10 chosen lines i runs from 6 to 9; with 2, the min makes it start at 0 instead of
    // wrapping below zero.
    for (std::size_t i = chosen.size() - std::min(chosen.size(), shown_lines); i < chosen.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += shown(chosen[i]);
    }
    return text;
}

void OutputTail::keep(std::string line) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || is_progress(line)) return;
    lines.push_back(std::move(line));
    if (lines.size() > kept_lines) lines.pop_front();
}
