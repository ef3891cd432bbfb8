#include "app/video_processor.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/dropped_path.h"
#include "app/outcome_text.h"
#include "app/window_title.h"
#include "engine/conversion_job.h"
#include "engine/ffmpeg/engine_location.h"
#include "toolkit/file_chooser.h"

namespace {

struct StatusLook {
    const char* text;  // "{}" stands for the failure's message
    const char* color;
};

std::string status_text(const StatusLook& look, const std::string& detail) {
    std::string text = look.text;
    if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
}

// What the chooser offers first: the endings of the videos people have, from
// phones, cameras, screen recorders, editors, television and the web.
std::vector<FileKind> video_kinds() {
    return {{"Videos",
             {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".wmv", ".flv", ".mpg", ".mpeg", ".ts", ".mts", ".m2ts",
              ".3gp", ".ogv", ".vob", ".mxf", ".dv"}},
            {"All files", {"*"}}};
}

}  // namespace

VideoProcessorApp::VideoProcessorApp(TkRoot& window)
    : root(window),
      progress(window.interpreter(), progress_row, status_label, running_conversions, [this] { ask_to_stop(); }) {
    auto& tcl = root.interpreter();
    tcl.call({"wm", "title", ".", std::string(program_title)});
    tcl.call({"wm", "geometry", ".", "600x400"});
    // A failure box holds FFmpeg's long lines and a command line: wrapped at Tk's
    // three inches it would be taller than a laptop's screen. Tk's dialog reads
    // its wrap length from the option database for callers to change.
    tcl.call({"option", "add", "*Dialog.msg.wrapLength", "5i", "startupFile"});

    Status start_status = Status::ready;
    std::string failure;
    try {
        ffmpeg_path = prepare_engine();
    } catch (const std::exception& error) {
        start_status = Status::engine_missing;
        failure = error.what();
    }

    tcl.call({"label", label, "-text", "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)",
              "-bg", "lightgray", "-font", "Arial 14"});
    tcl.call({"pack", label, "-pady", "20", "-padx", "20", "-expand", "1", "-fill", "both"});
    root.accept_file_drops(label, [this](const TclObject& data) { return drop(data); });
    offer_file_chooser(tcl, label, video_kinds(), [this](const TclObject& files) { return drop(files); });
    tcl.create_command("quenfold_escape", [this](const std::vector<TclObject>&) {
        if (running_batches > 0) ask_to_stop();
    });
    tcl.call({"bind", ".", "<Escape>", "quenfold_escape"});

    tcl.call({"label", status_label, "-bd", "1", "-relief", "sunken", "-anchor", "w"});
    show_status(start_status, failure);
    tcl.call({"pack", status_label, "-side", "bottom", "-fill", "x"});
}

bool VideoProcessorApp::drop(const TclObject& data) {
    std::vector<std::string> files;
    for (const auto& element : root.interpreter().split_list(data)) files.push_back(normalize_dropped_path(element));
    if (!ffmpeg_path) {
        // Posted rather than shown here: a modal box inside the drop would hold the
        // drag source waiting for the drop to finish until the box is closed.
        post_message(MessageKind::error, "Error", "Video engine (FFmpeg) not found.");
        return false;
    }
    // At the process limit the system refuses a new thread. Nothing has been
    // posted yet, so the status bar still tells the truth; the box says why.
    try {
        std::thread([this, files = std::move(files), stop = stopping.get_token()] {
            start_processing(files, stop);
        }).detach();
        return true;
    } catch (const std::system_error& failure) {
        post_message(MessageKind::error, "Error",
                     std::string("Failed: Could not start converting this drop: ") + failure.what());
        return false;
    }
}

void VideoProcessorApp::start_processing(const std::vector<std::string>& files, const std::stop_token& stop) {
    root.post([this] { batch_started(); });
    StoppedBatch stopped;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stop.stop_requested())
            stopped.not_converted.push_back(files[i]);
        else
            process_video(files[i], {i + 1, files.size()}, stop, stopped);
    }
    if (!stopped.empty()) {
        std::fprintf(stderr, "%s\n", stopped_report(stopped).c_str());
        auto box = stopped_box(stopped);
        post_message(box.kind, std::move(box.title), std::move(box.text));
    }
    root.post([this] { batch_finished(); });
}

void VideoProcessorApp::process_video(const std::string& file_path, BatchPlace place, const std::stop_token& stop,
                                      StoppedBatch& stopped) {
    try {
        std::optional<RunningConversions::Entry> listed;  // while FFmpeg runs or waits, for the progress bar
        const auto listing = list_while_running(running_conversions, listed, file_path, place);
        auto outcome = convert_video(*ffmpeg_path, file_path, output_guard, listing.on_started, listing.on_output, stop,
                                     listing.on_waiting, listing.on_resumed);
        if (outcome.unlocked) std::fprintf(stderr, "%s\n", unlocked_report(outcome).c_str());
        if (outcome.unrecorded) std::fprintf(stderr, "%s\n", unrecorded_report(outcome).c_str());
        if (outcome.result == ConversionOutcome::Result::stopped) {
            if (outcome.engine_started())
                stopped.stopped = std::move(outcome);
            else
                stopped.not_converted.push_back(file_path);
            return;
        }
        auto box = outcome_box(outcome);
        // A box shows names and FFmpeg's lines shortened; the whole story goes to
        // standard error, where a terminal or the journal keeps it.
        if (!outcome.succeeded()) std::fprintf(stderr, "%s\n", outcome_report(outcome).c_str());
        post_message(box.kind, std::move(box.title), std::move(box.text));
    } catch (const std::exception& failure) {
        // Only what the engine cannot go on from: no memory, a wait that failed.
        post_message(MessageKind::error, "Error", std::string("Failed: ") + failure.what());
    }
}

void VideoProcessorApp::ask_to_stop() {
    if (asking) return;
    asking = true;
    progress.set_paused(true);
    root.ask("Stop",
             "Stop converting? The part being written is closed, whole parts are kept, and files not yet started are "
             "left as they are.",
             [this](bool yes) {
                 asking = false;
                 progress.set_paused(false);
                 if (!yes) return;
                 stopping.request_stop();
                 stopping = std::stop_source();
             });
}

void VideoProcessorApp::show_status(Status status, const std::string& detail) {
    const StatusLook look = [&]() -> StatusLook {
        switch (status) {
            case Status::ready:
                return {"System Ready", "green"};
            case Status::engine_missing:
                return {"Error: Engine not found ({})", "red"};
            case Status::processing:
                return {"Processing... This may take a while. Do not close.", "blue"};
            case Status::done:
                return {"Done! Ready for more.", "green"};
        }
        throw std::logic_error("no look for this status");
    }();
    root.interpreter().call({status_label, "configure", "-text", status_text(look, detail), "-fg", look.color});
}

void VideoProcessorApp::post_message(MessageKind kind, std::string title, std::string text) {
    root.post([this, kind, title = std::move(title), text = std::move(text)] { root.show_message(kind, title, text); });
}

void VideoProcessorApp::batch_started() {
    if (++running_batches == 1) progress.start();
    show_status(Status::processing);
}

// "Done" while another batch still converts would invite closing the window on it.
void VideoProcessorApp::batch_finished() {
    if (--running_batches > 0) return;
    progress.stop();
    show_status(Status::done);
}
