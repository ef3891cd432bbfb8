#include "engine/ffmpeg/ffmpeg_progress.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::size_t longest_kept = 4096;

// A line ends at "\n" or "\r": the statistics line is redrawn with "\r" alone.
bool ends_line(char c) {
    return c == '\n' || c == '\r';
}

std::string_view trim_start(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The digits at the start of text as a number, consuming them; nullopt when none.
std::optional<long long> leading_number(std::string_view& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// The value after name ("time=", "start:") in a line, up to the next space.
// FFmpeg pads values with spaces ("frame=   12").
std::optional<std::string_view> statistic(std::string_view line, std::string_view name) {
    for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        if (at > 0 && line[at - 1] != ' ') continue;
        auto value = trim_start(line.substr(at + name.size()));
        return value.substr(0, value.find(' '));
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> ffmpeg_seconds(std::string_view text) {
    const bool negative = take(text, '-');
    const auto hours = leading_number(text);
    if (!hours || !take(text, ':')) return std::nullopt;
    const auto minutes = leading_number(text);
    if (!minutes || !take(text, ':')) return std::nullopt;
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || *minutes > 59 || seconds < 0 || seconds >= 60)
        return std::nullopt;
    const double total = static_cast<double>(*hours) * 3600 + static_cast<double>(*minutes) * 60 + seconds;
    return negative ? -total : total;
}

FfmpegProgress::FfmpegProgress() {
    partial.reserve(longest_kept);
}

void FfmpegProgress::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto length =
            static_cast<std::size_t>(std::find_if(bytes.begin(), bytes.end(), ends_line) - bytes.begin());
        // A line is never longer than a few hundred bytes but for a stream's
        // metadata, which is not read: a runaway one is not kept whole.
        partial.append(bytes.substr(0, std::min(length, longest_kept - partial.size())));
        if (length == bytes.size()) return;
        read_line(partial);
        partial.clear();
        bytes.remove_prefix(length + 1);
    }
}

// The header lists each input ("Input #0, mov,mp4,... from '...':") with its
// "Duration:" line indented below it, then each output ("Output #0, ..."). A
// metadata value is never read as a duration or a time: it stands after its key
// ("    title           : Duration: ..."), never at the start of a line.
void FfmpegProgress::read_line(std::string_view line) {
    if (line.starts_with("Input #")) {
        std::string_view rest = line.substr(7);
        const auto index = leading_number(rest);
        input = index ? static_cast<int>(*index) : -1;
        // MP4 and QuickTime state the length of the whole timeline, Matroska and
        // WebM where their last frame ends: both from 0, an offset start
        // included. Other demuxers state the span from the first frame to the last.
        const auto formats = rest.substr(0, rest.find(" from '"));
        counted_from_zero = formats.starts_with(", mov,mp4,") || formats.starts_with(", matroska,webm");
        return;
    }
    if (line.starts_with("Output #") || line.starts_with("Stream mapping:")) {
        input = -1;
        return;
    }
    const auto text = trim_start(line);
    if (input == 0 && !duration_read && text.starts_with("Duration:")) {
        duration_read = true;
        const auto value = trim_start(text.substr(9));
        auto seconds = ffmpeg_seconds(value.substr(0, value.find(',')));
        const auto start = statistic(value, "start:");
        double start_seconds = 0;
        if (start)
            std::from_chars(start->data(), start->data() + start->size() - (start->ends_with(',') ? 1 : 0),
                            start_seconds);
        if (seconds && counted_from_zero) *seconds -= start_seconds;
        if (seconds && *seconds > 0) input_seconds = seconds;
        return;
    }
    if (line.starts_with("frame=") || line.starts_with("size=")) {
        const auto value = statistic(line, "time=");
        if (!value) return;
        if (const auto seconds = ffmpeg_seconds(*value)) converted_seconds = std::max(*seconds, 0.0);
    }
}
