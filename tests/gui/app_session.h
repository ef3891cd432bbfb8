#pragma once

// Runs the real program on the test's X display and reaches it as another Tk
// client would, through Tk's send: reading widgets, delivering drops through the
// drop area's binding, and reading and closing message boxes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AppOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // set or replaced for the program
    std::string program = QUENFOLD_PATH;                           // the program to run
    bool hide_system_ffmpeg = false;  // the usual engine paths hidden in a private mount namespace
    // Shell commands (with the system's PATH) that prepare the program's private
    // mount namespace before it starts, such as mounting a small disk (root only).
    std::string mount_setup{};
    // Run instead of program, such as a terminal session that starts it; the
    // program is then found among its descendants.
    std::vector<std::string> command{};
    // Bytes for the program's standard input, through a pipe that stays open as
    // long as the session; without it, the test's own standard input.
    std::optional<std::string> input{};
    // A file that receives the program's standard error instead of the test's.
    std::string error_file{};
};

struct MessageBoxView {
    std::string title;
    std::string text;
    std::string icon;  // "information", "error" or "question"
};

class AppSession {
public:
    explicit AppSession(const AppOptions& options = {});
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Evaluates script in the program and returns its result.
    std::string send(const std::string& script);

    std::string status_text() { return send(".status_bar cget -text"); }
    std::string status_color() { return send(".status_bar cget -fg"); }

    // Runs the drop area's <<Drop>> binding with %D replaced by data, from the
    // program's event loop, as tkdnd does. Returns at once.
    void drop(const std::string& data);
    // The paths as one Tcl list, quoted as tkdnd quotes them.
    static std::string tcl_list(const std::vector<std::string>& paths);

    // Waits for a box not yet closed by close_box, and reads it.
    MessageBoxView next_box();
    // Closes the open box with its button: "ok", or a question's "yes" or "no".
    void close_box(const std::string& button = "ok");
    // next_box + close_box, for every box expected, in the order they appear.
    std::vector<MessageBoxView> take_boxes(size_t count);
    bool box_open();

    // Gives the keyboard focus to a window of another X client (this test's own),
    // as when the user works in another program.
    static void focus_elsewhere();

    // Records the program's background errors (the report of failed callbacks).
    void record_background_errors();
    std::vector<std::string> background_errors();

    // The program's process id (not that of a command that started it).
    pid_t pid() const { return program; }
    // Waits for the program to end and returns its exit status (-1 on a signal).
    int wait_for_exit();

private:
    pid_t child = -1;
    pid_t program = -1;
    int input_fd = -1;
    std::string app_name;
    bool exited = false;
};

// Polls condition every few milliseconds until it holds; false after timeout.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A Tcl list of the words, for building scripts to send.
std::string tcl_words(const std::vector<std::string>& words);
