#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/outcome_text.h"
#include "app/progress_display.h"
#include "engine/parts/output_guard.h"
#include "engine/running_conversions.h"
#include "toolkit/tk_root.h"

// The one window: a drop area for video files and a status bar. Each drop, or
// each choice of files in the chooser the drop area opens, becomes a batch that
// a background worker converts one file after another.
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

    // Worker thread: converts files in order, with the status bar telling the
    // user. Once stop is requested, no further file is started, and one box
    // tells what the stop left of the batch.
    void start_processing(const std::vector<std::string>& files, const std::stop_token& stop);

    // Worker thread: converts one source, which stands at place in its batch, and
    // posts a box with the outcome, or notes it in stopped when it was stopped.
    // Never throws.
    void process_video(const std::string& file_path, BatchPlace place, const std::stop_token& stop,
                       StoppedBatch& stopped);

    // UI thread: the Stop button or Escape was pressed. Asks once; Yes stops
    // every batch running, and drops after it start batches of their own as before.
    void ask_to_stop();

    void show_status(Status status, const std::string& detail = "");  // UI thread
    void post_message(MessageKind kind, std::string title, std::string text);
    void batch_started();   // UI thread
    void batch_finished();  // UI thread

    TkRoot& root;
    std::optional<std::string> ffmpeg_path;  // written once, before any worker exists
    const std::string label = ".drop_area";  // the drop area
    const std::string status_label = ".status_bar";
    const std::string progress_row = ".progress";  // between the two while anything converts
    OutputGuard output_guard;
    int running_batches = 0;    // UI thread only, changed by posted calls
    std::stop_source stopping;  // UI thread only: of the batches begun since the last stop
    bool asking = false;        // UI thread only: the question is open
    RunningConversions running_conversions;
    ProgressDisplay progress;
};
