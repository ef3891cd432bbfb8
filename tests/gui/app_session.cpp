#include "gui/app_session.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <map>
#include <stdexcept>
#include <thread>

#include "engine/ffmpeg/engine_location.h"
#include "engine/files/lexical_path.h"
#include "engine/process/child_process.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"
#include "toolkit/interpreter.h"

extern char** environ;

namespace {

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) variables[name] = value;
    std::vector<std::string> result;
    result.reserve(variables.size());
    for (const auto& [name, value] : variables) result.push_back(std::string(name).append("=").append(value));
    return result;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] (searched on PATH) with this environment. The child is killed
// when the test process ends, however it ends, so no window outlives its test.
// Descriptors given in streams (not -1) become the child's 0, 2 and 3.
struct Streams {
    int input = -1, error = -1, extra = -1;
};

pid_t spawn_tied_to_us(std::vector<std::string> argv, std::vector<std::string> environment, Streams streams = {}) {
    auto argv_c = c_strings(argv);
    auto environment_c = c_strings(environment);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // A descriptor already at its place (with a standard stream closed, a new
        // pipe takes 0 and 3) keeps its close-on-exec flag through dup2.
        const auto give = [](int fd, int place) {
            if (fd == place)
                fcntl(fd, F_SETFD, 0);
            else if (fd != -1)
                dup2(fd, place);
        };
        give(streams.input, 0);
        give(streams.error, 2);
        give(streams.extra, 3);
        execvpe(argv_c[0], argv_c.data(), environment_c.data());
        _exit(127);
    }
    return child;
}

// What fd gives up to its first line break, that included, or up to its end.
std::string read_line(int fd) {
    std::string line;
    for (char byte = 0; !line.ends_with('\n');) {
        const ssize_t n = read(fd, &byte, 1);
        if (n == -1 && errno == EINTR) continue;
        if (n != 1) break;
        line.push_back(byte);
    }
    return line;
}

// Every test process gets an X server of its own: windows of parallel tests then
// never overlap, and Tk's registry of send names is never shared. The server has
// X authorization on, without which Tk refuses send.
void start_private_display() {
    static test_support::TempDirectory home;
    const auto authority = (home / "Xauthority").string();
    auto cookie = test_support::capture_output({"mcookie"});
    cookie.erase(cookie.find_last_not_of('\n') + 1);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto display = ":" + std::to_string(200 + (getpid() * 31 + attempt * 7919) % 30000);
        test_support::capture_output({"xauth", "-q", "-f", authority, "add", display, ".", cookie});
        // Readable by anyone, so that a test may run the program as another user.
        namespace fs = std::filesystem;
        fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(
            authority, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const pid_t server = spawn_tied_to_us({"Xvfb", display, "-auth", authority, "-nolisten", "tcp", "-screen", "0",
                                               "1280x1024x24", "-displayfd", "3"},
                                              environment_with({}), Streams{.extra = ready[1]});
        close(ready[1]);
        // Xvfb writes the display number once it accepts clients, or exits when the
        // number is taken. It writes the number and its line break apart, and ends
        // when it finds the pipe closed in between: read to the line break.
        const auto announced = read_line(ready[0]);
        close(ready[0]);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XAUTHORITY", authority.c_str(), 1);
        // A server that lost a race for its number can report ready and still be
        // unreachable: take it only once a client has really connected.
        try {
            if (announced.ends_with('\n') &&
                !test_support::capture_output({"xprop", "-root", "-notype", "_XKB_RULES_NAMES"}).empty())
                return;
        } catch (const std::runtime_error&) {
        }
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    throw std::runtime_error("no private X server could be started");
}

// This process's own Tk client, used only to talk to the program under test.
Interpreter& client() {
    static const bool display = (start_private_display(), true);
    static Interpreter tcl;
    static const bool with_tk = (tcl.eval("package require Tk; wm withdraw ."), true);
    (void)display, (void)with_tk;
    return tcl;
}

// Bind-mounts /dev/null over the engine in every directory the locator knows (a
// character device is no executable file), so it finds nothing there.
std::string hide_engines_script() {
    std::string engines;
    for (const auto& directory : well_known_directories())
        engines += " " + describe_command({join_path(directory, "ffmpeg")});
    return "for f in" + engines + R"sh(; do
  if [ -e "$f" ]; then PATH=/usr/sbin:/usr/bin:/sbin:/bin mount --bind /dev/null "$f" || exit 97; fi
done
)sh";
}

// Whether pid is ancestor itself or one of its descendants.
bool descends_from(pid_t pid, pid_t ancestor) {
    while (pid > 1 && pid != ancestor) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may hold anything; the parent's id follows the state.
        const auto after_name = line.rfind(')');
        if (after_name == std::string::npos) return false;
        std::istringstream fields(line.substr(after_name + 1));
        char state = 0;
        fields >> state >> pid;
    }
    return pid == ancestor;
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string tcl_words(const std::vector<std::string>& words) {
    std::string list;
    for (const auto& word : words) {
        if (!list.empty()) list += ' ';
        list += client().call({"list", word}).to_native();
    }
    return list;
}

