#include "engine/ffmpeg/source_look.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

using Transfer = SourceLook::Transfer;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The parts of text between commas that stand outside parentheses and brackets:
// FFmpeg's stream line nests its colour properties, "(tv, bt2020nc/bt2020/
// smpte2084, top coded first (swapped))", in the pixel format's part.
std::vector<std::string_view> top_level_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            parts.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trimmed(text.substr(start)));
    return parts;
}

std::optional<int> number_after(std::string_view text, std::string_view label) {
    const auto at = text.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    const auto* first = text.data() + at + label.size();
    int value = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end == first) return std::nullopt;
    return value;
}

std::optional<double> decimal_after(std::string_view text, std::string_view label) {
    const auto at = text.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    // from_chars for double needs newer runtimes than mingw's; strtod reads the
    // same "%f" FFmpeg wrote, stopping at the first character after it.
    const std::string rest(text.substr(at + label.size(), 32));
    char* end = nullptr;
    const double value = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return std::nullopt;
    return value;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const auto known : names)
        if (name == known) return true;
    return false;
}

// "(tv, bt2020nc/bt2020/smpte2084, progressive)": the range, the matrix,
// primaries and transfer (one name when all three are the same) and the field order.
void read_colour_group(std::string_view group, SourceLook& look) {
    for (const auto item : top_level_parts(group)) {
        if (one_of(item, {"top first", "bottom first", "top coded first (swapped)", "bottom coded first (swapped)"})) {
            look.interlaced = true;
            continue;
        }
        const auto slash = item.find('/');
        std::string_view matrix = item, primaries = item, transfer = item;
        if (slash != std::string_view::npos) {
            const auto second = item.find('/', slash + 1);
            if (second == std::string_view::npos) continue;
            matrix = item.substr(0, slash);
            primaries = item.substr(slash + 1, second - slash - 1);
            transfer = item.substr(second + 1);
        }
        if (transfer == "smpte2084")
            look.transfer = Transfer::pq;
        else if (transfer == "arib-std-b67")
            look.transfer = Transfer::hlg;
        else
            continue;
        // Only names the colour conversion knows; BT.2020 is what HDR sources use.
        if (one_of(matrix, {"bt709", "bt2020nc", "bt2020c"})) look.matrix = matrix;
        if (one_of(primaries, {"bt709", "bt2020", "smpte431", "smpte432"})) look.primaries = primaries;
    }
}

// "Video: hevc (Main 10) (hvc1 / 0x31637668), yuv420p10le(tv, bt2020nc/bt2020/
// smpte2084, progressive), 3840x2160 [SAR 1:1 DAR 16:9], SAR 4:3 DAR 64:27, ...":
// the container's SAR, where it differs from the codec's, comes last and is the
// one FFmpeg uses.
void read_stream_line(std::string_view video, SourceLook& look) {
    const auto parts = top_level_parts(video);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto part = parts[i];
        if (i == 1) {
            const auto open = part.find('(');
            if (open != std::string_view::npos && part.back() == ')')
                read_colour_group(part.substr(open + 1, part.size() - open - 2), look);
        }
        const auto sar = part.find("SAR ");
        if (sar == std::string_view::npos) continue;
        const auto num = number_after(part.substr(sar), "SAR ");
        const auto colon = part.find(':', sar);
        const auto den = colon == std::string_view::npos ? std::nullopt : number_after(part.substr(colon), ":");
        if (num && den && *num > 0 && *den > 0) {
            look.aspect_num = *num;
            look.aspect_den = *den;
        }
    }
}

void read_side_data(std::string_view line, SourceLook& look) {
    if (line.starts_with("Content Light Level Metadata,")) {
        if (const auto cll = number_after(line, "MaxCLL="); cll && *cll > 0) look.peak_nits = *cll;
    } else if (line.starts_with("Mastering Display Metadata,")) {
        // The content's own brightest pixel, where told, is nearer than the display's.
        if (const auto peak = decimal_after(line, "max_luminance="); peak && *peak > 0 && !look.peak_nits)
            look.peak_nits = *peak;
    } else if (line.starts_with("DOVI configuration record:")) {
        look.dolby_vision_profile = number_after(line, "profile: ");
    }
}

}  // namespace

SourceLook read_source_look(std::string_view report, std::string_view file_path) {
    SourceLook look;
    // The header prints the name as it is, line breaks and all.
    const std::string header_end = "from '" + std::string(file_path) + "':";
    const auto header = report.find(header_end);
    if (header == std::string_view::npos) return look;
    report.remove_prefix(header + header_end.size());

    // Only these indents are FFmpeg's own: a stream's line stands 2 spaces in
    // (4 under a program of an MPEG-TS), its side data 2 and 4 further; a line
    // break in a metadata value is printed 18 further in, before ": ".
    bool in_video = false, in_side_data = false;
    std::size_t stream_indent = 0;
    while (!report.empty()) {
        const auto end = report.find('\n');
        const auto line = report.substr(0, end);
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
        const auto indent = std::min(line.find_first_not_of(' '), line.size());
        const auto text = trimmed(line);
        if ((indent == 2 || indent == 4) && text.starts_with("Stream #0:")) {
            if (in_video) break;
            const auto video = text.find(": Video: ");
            if (video == std::string_view::npos || text.find("(attached pic)") != std::string_view::npos) continue;
            in_video = true;
            stream_indent = indent;
            read_stream_line(text.substr(video + 9), look);
        } else if (indent == 0) {
            if (in_video || text.starts_with("Input #") || text.starts_with("Output #")) break;
        } else if (in_video) {
            if (indent == stream_indent + 2)
                in_side_data = text == "Side data:";
            else if (in_side_data && indent == stream_indent + 4)
                read_side_data(text, look);
        }
    }
    if (look.dolby_vision_profile == 5) look.transfer = Transfer::ordinary;
    return look;
}

std::vector<std::string> source_look_arguments(const std::string& ffmpeg_path, const std::string& file_path) {
    return {ffmpeg_path, "-hide_banner", "-nostdin", "-i", file_path};
}
