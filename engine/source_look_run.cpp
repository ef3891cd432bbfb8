#include "engine/source_look_run.h"

#include "engine/process/child_process.h"

SourceLook look_at_source(const std::string& ffmpeg_path, const std::string& file_path, const std::stop_token& stop) {
    // The header and stream lines come first; a source with thousands of
    // streams or chapters says more, and what lies beyond this is not read.
    constexpr std::size_t report_limit = 1 << 20;
    std::string report;
    const auto collect = [&report](std::string_view bytes) {
        if (report.size() < report_limit) report.append(bytes.substr(0, report_limit - report.size()));
    };
    // A run that told nothing of its input at all (a start the system failed,
    // as wine sometimes does) is tried once more before the source is taken
    // for an ordinary one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        report.clear();
        const auto program = run_program(source_look_arguments(ffmpeg_path, file_path), {}, collect, stop);
        if (program.stop_asked || stop.stop_requested()) return {};
        if (report.find("Input #0") != std::string::npos) break;
    }
    return read_source_look(report, file_path);
}
