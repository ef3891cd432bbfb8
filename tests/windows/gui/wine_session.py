"""The Windows program run under wine on a private X display, for its window tests.

A session starts Xvfb, runs quenfold.exe from a folder under wine, and reaches
the program the way other Windows programs do: scripts run inside it over DDE
(a Windows tclsh running dde_driver.tcl), message boxes are read and closed by
message_box_reader.exe, and files are dropped onto its window by the project's
XDND drag tool from another X client, which wine hands to the program as an
OLE drop.

Facts about wine 8 that shape it:
- A prefix whose server first ran without a display breaks every later window
  program, so the prefix is set up without one, the server is stopped, and each
  session starts it again on its own display.
- Ending a session's server ends every program of the prefix, and a prefix
  half set up fails to start any ("could not load kernel32.dll"): so one
  session at a time has a prefix, under a lock that tests started at once
  (ctest -j) wait for, and the first of them sets the prefix up whole.
- A server outlives its programs by a few seconds; a session waits for it to
  end before the next one starts, or the next window may never be mapped.
- Wine's tclsh reads nothing from a pipe, so its scripts are given as files.

A test may run a second copy of the program in the same session (start_copy),
as a user who starts it twice: each copy has its own DDE server name and its
own boxes.

Run as a program (with the environment the tests get), it sets the prefix up
(wine_session.py prepare) or saves a screenshot of the window: wine_session.py
screenshot FOLDER OUTPUT.png.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time


def setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set (the build's ctest sets it)" % name)
    return value


WINE = setting("QUENFOLD_WINE")
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
if not os.path.exists(WINESERVER):
    WINESERVER = shutil.which("wineserver") or "wineserver"
PREFIX = setting("QUENFOLD_WINE_GUI_PREFIX")
TCLSH = setting("QUENFOLD_WINDOWS_TCLSH")
BOX_READER = setting("QUENFOLD_MESSAGE_BOX_READER")
DRAG_TOOL = setting("QUENFOLD_DRAG_TOOL")
# The main window's title: it ends in the program's name, also while its start
# tells what converts.
MAIN_WINDOW = r"Quenfold \(720p \+ 15min\)$"
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dde_driver.tcl")


def wine_environment(display=None):
    environment = dict(os.environ)
    environment.pop("DISPLAY", None)
    if display:
        environment["DISPLAY"] = display
    environment["WINEPREFIX"] = PREFIX
    environment["WINEDEBUG"] = "-all"
    # No crash debugger, and no offer to install Mono or Gecko, which nothing here
    # needs; no menu builder, which would copy a Start menu link into the build
    # machine's own menus.
    environment["WINEDLLOVERRIDES"] = "winedbg.exe=d;mscoree,mshtml=;winemenubuilder.exe=d"
    # Non-ASCII file names reach the file system by the locale.
    environment["LC_ALL"] = "C.UTF-8"
    return environment


def end_wine_server():
    subprocess.run([WINESERVER, "-k"], env=wine_environment(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINESERVER, "-w"], env=wine_environment(), stdin=subprocess.DEVNULL, timeout=60)


# Written into the prefix once it is whole; wine writes system.reg long before.
PREFIX_MADE = os.path.join(PREFIX, "quenfold-prefix-made")


def prepare_prefix():
    """Sets the prefix up once, without a display, and stops its server. The
    caller holds the prefix's lock."""
    if os.path.exists(PREFIX_MADE):
        return
    # What an interrupted set-up left.
    shutil.rmtree(PREFIX, ignore_errors=True)
    os.makedirs(PREFIX)
    subprocess.run([WINE, "wineboot", "-i"], env=wine_environment(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
    subprocess.run([WINESERVER, "-w"], env=wine_environment(), timeout=300)
    with open(PREFIX_MADE, "w"):
        pass


class PrefixLock:
    """The prefix for this process alone, until released."""

    def __init__(self):
        os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
        self.file = open(PREFIX + ".lock", "w")
        fcntl.flock(self.file, fcntl.LOCK_EX)

    def release(self):
        self.file.close()


def run_wine(command, environment, seconds):
    """Runs a Windows program to its end; returns (status, output, errors).

    Its output goes through files, not pipes: wine's background services,
    started on the way, can keep a pipe open long after the program ended.
    """
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
        done = subprocess.run([WINE, *command], env=environment, stdin=subprocess.DEVNULL, stdout=output,
                              stderr=errors, timeout=seconds)
        output.seek(0)
        errors.seek(0)
        return (done.returncode, output.read().decode("utf-8", "replace"),
                errors.read().decode("utf-8", "replace"))


def unhex(text):
    return bytes.fromhex(text).decode("utf-8")


class MessageBox:
    def __init__(self, title, text, icon):
        self.title, self.text, self.icon = title, text, icon

    def __repr__(self):
        return "MessageBox(%r, %r, %r)" % (self.title, self.text, self.icon)


DISPLAY_TRIES = 5


def start_display():
    """Starts Xvfb on a display number of its choosing; returns the display and
    the server once a client has reached it. A server that announced no number
    or cannot be reached is ended and another one started: a display that did
    not come up is no fault of the program under test."""
    for _ in range(DISPLAY_TRIES):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # To the line break: Xvfb writes the number and its line break apart,
        # and ends when it finds the pipe closed in between.
        with os.fdopen(read_end) as announced:
            line = announced.readline()
        display = ":" + line.strip()
        if line.endswith("\n") and reachable(display):
            return display, server
        server.kill()
        server.wait()
    raise RuntimeError("Xvfb did not start in %d tries" % DISPLAY_TRIES)


def reachable(display):
    """Whether a client can connect to display and read its root window."""
    try:
        reached = subprocess.run(["xprop", "-display", display, "-root", "-notype", "_XKB_RULES_NAMES"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return reached.returncode == 0 and bool(reached.stdout.strip())


class WineSession:
    """quenfold.exe from folder, running under wine on a display of its own."""

    def __init__(self, folder, log_directory, wait_for_window=True, one_processor=False):
        self.folder = folder
        # The DDE server name Tcl gave the program, and whose boxes are read: any
        # quenfold.exe's until own_boxes_only() names its process.
        self.server = "quenfold"
        self.box_owner = "quenfold.exe"
        self.copies = []
        self.wait_for_window = wait_for_window
        # The program and all it starts kept to one processor, so that a
        # conversion takes long enough to be watched whatever the machine.
        self.one_processor = one_processor
        self.log_directory = log_directory
        self.xvfb = None
        self.program = None
        self.log = None
        self.prefix_lock = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *failure):
        self.stop()

    def start(self):
        try:
            self.start_all()
        except BaseException:
            self.stop()
            raise

    def start_all(self):
        self.prefix_lock = PrefixLock()
        prepare_prefix()
        self.display, self.xvfb = start_display()
        self.environment = wine_environment(self.display)
        self.start_program("quenfold-%s.log" % self.display[1:])
        if self.wait_for_window:
            # The first answer over DDE says the window is up.
            self.eval("update; wm title .", timeout=120)

    def start_program(self, log_name):
        self.log = open(os.path.join(self.log_directory, log_name), "wb")
        pinned = ["taskset", "-c", str(min(os.sched_getaffinity(0)))] if self.one_processor else []
        self.program = subprocess.Popen(pinned + [WINE, os.path.join(self.folder, "quenfold.exe")], cwd=self.folder,
                                        env=self.environment, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def start_copy(self, server="quenfold #2"):
        """Starts quenfold.exe from the same folder again, on this display and
        wine server, and returns it once its window is up, reading only its own
        boxes. Tcl names a copy's DDE server by the first of "quenfold",
        "quenfold #2", ... that no running copy holds: server."""
        copy = WineSession(self.folder, self.log_directory)
        copy.display, copy.environment, copy.server = self.display, self.environment, server
        self.copies.append(copy)
        copy.start_program("quenfold-%s-copy-%d.log" % (self.display[1:], len(self.copies)))
        copy.own_boxes_only()
        return copy

    def own_boxes_only(self):
        """From now on reads only the boxes of this copy's process, not another's."""
        self.box_owner = self.eval("update; pid", timeout=120)

    def end_by_force(self):
        """Ends the program as Task Manager's End task does (TerminateProcess),
        leaving the programs it started running."""
        process = self.eval("pid")
        status, output, errors = run_wine(["taskkill", "/F", "/PID", process], self.environment, 120)
        if status != 0:
            raise RuntimeError("taskkill failed (%d): %s" % (status, (output + errors).strip()))
        self.program.wait(timeout=60)

    def engines(self):
        """The process ids of the ffmpeg.exe processes converting in this wine
        prefix now, as the build machine sees them; not one that only looks at
        its source before a conversion ("-hide_banner -nostdin -i SOURCE")."""
        found = []
        for process in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/comm" % process) as name, open("/proc/%s/environ" % process, "rb") as facts, \
                        open("/proc/%s/cmdline" % process, "rb") as command:
                    if name.read().strip() == "ffmpeg.exe" and \
                            ("WINEPREFIX=" + PREFIX).encode() in facts.read().split(b"\0") and \
                            b"-hide_banner" not in command.read().split(b"\0"):
                        found.append(int(process))
            except OSError:
                # Another user's, or ended meanwhile.
                pass
        return found

    def wait_for_exit(self, seconds=60):
        """The program's exit status, once it has ended by itself."""
        status = self.program.wait(timeout=seconds)
        self.program = None
        end_wine_server()
        return status

    def stop(self):
        if self.program is not None:
            end_wine_server()
            for program in [self] + self.copies:
                program.program.wait(timeout=60)
                program.program = None
        for copy in self.copies:
            copy.log.close()
        self.copies = []
        if self.log is not None:
            self.log.close()
            self.log = None
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=30)
            self.xvfb = None
        if self.prefix_lock is not None:
            self.prefix_lock.release()
            self.prefix_lock = None

    def eval_all(self, scripts, timeout=60):
        """Runs each script inside the program; returns [(ok, text)], one pair per script."""
        with tempfile.NamedTemporaryFile("w", suffix=".txt", dir=self.log_directory, delete=False) as file:
            file.write("".join(script.encode("utf-8").hex() + "\n" for script in scripts))
        try:
            status, output, errors = run_wine([TCLSH, DRIVER, self.server, file.name, str(timeout)], self.environment,
                                              timeout + 60)
        finally:
            os.unlink(file.name)
        if status != 0:
            raise RuntimeError("the DDE driver failed (%d): %s" % (status, (output + errors).strip()))
        answers = []
        for line in output.splitlines():
            word, _, payload = line.strip().partition(" ")
            if word in ("ok", "error"):
                answers.append((word == "ok", unhex(payload)))
        if len(answers) != len(scripts):
            raise RuntimeError("the DDE driver answered %d of %d scripts: %r" %
                               (len(answers), len(scripts), output))
        return answers

    def eval(self, script, timeout=60):
        """The result of one script inside the program; raises on its error."""
        ok, text = self.eval_all([script], timeout)[0]
        if not ok:
            raise RuntimeError("%s: %s" % (script, text))
        return text

    def status(self):
        return self.eval("list [.status_bar cget -text] [.status_bar cget -fg]")

    def wait_for_status(self, text, seconds=120):
        """Waits until the status bar shows text; returns what it showed last."""
        deadline = time.monotonic() + seconds
        shown = self.eval(".status_bar cget -text")
        while shown != text and time.monotonic() < deadline:
            time.sleep(0.5)
            shown = self.eval(".status_bar cget -text")
        return shown

    def box_reader(self, seconds=120, button="ok"):
        """Starts looking for the program's next message box; the call returned
        waits until the box is read and its button pressed ("ok", or a
        question's "yes" or "no"), and gives it."""
        output, errors = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        reader = subprocess.Popen([WINE, BOX_READER, self.box_owner, str(seconds), button], env=self.environment,
                                  stdin=subprocess.DEVNULL, stdout=output, stderr=errors)

        def box():
            try:
                status = reader.wait(timeout=seconds + 60)
                output.seek(0)
                errors.seek(0)
                said = (output.read() + errors.read()).decode("utf-8", "replace")
                if status == 3:
                    raise AssertionError("no message box within %d s" % seconds)
                if status != 0:
                    raise AssertionError("the message box reader failed (status %d): %s" % (status, said.strip()))
                output.seek(0)
                lines = output.read().decode("utf-8").splitlines()
                title, text, icon = (unhex(line.strip()) for line in lines[:3])
                return MessageBox(title, text, icon)
            finally:
                output.close()
                errors.close()
        return box

    def next_box(self, seconds=120):
        """Waits for the program's next message box, reads it and presses its OK button."""
        return self.box_reader(seconds)()

    def other_program_box(self):
        """Starts another program that shows a box titled "Error" (wine's msiexec,
        asked nothing) and returns it once the box is up."""
        other = subprocess.Popen([WINE, "msiexec"], env=self.environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Error$"], env=self.environment,
                       stdout=subprocess.DEVNULL, check=True, timeout=60)
        return other

    def drag(self, paths, answer="accepted XdndActionCopy", title=MAIN_WINDOW, at=None):
        """Drags paths onto the window titled title from another X client, as one
        drop, and checks what its XdndFinished answered: answer ("refused" when the
        program refused the drop). at is the point dropped on, "X,Y" in fractions of
        the window's size (its centre when not given)."""
        options = ["--at", at] if at else []
        done = subprocess.run([DRAG_TOOL, *options, title, *paths], env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
        if done.returncode != (2 if answer == "refused" else 0) or "finished: " + answer not in done.stdout:
            raise AssertionError("the drag did not end as %r (%d): %s" %
                                 (answer, done.returncode, (done.stdout + done.stderr).strip()))

    def wait_until_shown(self, title, seconds=120):
        """Waits until a window titled title (a regular expression) is shown."""
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title], env=self.environment,
                       stdout=subprocess.DEVNULL, check=True, timeout=seconds)

    def window_icons(self, seconds=30):
        """The window's icons as wine hands them to the X server (_NET_WM_ICON):
        [(width, height, [ARGB pixel, ...]), ...], once the window has any."""
        window = self.window()
        deadline = time.monotonic() + seconds
        while True:
            shown = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+",
                                    "_NET_WM_ICON"], env=self.environment, capture_output=True, text=True,
                                   timeout=30).stdout
            words = shown.split(" ", 1)
            if words[0] == "_NET_WM_ICON" and words[1][:1].isdigit():
                break
            if time.monotonic() > deadline:
                raise AssertionError("the window has no icon: " + shown.strip())
            time.sleep(0.5)
        numbers = [int(word) for word in words[1].replace(",", " ").split()]
        icons, at = [], 0
        while at < len(numbers):
            width, height = numbers[at], numbers[at + 1]
            icons.append((width, height, numbers[at + 2:at + 2 + width * height]))
            at += 2 + width * height
        return icons

    def window(self):
        """The X window of the program's main window."""
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", MAIN_WINDOW],
                               env=self.environment, capture_output=True, text=True, timeout=30)
        return found.stdout.split()[0]

    def screenshot(self, output):
        """Saves the window as it is on the display, as PNG."""
        window = self.window()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.environment,
                                  capture_output=True, text=True, timeout=30).stdout
        facts = dict(line.split("=", 1) for line in geometry.split())
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                        "%sx%s" % (facts["WIDTH"], facts["HEIGHT"]), "-i",
                        "%s+%s,%s" % (self.display, facts["X"], facts["Y"]), "-frames:v", "1", output],
                       check=True, timeout=60)


if __name__ == "__main__":
    if sys.argv[1:2] == ["prepare"] and len(sys.argv) == 2:
        lock = PrefixLock()
        prepare_prefix()
        lock.release()
    elif sys.argv[1:2] == ["screenshot"] and len(sys.argv) == 4:
        with tempfile.TemporaryDirectory() as logs, WineSession(sys.argv[2], logs) as session:
            session.screenshot(sys.argv[3])
    else:
        sys.exit("usage: wine_session.py prepare | screenshot FOLDER OUTPUT.png")
