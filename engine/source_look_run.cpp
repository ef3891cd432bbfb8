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
    const auto program = run_program(source_look_arguments(ffmpeg_path, file_path), {}, collect, stop);
    if (program.stop_asked) return {};
    return read_source_look(report, file_path);
}