AppSession::AppSession(const AppOptions& options) {
    std::vector<std::string> argv = {options.program};
    if (options.hide_system_ffmpeg || !options.mount_setup.empty()) {
        // The set-up runs in a subshell, so the program still gets its own PATH;
        // its status is tested apart, since "||" would switch its "set -e" off.
        const auto script = (options.hide_system_ffmpeg ? hide_engines_script() : std::string()) +
                            "(PATH=/usr/sbin:/usr/bin:/sbin:/bin; set -e\n" + options.mount_setup +
                            "\n)\n[ $? -eq 0 ] || exit 98\nexec \"$@\"\n";
        argv.insert(argv.begin(), {"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh"});
    }
    if (!options.command.empty()) argv = options.command;
    client();  // the private display first: the program inherits DISPLAY from us
    Streams streams;
    if (options.input) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        streams.input = ends[0];
        input_fd = ends[1];
        if (write(input_fd, options.input->data(), options.input->size()) !=
            static_cast<ssize_t>(options.input->size()))
            throw std::runtime_error("cannot write the program's input");
    }
    if (!options.error_file.empty()) {
        streams.error = open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (streams.error == -1) throw std::runtime_error("cannot open " + options.error_file);
    }
    child = spawn_tied_to_us(argv, environment_with(options.environment), streams);
    for (const int fd : {streams.input, streams.error})
        if (fd != -1) close(fd);

    // The program registers as "quenfold" (or "quenfold #2" after a program an
    // earlier test killed). Tk's `winfo interps` must not be used to wait for it:
    // it drops names whose window is not labelled yet, which a program is doing for
    // an instant while it registers. So the registry is read as it stands.
    const bool found = wait_until([&] {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) throw std::runtime_error("the program ended at start-up");
        const auto registry = test_support::capture_output({"xprop", "-root", "-notype", "InterpRegistry"});
        for (std::size_t at = 0; (at = registry.find(" quenfold", at)) != std::string::npos; ++at) {
            const auto name = registry.substr(at + 1, registry.find('"', at) - at - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto pid = client().eval("catch {send -- " + tcl_words({name}) + " pid} p; set p").to_native();
            if (!pid.empty() && std::isdigit(static_cast<unsigned char>(pid[0])) &&
                descends_from(std::stoi(pid), child)) {
                app_name = name;
                program = std::stoi(pid);
                return true;
            }
        }
        return false;
    });
    if (!found) throw std::runtime_error("the program's window did not appear");
    // Let the constructor finish and the window map before tests look at it.
    send("update");
}

AppSession::~AppSession() {
    if (input_fd != -1) close(input_fd);
    if (exited) return;
    if (program != child && program > 0) kill(program, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

std::string AppSession::send(const std::string& script) {
    return client().call({"send", "--", app_name, script}).to_native();
}

std::string AppSession::tcl_list(const std::vector<std::string>& paths) {
    return tcl_words(paths);
}

void AppSession::drop(const std::string& data) {
    send("after 0 [list apply {{data} {uplevel #0 [string map [list %D [list $data]] [bind .drop_area <<Drop>>]]}} " +
         tcl_words({data}) + "]");
}

bool AppSession::box_open() {
    return send("expr {[winfo exists .__tk__messagebox] && [wm iconname .__tk__messagebox] eq {Dialog}}") == "1";
}

MessageBoxView AppSession::next_box() {
    if (!wait_until([&] { return box_open(); })) throw std::runtime_error("no message box appeared");
    const auto icon = send(".__tk__messagebox.bitmap cget -image");
    return {send("wm title .__tk__messagebox"), send(".__tk__messagebox.msg cget -text"),
            icon == "::tk::icons::error"         ? "error"
            : icon == "::tk::icons::information" ? "information"
            : icon == "::tk::icons::question"    ? "question"
                                                 : icon};
}

void AppSession::close_box(const std::string& button) {
    // Marked first: the next box has the same window name, and must not be taken for this one.
    send("wm iconname .__tk__messagebox closed-by-test; .__tk__messagebox." + button + " invoke");
}

std::vector<MessageBoxView> AppSession::take_boxes(size_t count) {
    std::vector<MessageBoxView> boxes;
    while (boxes.size() < count) {
        boxes.push_back(next_box());
        close_box();
    }
    return boxes;
}

void AppSession::focus_elsewhere() {
    client().eval(
        "if {![winfo exists .elsewhere]} { toplevel .elsewhere; wm geometry .elsewhere 200x100+900+600 }; "
        "update; focus -force .elsewhere; update");
}

void AppSession::record_background_errors() {
    send("proc bgerror {message} { lappend ::test_errors $message }");
}

std::vector<std::string> AppSession::background_errors() {
    return client().split_list(TclObject(send("expr {[info exists ::test_errors] ? $::test_errors : {}}")));
}

int AppSession::wait_for_exit() {
    int status = 0;
    waitpid(child, &status, 0);
    exited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
