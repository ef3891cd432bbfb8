/*
 * Turns a record into text and back, and takes the facts about files that a record holds. Writer
 * and parser share one fixed order: an opening line, the arguments, the source, the first part and
 * the finished flag, then a line for each part and an end line. The parser takes lines through
 * Reader and numbers through take, and gives up on the whole text at the first thing out of place.
 * Strings that could hold a line break are escaped on writing and restored on reading.
 */
#include "engine/record/parts_record.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/files/system_facts.h"
#include "engine/files/utf8_path.h"

namespace {

// A text that opens with another number in place of the 1 is refused by parse_record, whatever
// follows.
constexpr std::string_view first_line = "quenfold parts record 1";
constexpr std::string_view last_line = "end";

// to_chars and from_chars: the same text whatever the locale a toolkit set.
std::string number_text(double value) {
    // Room for the largest double in fixed notation, though no time comes near it.
    char text[400];
    // Six decimals are kept, so 899.9999996 is written as 900.000000 and a time read back may
    // differ slightly from the one recorded.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

template <typename Number>
std::string number_text(Number value) {
    // A 64-bit integer needs at most 20 characters, sign included, so to_chars does not run out of
    // room.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A path may hold any byte but NUL; only the line breaks and the escape itself
// are escaped, so that each value stays on its line.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Near the end of text substr gives fewer than two characters, which match no code, so an
        // escape cut short is refused.
        const auto code = text.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "0A")
            out += '\n';
        else if (code == "0D")
            out += '\r';
        else
            return std::nullopt;
        // Skips the two characters of the code; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

// Reads the record's lines one by one, each a keyword and its values.
class Reader {
public:
    explicit Reader(std::string_view record_text) : text(record_text) {}

    // The next line, which must begin with keyword and a blank; its rest.
    std::optional<std::string_view> line(std::string_view keyword) {
        const auto end = text.find('\n', at);
        // A last line without its line break counts as missing, so text cut off in mid-line is not
        // taken for a shorter value.
        if (end == std::string_view::npos) return std::nullopt;
        const auto whole = text.substr(at, end - at);
        at = end + 1;
        // A bare keyword gives an empty rest, not nullopt: this is how the opening and end lines,
        // which carry no values, are matched.
        if (whole == keyword) return std::string_view();
        if (!whole.starts_with(keyword) || whole.size() <= keyword.size() || whole[keyword.size()] != ' ')
            return std::nullopt;
        return whole.substr(keyword.size() + 1);
    }
    // Looks without moving on, so the loop over the parts can stop at another line and leave it
    // for the next read.
    bool next_is(std::string_view keyword) const { return text.substr(at).starts_with(keyword); }
    bool at_end() const { return at == text.size(); }

private:
    std::string_view text;
    std::size_t at = 0;
};

// Takes the next blank-separated number off the front of values.
template <typename Number>
bool take(std::string_view& values, Number& number) {
    const auto end = values.find(' ');
    const auto word = values.substr(0, end);
    const auto result = std::from_chars(word.data(), word.data() + word.size(), number);
    if (result.ec != std::errc() || result.ptr != word.data() + word.size() || word.empty()) return false;
    // The rest may itself hold blanks: from "10 20 my file" two calls leave "my file", which is
    // why the source's string comes last on its line.
    values = end == std::string_view::npos ? std::string_view() : values.substr(end + 1);
    return true;
}

}  // namespace

std::optional<FileState> file_state(const std::string& path) {
    const auto file = utf8_path(path);
    std::error_code size_error, time_error;
    const auto size = std::filesystem::file_size(file, size_error);
    const auto modified = std::filesystem::last_write_time(file, time_error);
    // Each call has its own error code, as a success of the second would clear a failure of the
    // first.
    if (size_error || time_error) return std::nullopt;
    return FileState{size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

std::optional<SourceIdentity> identify_source(const std::string& path) {
    auto identity = file_identity(path);
    const auto state = file_state(path);
    // Without both facts there is no identity, and plan_conversion then plans from zero.
    if (!identity || !state) return std::nullopt;
    return SourceIdentity{*state, std::move(*identity)};
}

std::string record_text(const PartsRecord& record) {
    std::string text(first_line);
    text += "\narguments " + number_text(record.arguments_version);
    text += "\nsource " + number_text(record.source.state.size) + " " + number_text(record.source.state.modified) +
            " " + escaped(record.source.file);
    text += "\nfirst " + escaped(record.first_part);
    text += std::string("\nfinished ") + (record.finished ? "1" : "0");
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "text" +
    // std::string once inlined at -O3.
    for (const auto& part : record.parts) {
        // A full part 1 of 5000 bytes, modified at tick 77, becomes "part 1 900.000000 1800.020000
        // 5000 77 1".
        text.append("\npart ").append(number_text(part.number));
        for (const auto& number : {number_text(part.start), number_text(part.end), number_text(part.file.size),
                                   number_text(part.file.modified)})
            text.append(" ").append(number);
        text.append(part.full ? " 1" : " 0");
    }
    // The end line lets parse_record tell a whole record from one cut off after a complete part
    // line.
    text.append("\n").append(last_line).append("\n");
    return text;
}

std::optional<PartsRecord> parse_record(std::string_view text) {
    Reader reader(text);
    PartsRecord record;
    if (!reader.line(first_line)) return std::nullopt;
    auto arguments = reader.line("arguments");
    if (!arguments || !take(*arguments, record.arguments_version) || !arguments->empty()) return std::nullopt;
    auto source = reader.line("source");
    if (!source || !take(*source, record.source.state.size) || !take(*source, record.source.state.modified))
        return std::nullopt;
    auto file = unescaped(*source);
    const auto first = reader.line("first");
    if (!file || !first) return std::nullopt;
    record.source.file = std::move(*file);
    auto first_part = unescaped(*first);
    auto finished = reader.line("finished");
    if (!first_part || !finished || (*finished != "0" && *finished != "1")) return std::nullopt;
    record.first_part = std::move(*first_part);
    record.finished = *finished == "1";
    while (reader.next_is("part ")) {
        auto line = reader.line("part");
        if (!line) return std::nullopt;
        auto values = *line;
        RecordedPart part;
        int full = 0;
        // The number must equal the count of parts read so far, so a gap, a repeat or a changed
        // order fails: the third line must say 2. The finite checks are needed because comparisons
        // with nan are false and would let it through.
        if (!take(values, part.number) || !take(values, part.start) || !take(values, part.end) ||
            !take(values, part.file.size) || !take(values, part.file.modified) || !take(values, full) ||
            !values.empty() || (full != 0 && full != 1) || part.number != record.parts.size() ||
            !std::isfinite(part.start) || !std::isfinite(part.end) || part.start < 0 || part.end < part.start)
            return std::nullopt;
        part.full = full == 1;
        record.parts.push_back(part);
    }
    if (!reader.line(last_line) || !reader.at_end()) return std::nullopt;
    return record;
}
