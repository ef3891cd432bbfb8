#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/progress_display.h"
#include "engine/output_guard.h"
#include "engine/running_conversions.h"
#include "toolkit/tk_root.h"

// The one window: a drop area for video files and a status bar. Each drop becomes
// a batch that a background worker converts one file after another.
class VideoProcessorApp {
public:
    // Builds the window on root and looks for the engine; a missing engine shows in
    // the status bar and does not stop the construction.
    explicit VideoProcessorApp(TkRoot& root);

    // UI thread: a drop's data (a Tcl list of paths) becomes a batch for a new
    // worker; true when it did. Without an engine, or when the system refuses a
    // worker, an error box says why. Throws TclError for data that is not a
    // well-formed list.
    bool drop(const TclObject& data);

private:
    enum class Status { ready, engine_missing, processing, done };

    // Worker thread: converts files in order, with the status bar telling the user.
    void start_processing(const std::vector<std::string>& files);

    // Worker thread: converts one source, which stands at place in its batch, and
    // posts a box with the outcome. Never throws.
    void process_video(const std::string& file_path, BatchPlace place);

    void show_status(Status status, const std::string& detail = "");  // UI thread
    void post_message(MessageKind kind, std::string title, std::string text);
    void batch_started();   // UI thread
    void batch_finished();  // UI thread

    TkRoot& root;
    std::optional<std::string> ffmpeg_path;  // written once, before any worker exists
    const std::string label = ".drop_area";  // the drop area
    const std::string status_label = ".status_bar";
    OutputGuard output_guard;
    int running_batches = 0;  // UI thread only, changed by posted calls
    RunningConversions running_conversions;
    ProgressDisplay progress;
};
