#pragma once

#include <optional>
#include <string>
#include <string_view>

// How far FFmpeg has got, read from what it writes to its standard error: the
// first input's length from its header ("Duration: 00:47:00.00, start: 0.000000")
// and the time converted so far from its statistics line ("frame=... time=
// 00:12:03.52 ..."), which it redraws with a carriage return. FFmpeg counts that
// time from the input's start, which is not always 0.
class FfmpegProgress {
public:
    FfmpegProgress();

    // The next bytes as they came, in pieces of any size. Allocates nothing.
    void add(std::string_view bytes);

    // Seconds FFmpeg will convert of the first input, once its header told them;
    // nullopt before, or when FFmpeg cannot tell ("Duration: N/A": an MPEG-TS
    // stream through a pipe, a live source).
    std::optional<double> duration() const { return input_seconds; }
    // Seconds converted, as the latest statistics line told them (never below 0);
    // nullopt before any line told a time.
    std::optional<double> converted() const { return converted_seconds; }

private:
    void read_line(std::string_view line);

    std::string partial;             // the line being received
    int input = -1;                  // the input whose header is being read, -1 elsewhere
    bool counted_from_zero = false;  // that input's stated length runs from time 0, not from its start
    bool duration_read = false;
    std::optional<double> input_seconds;
    std::optional<double> converted_seconds;
};

// "HH:MM:SS.ss" (hours of any number of digits, a leading '-' allowed) as seconds;
// nullopt for anything else, "N/A" included.
std::optional<double> ffmpeg_seconds(std::string_view text);
