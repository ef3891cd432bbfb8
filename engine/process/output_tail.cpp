/*
 * Cuts a byte stream into lines as it arrives and picks the few to show at the end. The
 * constructor prepares the quoted texts, which must all be known by then; add() runs each byte
 * through the followers and the line-break logic, and hands lines ended by a line feed to keep(),
 * which filters them into a bounded queue. summary() changes nothing: it looks for failure words
 * with the quoted texts taken out, then renders the chosen lines. The unfinished line, a pending
 * carriage return and the followers' progress live in members, so a piece may end anywhere.
 */
#include "engine/process/output_tail.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/files/shown_text.h"

namespace {

// More than are shown, so a failure line is still found when up to 31 kept lines follow it.
constexpr std::size_t kept_lines = 32;
// Bytes past this are dropped while the line goes on, which bounds memory when no line break
// comes.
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
    // In lower case because the line is lowered before the search; "fail" also finds "Failed" and
    // "failure".
    static constexpr std::array<std::string_view, 16> words = {
        "error",         "fail",         "invalid",         "cannot",         "could not", "unable",
        "denied",        "no such",      "no space",        "too long",       "not found", "not permitted",
        "not supported", "unrecognized", "unknown encoder", "unknown decoder"};
    const auto lower = lower_case(line);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}

// Entry i is the length of the longest proper prefix of text that also ends at i: "a\na\nb" gives
// 0, 0, 1, 2, 0. After a mismatch, step() resumes from there without rereading the stream.
std::vector<std::uint32_t> fallback_table(std::string_view text) {
    std::vector<std::uint32_t> fallback(text.size(), 0);
    std::uint32_t length = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        while (length > 0 && text[i] != text[length]) length = fallback[length - 1];
        if (text[i] == text[length]) ++length;
        fallback[i] = length;
    }
    return fallback;
}

// A text as FFmpeg's log prints it.
std::string as_logged(std::string_view text) {
    std::string logged(text);
    // Testing c > 0 leaves bytes from 0x80 up alone where char is signed, so UTF-8 names survive.
    for (char& c : logged)
        if ((c > 0 && c < 0x08) || (c > 0x0D && c < 0x20)) c = '?';
    return logged;
}

}  // namespace

bool OutputTail::Follower::step(char c) {
    while (matched > 0 && text[matched] != c) matched = fallback[matched - 1];
    if (text[matched] != c) return false;
    // A full match falls back at once, so matched stays below text.size() and text[matched] is
    // always in range.
    if (++matched == text.size()) matched = fallback[matched - 1];
    return true;
}

OutputTail::OutputTail(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        // Both forms keep the original as their name; without control bytes they are equal and the
        // second is skipped as known.
        for (auto printed : {text, as_logged(text)}) {
            const bool known = std::any_of(quoted.begin(), quoted.end(),
                                           [&](const Quoted& other) { return other.printed == printed; });
            if (!printed.empty() && !known) quoted.push_back({std::move(printed), text});
        }
    }
    // quoted_at() takes the first hit, so "a.mp4.part" must come before "a.mp4".
    std::stable_sort(quoted.begin(), quoted.end(),
                     [](const Quoted& a, const Quoted& b) { return a.printed.size() > b.printed.size(); });
    for (const auto& text : quoted)
        if (std::any_of(text.printed.begin(), text.printed.end(), is_line_break))
            followers.push_back({text.printed, fallback_table(text.printed)});
}

const OutputTail::Quoted* OutputTail::quoted_at(std::string_view rest) const {
    const auto found =
        std::find_if(quoted.begin(), quoted.end(), [&](const Quoted& text) { return rest.starts_with(text.printed); });
    return found == quoted.end() ? nullptr : &*found;
}

void OutputTail::add(std::string_view bytes) {
    for (const char c : bytes) {
        bool quoted_byte = false;
        // step() stands left of the || so that every follower sees every byte; the other way
        // round, one match would stop the rest from advancing.
        for (auto& follower : followers) quoted_byte = follower.step(c) || quoted_byte;
        quoted_byte = quoted_byte && is_line_break(c);

        // A carriage return is judged by the byte after it: in "50%\r60%\r\n" the "6" discards
        // "50%", while the "\n" keeps "60%".
        if (after_return) {
            after_return = false;
            if (c == '\n' && !quoted_byte) {
                keep(std::move(held));
                held.clear();
                continue;
            }
            if (quoted_byte) {
                // The carriage return was a quoted name's, not a redraw's.
                partial = std::move(held) + '\r';
            }
            held.clear();
        }
        if (quoted_byte) {
            if (partial.size() < longest_stored_line) partial += c;
        } else if (c == '\r') {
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

// The line in pieces: quoted texts as names, the rest escaped.
std::string OutputTail::shown(std::string_view line) const {
    std::string text;
    std::size_t plain_start = 0;
    for (std::size_t at = 0; at < line.size();) {
        const auto* found = quoted_at(line.substr(at));
        if (!found) {
            ++at;
            continue;
        }
        text += escape_controls(line.substr(plain_start, at - plain_start));
        text += shown_name(found->name);
        at += found->printed.size();
        plain_start = at;
    }
    text += escape_controls(line.substr(plain_start));
    return shorten_middle(text, longest_shown_line);
}

std::string OutputTail::without_quotes(std::string_view line) const {
    std::string text;
    for (std::size_t at = 0; at < line.size();) {
        if (const auto* found = quoted_at(line.substr(at))) {
            // A space keeps the text on either side from joining into a failure word.
            text += ' ';
            at += found->printed.size();
        } else {
            text += line[at++];
        }
    }
    return text;
}

std::string OutputTail::summary() const {
    std::vector<std::string_view> candidates(lines.begin(), lines.end());
    // The unfinished line has not been through keep(), so the same filter is applied here.
    if (!partial.empty() && !is_progress(partial) && partial.front() != ' ' && partial.front() != '\t')
        candidates.push_back(partial);
    std::vector<std::string_view> failures;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(failures),
                 [this](std::string_view line) { return reads_as_failure(without_quotes(line)); });
    const auto& chosen = failures.empty() ? candidates : failures;

    std::string text;
    // Six chosen lines start at index 2; with three, min() makes the start 0 instead of letting
    // the unsigned subtraction wrap.
    for (std::size_t i = chosen.size() - std::min(chosen.size(), shown_lines); i < chosen.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += shown(chosen[i]);
    }
    return text;
}

void OutputTail::keep(std::string line) {
    // Filtering before storing means that skipped lines never push a useful one out of the queue.
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || is_progress(line)) return;
    lines.push_back(std::move(line));
    if (lines.size() > kept_lines) lines.pop_front();
}

std::vector<std::string> quoted_texts(const std::vector<std::string>& argv) {
    std::vector<std::string> texts;
    for (const auto& argument : argv) {
        texts.push_back(argument);
        std::string before_pattern;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%') {
                before_pattern += argument[i];
            } else if (i + 1 < argument.size() && argument[i + 1] == '%') {
                before_pattern += '%';
                ++i;
            } else {
                // "out%%_%03d.mp4" adds "out%_" here, after the whole argument; a pattern at the
                // very start adds "", which OutputTail's constructor skips.
                texts.push_back(before_pattern);
                break;
            }
        }
    }
    return texts;
}
