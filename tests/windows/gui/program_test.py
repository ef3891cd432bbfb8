#!/usr/bin/env python3
"""The Windows program as a user meets it: unpacked from its ZIP into a folder
whose path has spaces and accents, run under wine, files dragged onto it from
another X client, the bundled ffmpeg.exe converting them, the native message
boxes read and closed. The parts are checked with the build machine's ffprobe.

Needs the environment the build's ctest gives it (see wine_session.py) and
QUENFOLD_ZIP. Takes about two minutes.
"""
import contextlib
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

import wine_session
from wine_session import WineSession

ZIP = wine_session.setting("QUENFOLD_ZIP")
# The program unpacked, and its files dropped, as deep as a build in a checkout
# in the projects folder of a user: every name a box shows is past the 80
# characters it shows whole, and the program's folder stays well under the 260
# past which wine 8 starts no program. That depth is the scratch folder's own,
# under a temporary folder made for the run, so that it is the same wherever
# the build is.
SCRATCH_LENGTH = 120
READY = ("System Ready", "green")
DONE = ("Done! Ready for more.", "green")


def unpack(into):
    """The ZIP's one folder, unpacked under into; returns the folder."""
    os.makedirs(into)
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(into)
        top = {name.split("/")[0] for name in archive.namelist()}
    if len(top) != 1:
        raise AssertionError("the ZIP holds more than one folder: %s" % sorted(top))
    folder = os.path.join(into, top.pop())
    # zipfile drops the execute bits, which wine wants on programs.
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith((".exe", ".dll")):
                os.chmod(os.path.join(root, name), 0o755)
    return folder


def make_video(path, seconds=2, picture="testsrc=s=64x48:r=1"):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi",
                    "-i", "sine=r=8000", "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                    "aac", "-shortest", "-f", "matroska", path], check=True, timeout=60)


def streams(path):
    """(codec, height) of each stream, as the build machine's ffprobe reads them."""
    shown = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,height", "-of", "json",
                            path], check=True, capture_output=True, text=True, timeout=60)
    return [(stream["codec_name"], stream.get("height")) for stream in json.loads(shown.stdout)["streams"]]


def decoded_frames(path):
    """The video frames of path, each decoded by the build machine's ffprobe,
    which must report no error on the way (a part two writers made does)."""
    read = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                           "stream=nb_read_frames", "-of", "csv=p=0", path], capture_output=True, text=True,
                          timeout=120)
    if read.returncode != 0 or read.stderr.strip():
        raise AssertionError("%s does not decode whole: %s" % (path, read.stderr.strip()))
    return int(read.stdout)


def windows_path(path):
    """How a program under wine names a file of the build machine."""
    return "Z:" + path.replace("/", "\\")


def shown_name(name, longest=80):
    """A name as the program's boxes show it: cut in the middle to at most
    longest characters, its start and end kept with "…" between. (The names
    here hold no control characters, which a box would also write visibly.)"""
    if len(name) <= longest:
        return name
    kept = (longest - 1) // 2
    return name[:kept] + "\u2026" + name[len(name) - kept:]


def windows_quoted(argument):
    """An argument as a Windows command line carries one without quotes or
    backslashes of its own."""
    return '"%s"' % argument if " " in argument else argument


def deep_folder(base, length):
    """A folder under base whose path, as a program under wine names it, is at
    least length characters long (not made yet)."""
    path, depth = base, 0
    while len(windows_path(path)) < length:
        path = os.path.join(path, "%d dossier très profond, Ordner ganz tief 深い フォルダ" % depth)
        depth += 1
    return path


def scratch_folder(length):
    """A new folder under a new temporary one, whose path, as a program under
    wine names it, is length characters long; gives (the temporary folder, the
    scratch folder)."""
    root = tempfile.mkdtemp(prefix="quenfold-program-test-")
    room = length - len(windows_path(root)) - 1
    if room < 1:
        os.rmdir(root)
        raise RuntimeError("the temporary folder %s leaves no room for a scratch folder of %d characters" %
                           (root, length))
    name = "a folder as deep as the build of a checkout in the projects folder of a user with its tests"
    name = name[:room].rstrip().ljust(room, "_")
    folder = os.path.join(root, name)
    os.makedirs(folder)
    return root, folder


def setUpModule():
    global SCRATCH_ROOT, SCRATCH, PROGRAM, PROGRAM_WITHOUT_ENGINE, DEEP_PROGRAM
    SCRATCH_ROOT, SCRATCH = scratch_folder(SCRATCH_LENGTH)
    PROGRAM = unpack(os.path.join(SCRATCH, "Programmes Qué fold"))
    DEEP_PROGRAM = unpack(deep_folder(os.path.join(SCRATCH, "programme profond"), 300))
    PROGRAM_WITHOUT_ENGINE = unpack(os.path.join(SCRATCH, "sans moteur"))
    os.remove(os.path.join(PROGRAM_WITHOUT_ENGINE, "ffmpeg.exe"))


def tearDownModule():
    shutil.rmtree(SCRATCH_ROOT)


class Window(unittest.TestCase):
    def test_shows_the_drop_area_and_the_ready_status_bar(self):
        expected = [
            ("wm title .", "Quenfold (720p + 15min)"),
            ("list [winfo width .] [winfo height .]", "600 400"),
            (".drop_area cget -text", "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)"),
            (".drop_area cget -bg", "lightgray"),
            (".drop_area cget -font", "Arial 14"),
            ("pack info .drop_area",
             "-in . -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 20 -pady 20 -side top"),
            ("list [.status_bar cget -text] [.status_bar cget -fg]", "{System Ready} green"),
            ("list [.status_bar cget -bd] [.status_bar cget -relief] [.status_bar cget -anchor]", "1 sunken w"),
            ("pack info .status_bar",
             "-in . -anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady 0 -side bottom"),
            # Tcl and its packages come from the program's own folder.
            ("file nativename [info library]", windows_path(os.path.join(PROGRAM, "lib", "tcl8.6"))),
            ("package present tkdnd", "2.9.5"),
        ]
        with WineSession(PROGRAM, SCRATCH) as app:
            answers = app.eval_all([script for script, _ in expected])
        for (script, wanted), (ok, shown) in zip(expected, answers):
            with self.subTest(script=script):
                self.assertTrue(ok, shown)
                self.assertEqual(shown, wanted)

    def test_the_title_bar_shows_the_programs_icon_in_every_size(self):
        with WineSession(PROGRAM, SCRATCH) as app:
            icons = app.window_icons()
        # The large one is the program's own 128-pixel image, not one Windows scaled.
        self.assertIn((128, 128), [(width, height) for width, height, _ in icons])
        for width, height, pixels in icons:
            # The launcher's artwork, sampled where a 128-pixel rendering has its
            # transparent corner, its blue ground and the orange of its first frame.
            def pixel(x, y):
                return pixels[(y * height // 128) * width + x * width // 128]
            with self.subTest(size="%dx%d" % (width, height)):
                self.assertEqual([pixel(0, 0), pixel(64, 12), pixel(20, 50)], [0x00000000, 0xff24507a, 0xffe8843c])

    def test_without_an_engine_the_status_is_red_and_a_drop_is_refused(self):
        source = os.path.join(SCRATCH, "refused.mkv")
        make_video(source)
        with WineSession(PROGRAM_WITHOUT_ENGINE, SCRATCH) as app:
            self.assertEqual(app.eval("list [.status_bar cget -text] [.status_bar cget -fg]"),
                             "{Error: Engine not found (ffmpeg.exe was not found in PATH)} red")
            self.assertEqual(app.eval("list [.drop_area cget -bg] [winfo width .drop_area]"), "lightgray 560")
            # Another program's box, up first under the same title, is not the
            # program's, however soon the reader looks.
            other = app.other_program_box()
            try:
                reading = app.box_reader()
                time.sleep(2)
                app.drag([source], answer="refused")
                box = reading()
            finally:
                other.kill()
                other.wait(timeout=60)
            self.assertEqual((box.title, box.text, box.icon), ("Error", "Video engine (FFmpeg) not found.", "error"))
            self.assertEqual(app.eval(".status_bar cget -text"),
                             "Error: Engine not found (ffmpeg.exe was not found in PATH)")
        self.assertFalse(os.path.exists(os.path.join(SCRATCH, "refused_part000.mp4")))


    def test_a_start_up_failure_is_told_in_a_box_and_ends_the_program(self):
        broken = unpack(os.path.join(SCRATCH, "sans tkdnd"))
        shutil.rmtree(os.path.join(broken, "lib", "tkdnd2.9.5"))
        with WineSession(broken, SCRATCH, wait_for_window=False) as app:
            box = app.next_box()
            self.assertEqual((box.title, box.icon), ("Quenfold", "error"))
            self.assertTrue(box.text.startswith("Quenfold cannot start: cannot load the drag-and-drop extension tkdnd: "),
                            box.text)
            self.assertEqual(app.wait_for_exit(), 1)


class Drops(unittest.TestCase):
    def test_files_with_awkward_names_in_one_drop_are_each_converted_beside_themselves(self):
        folder = os.path.join(SCRATCH, "vidéos à couper")
        os.makedirs(folder)
        names = ["plain.mkv", "with space.mkv", "café ☃.mkv", "会議 録画.mkv", "🎬 clip.mkv", "{braced}.mkv",
                 "a{b.mkv", "100% real.mkv", "it's.mov"]
        sources = [os.path.join(folder, name) for name in names]
        for source in sources:
            make_video(source)
        with WineSession(PROGRAM, SCRATCH) as app:
            self.assertEqual(app.eval("list [.status_bar cget -text] [.status_bar cget -fg]"), "{System Ready} green")
            app.drag(sources)
            boxes = [app.next_box() for _ in names]
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
            self.assertEqual(app.eval(".status_bar cget -fg"), DONE[1])
        for name, box in zip(names, boxes):
            with self.subTest(name=name):
                self.assertEqual((box.title, box.text, box.icon), ("Success", "Finished: " + name, "information"))
                stem = os.path.splitext(name)[0]
                part = os.path.join(folder, stem + "_part000.mp4")
                self.assertTrue(os.path.exists(part), "no %s" % part)
                self.assertEqual(streams(part), [("h264", 720), ("aac", None)])
                self.assertFalse(os.path.exists(os.path.join(folder, stem + "_part001.mp4")))
        made = sorted(os.listdir(folder))
        self.assertEqual(made, sorted(names + [os.path.splitext(name)[0] + "_part000.mp4" for name in names]))

    def test_files_dropped_onto_an_open_box_and_beside_it_are_converted_and_the_box_stays(self):
        folder = os.path.join(SCRATCH, "sur la boîte")
        os.makedirs(folder)
        names = ["first.mkv", "onto the box.mkv", "beside it.mkv"]
        sources = [os.path.join(folder, name) for name in names]
        for source in sources:
            make_video(source, 1)
        with WineSession(PROGRAM, SCRATCH) as app:
            app.drag(sources[:1])
            app.wait_until_shown("^Success$")
            # The box opens over the window's centre, where users drop.
            app.drag(sources[1:2], title="^Success$")
            app.drag(sources[2:], at="0.1,0.5")
            boxes = [app.next_box(), app.next_box(), app.next_box()]
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
        # The first box stayed open through both drops; theirs followed it.
        self.assertEqual(boxes[0].text, "Finished: first.mkv")
        self.assertEqual(sorted(box.text for box in boxes[1:]), sorted("Finished: " + name for name in names[1:]))
        for name in names:
            with self.subTest(name=name):
                self.assertEqual(streams(os.path.join(folder, name[:-4] + "_part000.mp4")),
                                 [("h264", 720), ("aac", None)])


class Progress(unittest.TestCase):
    """What converts, as the title and the task bar button tell it."""

    def test_the_title_and_the_task_bar_button_tell_the_figure_while_converting_and_nothing_at_rest(self):
        folder = os.path.join(SCRATCH, "progrès")
        os.makedirs(folder)
        source = os.path.join(folder, "séance ☃.mkv")
        # Long enough under wine for the one-second tick to see it converting.
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25", "-t", "12",
                        "-c:v", "mpeg4", "-q:v", "2", "-f", "matroska", source], check=True, timeout=60)
        at_rest = "Quenfold (720p + 15min)"
        with WineSession(PROGRAM, SCRATCH) as app:
            self.assertEqual(app.eval_all(["wm title .", "quenfold_taskbar_calls"]),
                             [(True, at_rest), (True, "none -1 0 {}")])
            # Each tick's title and what the button was last told (its state, its
            # value, the calls made, the failed ones), recorded inside the program,
            # so watching costs it nothing between ticks.
            app.eval("set ::seen {}; trace add execution quenfold_progress_tick leave "
                     "{apply {args {lappend ::seen \"[wm title .]\\t[quenfold_taskbar_calls]\"}}}")
            reading = app.box_reader()
            app.drag([source])
            box = reading()
            self.assertEqual((box.title, box.text), ("Success", "Finished: séance ☃.mkv"))
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
            seen = app.eval("join $::seen \\n").splitlines()
            title, calls = app.eval('return "[wm title .]\\t[quenfold_taskbar_calls]"').split("\t")
        self.assertEqual(title, at_rest)
        state, _, made, failed = calls.split(" ", 3)
        self.assertEqual((state, failed), ("none", "{}"))
        self.assertGreater(int(made), 2)
        figures = []
        for tick in seen:
            with self.subTest(tick=tick):
                title, calls = tick.split("\t")
                state, value, _, failed = calls.split(" ", 3)
                self.assertEqual(failed, "{}")
                if title[:1].isdigit():
                    percent = int(title.split("%")[0])
                    self.assertEqual(title, "%d%% · séance ☃.mkv – %s" % (percent, at_rest))
                    self.assertEqual((state, int(value)), ("normal", percent))
                    figures.append(percent)
                else:
                    # Before FFmpeg has told the source's length.
                    self.assertIn(title, (at_rest, "séance ☃.mkv – " + at_rest))
                    self.assertIn(state, ("none", "indeterminate"))
        self.assertTrue(figures, "no tick showed a figure: %r" % seen)
        self.assertEqual(figures, sorted(figures))


class Choosing(unittest.TestCase):
    """Files chosen in the system's own dialog, which a click on the drop area opens."""

    def test_files_typed_into_the_systems_dialog_are_converted_as_one_drop(self):
        folder = os.path.join(SCRATCH, "chosen")
        os.makedirs(folder)
        names = ["second.mkv", "first.mkv"]
        for name in names:
            make_video(os.path.join(folder, name), 1)
        with WineSession(PROGRAM, SCRATCH) as app:
            app.eval("event generate .drop_area <ButtonPress-1> -x 30 -y 30; "
                     "event generate .drop_area <ButtonRelease-1> -x 30 -y 30")
            app.wait_until_shown("^Open$")
            focus_dialog(app)
            # The dialog opens with the focus in its name field: into the folder,
            # then both names at once, as a user types them.
            type_keys(app, windows_path(folder))
            type_keys(app, " ".join('"%s"' % name for name in names))
            boxes = [app.next_box(), app.next_box()]
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
        self.assertEqual(sorted(box.text for box in boxes), sorted("Finished: " + name for name in names))
        for name in names:
            with self.subTest(name=name):
                self.assertEqual(streams(os.path.join(folder, name[:-4] + "_part000.mp4")),
                                 [("h264", 720), ("aac", None)])

    def test_cancel_leaves_everything_as_it_was(self):
        with WineSession(PROGRAM, SCRATCH) as app:
            app.eval("focus -force .drop_area; event generate .drop_area <Control-o>")
            app.wait_until_shown("^Open$")
            focus_dialog(app)
            subprocess.run(["xdotool", "key", "Escape"], env=app.environment, check=True, timeout=30)
            deadline = time.monotonic() + 60
            while subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Open$"], env=app.environment,
                                 capture_output=True, text=True, timeout=30).stdout.strip():
                self.assertLess(time.monotonic(), deadline, "the dialog stayed open")
                time.sleep(0.5)
            self.assertEqual(app.status(), "{System Ready} green")
            self.assertEqual(app.eval("winfo exists .progress"), "0")


def focus_dialog(app):
    """Gives the system's Open dialog the keyboard focus, as a click on it
    would (the display has no window manager to do it)."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Open$"],
                           env=app.environment, capture_output=True, text=True, timeout=60, check=True)
    window = found.stdout.split()[0]
    subprocess.run(["xdotool", "mousemove", "--window", window, "100", "100"], env=app.environment, check=True,
                   timeout=30)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=app.environment, check=True, timeout=30)
    time.sleep(1)


def type_keys(app, text):
    """Types text and presses Enter, into whichever window has the focus."""
    subprocess.run(["xdotool", "type", "--delay", "20", text], env=app.environment, check=True, timeout=60)
    subprocess.run(["xdotool", "key", "Return"], env=app.environment, check=True, timeout=30)
    time.sleep(1)


class Attention(unittest.TestCase):
    """A box that opens while another program is in front."""

    def test_a_box_that_opens_behind_another_program_flashes_its_owner(self):
        with WineSession(PROGRAM, SCRATCH) as app:
            self.assertEqual(app.eval("quenfold_attention_calls"), "0 0")
            other = app.other_program_box()
            try:
                reading = app.box_reader()
                app.eval("after 0 {uplevel #0 [string map [list %D [list [list Z:/nonexistent/clip.mov]]] "
                         "[bind .drop_area <<Drop>>]]}")
                box = reading()
                calls = app.eval("quenfold_attention_calls")
            finally:
                other.kill()
                other.wait(timeout=60)
        self.assertEqual(box.title, "Error")
        # Made once, and it did not fail.
        self.assertEqual(calls, "1 0")


class LongPaths(unittest.TestCase):
    """Paths past the old limit of 260 characters, which synced folders reach."""

    def test_from_a_folder_of_300_characters_the_program_starts_and_tells_whether_its_engine_can(self):
        engine = windows_path(os.path.join(DEEP_PROGRAM, "ffmpeg.exe"))
        self.assertGreater(len(engine), 300)
        source = os.path.join(SCRATCH, "from deep.mkv")
        make_video(source)
        with WineSession(DEEP_PROGRAM, SCRATCH) as app:
            self.assertEqual(app.eval("file nativename [info nameofexecutable]"),
                             windows_path(os.path.join(DEEP_PROGRAM, "quenfold.exe")))
            self.assertEqual(app.eval("file nativename [info library]"),
                             windows_path(os.path.join(DEEP_PROGRAM, "lib", "tcl8.6")))
            self.assertEqual(app.eval("package present tkdnd"), "2.9.5")
            text, colour = app.eval(".status_bar cget -text"), app.eval(".status_bar cget -fg")
            app.drag([source], answer="accepted XdndActionCopy" if (text, colour) == READY else "refused")
            box = app.next_box()
        if (text, colour) == READY:
            # Windows 10 and later start a program by its long name.
            self.assertEqual((box.title, box.text), ("Success", "Finished: from deep.mkv"))
        else:
            # Wine 8 starts none from that deep: the status bar and the box say so.
            self.assertEqual(colour, "red")
            self.assertTrue(text.startswith("Error: Engine not found (%s cannot be started: its path of %d characters "
                                            "is longer than the system starts programs by (" % (engine, len(engine))),
                            text)
            self.assertTrue(text.endswith("); move its folder to a shorter path)"), text)
            self.assertEqual((box.title, box.text), ("Error", "Video engine (FFmpeg) not found."))

    def test_a_source_of_300_characters_dropped_for_real_is_converted_beside_itself(self):
        folder = deep_folder(os.path.join(SCRATCH, "vidéos profondes"), 300)
        os.makedirs(folder)
        source = os.path.join(folder, "talk.mkv")
        self.assertGreater(len(windows_path(source)), 300)
        make_video(source)
        with WineSession(PROGRAM, SCRATCH) as app:
            app.drag([source])
            box = app.next_box()
        self.assertEqual((box.title, box.text, box.icon), ("Success", "Finished: talk.mkv", "information"))
        part = os.path.join(folder, "talk_part000.mp4")
        self.assertTrue(os.path.exists(part))
        self.assertEqual(streams(part), [("h264", 720), ("aac", None)])
        self.assertEqual(sorted(os.listdir(folder)), ["talk.mkv", "talk_part000.mp4"])


class Failures(unittest.TestCase):
    def test_a_text_file_named_mkv_and_a_folder_fail_each_with_an_error_box(self):
        folder = os.path.join(SCRATCH, "échecs")
        os.makedirs(os.path.join(folder, "a folder"))
        with open(os.path.join(folder, "notes.mkv"), "w") as text:
            text.write("not a video\n")
        sources = [os.path.join(folder, "notes.mkv"), os.path.join(folder, "a folder")]
        with WineSession(PROGRAM, SCRATCH) as app:
            app.drag(sources)
            boxes = [app.next_box(), app.next_box()]
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
        for source, box in zip(sources, boxes):
            with self.subTest(source=source):
                self.assertEqual((box.title, box.icon), ("Error", "error"))
                name = os.path.basename(source)
                self.assertTrue(box.text.startswith("Failed: " + name + "\n"), box.text)
                # The drop arrived as Z:/… and was made a native path before FFmpeg saw it;
                # the box names the folder once (shortened, as every name in a box, from a
                # folder this deep), then the command as CreateProcessW was given it, with the
                # files by name: double quotes, never a POSIX shell's single ones.
                folder_line = "\n\nIn the folder " + shown_name(windows_path(folder)) + ":\n"
                self.assertIn("\u2026", folder_line)
                self.assertIn(folder_line, box.text)
                command, ending = box.text.split(folder_line)[1].split("\n")
                # The program's name always in quotes, as CreateProcessW reads it.
                engine = shown_name(windows_path(os.path.join(PROGRAM, "ffmpeg.exe")))
                self.assertIn("\u2026", engine)
                self.assertTrue(command.startswith('"%s" -y -i ' % engine), command)
                self.assertTrue(command.endswith(windows_quoted(os.path.splitext(name)[0] + "_part%03d.mp4")),
                                command)
                self.assertNotIn("'", command)
                self.assertIn(" -i %s -vf scale=-2:720 " % windows_quoted(name), command)
                self.assertTrue(ending.startswith("It returned exit status "), ending)
        self.assertIn("\nThis file is not a video that FFmpeg can read, or it is damaged", boxes[0].text)
        # Told from what the program found at the path, not from FFmpeg for Windows'
        # words for a folder ("No such file or directory").
        self.assertIn("\nThis is a folder, not a video file.\n", boxes[1].text)
        self.assertEqual(sorted(os.listdir(folder)), ["a folder", "notes.mkv"])
        self.assertEqual(os.listdir(os.path.join(folder, "a folder")), [])


STOP_QUESTION = ("Stop converting? The part being written is closed, whole parts are kept, and files not yet "
                 "started are left as they are.")


# Notes, in order inside the program, what the task bar button was last told
# (its state, value, calls made, failed calls) with the window's title: at each
# tick, as the Stop question opens ("asked") and closes ("answered"), and as the
# window comes to rest ("done", which also touches the file MARKER). Nothing
# promises that a script from outside is served while a native box is open, so
# the notes are read after it has closed.
NOTE_THE_TASK_BAR = r"""
set ::seen {}
proc ::note {event} {lappend ::seen "$event\t[wm title .]\t[quenfold_taskbar_calls]"}
trace add execution quenfold_progress_tick leave {apply {args {::note tick}}}
trace add execution tk_messageBox enter {apply {{command op} {
    if {[dict get [lrange $command 1 end] -title] eq "Stop"} {::note asked}}}}
trace add execution tk_messageBox leave {apply {{command code result op} {
    if {[dict get [lrange $command 1 end] -title] eq "Stop"} {::note answered}}}}
trace add execution .status_bar leave {apply {{command code result op} {
    if {"Done! Ready for more." in $command} {::note done; close [open {MARKER} w]}}}}
"""


class Stop(unittest.TestCase):
    def press_stop(self, app, answer):
        reading = app.box_reader(button=answer)
        # From the event loop: the question's own loop would hold up this script.
        app.eval("after 0 {.progress.stop invoke}")
        self.answered(reading)

    def answered(self, reading):
        box = reading()
        self.assertEqual((box.title, box.text, box.icon), ("Stop", STOP_QUESTION, "question"))

    def assertTold(self, note, state, value=None):
        """The note's button was last told state (and value), with no call failed."""
        told_state, told_value, _, failed = note[2].split(" ", 3)
        self.assertEqual((told_state, failed), (state, "{}"), note)
        if value is not None:
            self.assertEqual(int(told_value), value, note)

    def between(self, notes, first, last):
        """The ticks noted after notes[first] and before notes[last]."""
        return [note for note in notes[first + 1:last] if note[0] == "tick"]

    def test_a_batch_stopped_during_its_first_file_keeps_the_whole_part_and_starts_no_other(self):
        """The bundled ffmpeg.exe is told "q" on the pipe quenfold.exe made its
        standard input, and closes its part as a whole MP4."""
        folder = os.path.join(SCRATCH, "arrêt demandé")
        os.makedirs(folder)
        sources = [os.path.join(folder, name) for name in ("a.mkv", "b.mkv", "c.mkv")]
        # A minute at 25 frames a second, scaled up to 720 lines on one processor.
        make_video(sources[0], 60, "testsrc=s=320x240:r=25")
        for source in sources[1:]:
            shutil.copyfile(sources[0], source)
        # Before FFmpeg has told the source's length the bar moves with no
        # figure: its value then is only where the animation stands.
        figure = ("expr {[winfo exists .progress.bar] && [.progress.bar cget -mode] eq {determinate} ? "
                  "[.progress.bar cget -value] : -1}")
        at_rest = os.path.join(SCRATCH, "at rest")
        with WineSession(PROGRAM, SCRATCH, one_processor=True) as app:
            app.eval(NOTE_THE_TASK_BAR.replace("MARKER", "Z:" + at_rest))
            app.drag(sources)
            deadline = time.monotonic() + 120
            while float(app.eval(figure)) <= 0 or app.eval("winfo ismapped .progress.stop") != "1":
                self.assertLess(time.monotonic(), deadline, "the conversion did not begin")
                time.sleep(0.3)
            self.press_stop(app, "no")
            at_no = float(app.eval(figure))
            while float(app.eval(figure)) <= at_no:
                self.assertLess(time.monotonic(), deadline, "the conversion did not go on after No")
                time.sleep(0.3)
            self.press_stop(app, "yes")
            asked = time.monotonic()
            box = app.next_box()
            print("the stopped box came %.2f s after Yes" % (time.monotonic() - asked))
            self.assertEqual((box.title, box.icon), ("Stopped", "information"))
            # Not ended by force: it ended when asked.
            self.assertEqual(box.text, "Stopped: a.mkv\nKept the whole part: a_part000.mp4.\n"
                                       "Not converted: b.mkv, c.mkv.")
            self.assertEqual(app.wait_for_status(DONE[0]), DONE[0])
            self.assertEqual(app.eval("winfo exists .progress"), "0")
            self.assertEqual(sorted(os.listdir(folder)), ["a.mkv", "a_part000.mp4", "b.mkv", "c.mkv"])
            self.assertEqual(streams(os.path.join(folder, "a_part000.mp4")), [("h264", 720), ("aac", None)])

            # The question opened as the next batch begins, and answered once
            # it has ended: the button stays at rest. A few seconds of FFmpeg's
            # work, so that ticks are likely to come while both are there.
            os.remove(at_rest)
            app.eval("set ::ask_once {apply {args {trace remove execution ttk::progressbar leave $::ask_once; "
                     "after 0 {.progress.stop invoke}}}}; trace add execution ttk::progressbar leave $::ask_once")
            following = os.path.join(folder, "next.mkv")
            make_video(following, 5, "testsrc=s=320x240:r=25")
            app.drag([following])
            deadline = time.monotonic() + 120
            while not os.path.exists(at_rest):
                self.assertLess(time.monotonic(), deadline, "the next drop did not end under the question")
                time.sleep(0.3)
            self.answered(app.box_reader(button="no"))
            box = app.next_box()
            self.assertEqual((box.title, box.text), ("Success", "Finished: next.mkv"))
            notes = [tuple(note.split("\t")) for note in app.eval("join $::seen \\n").splitlines()]
            last = app.eval("quenfold_taskbar_calls")
        at = [index for index, note in enumerate(notes) if note[0] != "tick"]
        self.assertEqual([notes[index][0] for index in at],
                         ["asked", "answered", "asked", "answered", "done", "asked", "done", "answered"], notes)
        for note in notes:
            self.assertEqual(note[2].split(" ", 3)[3], "{}", note)
        # Asked: the paused colour, the figure kept, for as long as the question is open.
        before = self.between(notes, -1, at[0])
        self.assertTrue(before, notes)
        self.assertTold(before[-1], "normal")
        self.assertTold(notes[at[0]], "paused", int(before[-1][2].split()[1]))
        for question in (0, 2):
            for note in [notes[at[question]], *self.between(notes, at[question], at[question + 1]),
                         notes[at[question + 1]]]:
                self.assertTold(note, "paused")
        # No: the figure again, as the title tells it.
        after_no = self.between(notes, at[1], at[2])
        self.assertTrue(after_no, notes)
        self.assertTold(after_no[0], "normal", int(after_no[0][1].split("%")[0]))
        # Yes: no longer paused while FFmpeg ends, then at rest.
        for note in self.between(notes, at[3], at[4]):
            self.assertNotEqual(note[2].split()[0], "paused", note)
        self.assertTold(notes[at[4]], "none", -1)
        # The question outlasted the batch: paused while both were there (a tick
        # before FFmpeg is under way tells the button nothing yet), at rest once
        # the batch ended, and still at rest once the question closed.
        self.assertTold(notes[at[5]], "none", -1)
        states = "".join(note[2].split()[0][0] for note in self.between(notes, at[5], at[6]))
        self.assertRegex(states, "^n*p*$", notes)
        for note in (notes[at[6]], notes[at[7]], ("now", "", last)):
            self.assertTold(note, "none", -1)
        self.assertEqual(last, notes[at[7]][2])


# Beside the bar, in the window's first size, while a copy waits for another's FFmpeg.
WAITING = "Waiting for another to end"
# A window at rest; one that converts tells what in its title.
AT_REST = r"^Quenfold \(720p \+ 15min\)$"


@contextlib.contextmanager
def held_engine(app, seconds=120):
    """Waits for the one ffmpeg.exe running in the session's prefix and holds it
    (SIGSTOP, as a debugger holds a program) until the block ends: it lives, as
    does whatever it holds open, but converts nothing meanwhile. Gives its
    process id."""
    deadline = time.monotonic() + seconds
    while not app.engines():
        if time.monotonic() > deadline:
            raise AssertionError("no ffmpeg.exe started within %d s" % seconds)
        time.sleep(0.05)
    engine, = app.engines()
    os.kill(engine, signal.SIGSTOP)
    try:
        yield engine
    finally:
        os.kill(engine, signal.SIGCONT)


def beside_the_bar(app):
    """The bar's mode, the text beside it and whether that text is shown, as a
    Tcl list; empty at rest."""
    return app.eval("if {[winfo exists .progress.bar]} {list [.progress.bar cget -mode] "
                    "[.progress.figure cget -text] [winfo ismapped .progress.figure]}")


def shows_waiting(app, seconds=120):
    """Whether the bar moves without a figure and the text beside it says the
    program waits for another, within seconds."""
    deadline = time.monotonic() + seconds
    while beside_the_bar(app) != "indeterminate {%s} 1" % WAITING:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.3)
    return True


class OtherCopies(unittest.TestCase):
    """quenfold.exe started twice, or again after it was ended while its
    ffmpeg.exe went on: one ffmpeg.exe at a time writes a set of parts. The
    first one's ffmpeg.exe is held while the second copy is given the same file,
    which would start a second writer at once if nothing claimed the parts."""

    def setUp(self):
        self.folder = os.path.join(SCRATCH, self.id().rsplit(".", 1)[1][:40])
        os.makedirs(self.folder)
        self.source = os.path.join(self.folder, "clip.mkv")
        # Long enough to be caught converting, whatever the machine.
        make_video(self.source, 20, "testsrc=s=320x240:r=25")

    def expect_whole_part(self):
        self.assertEqual(sorted(os.listdir(self.folder)), ["clip.mkv", "clip_part000.mp4"])
        part = os.path.join(self.folder, "clip_part000.mp4")
        self.assertEqual(streams(part), [("h264", 720), ("aac", None)])
        # Every frame of the source is there (FFmpeg adds a few to meet the sound's end).
        self.assertGreaterEqual(decoded_frames(part), decoded_frames(self.source))

    def expect_end_before_another(self, app, engine, seconds=120):
        """Waits, once the held engine goes on, for the next change among the
        engines of the prefix: it is that engine's end, not another beside it."""
        deadline = time.monotonic() + seconds
        while app.engines() == [engine]:
            self.assertLess(time.monotonic(), deadline, "the held ffmpeg.exe did not end")
            time.sleep(0.05)
        self.assertNotIn(engine, app.engines(), "another ffmpeg.exe started while the held one ran")

    def test_the_second_copy_waits_until_the_first_copys_ffmpeg_has_ended_and_finds_the_file_converted(self):
        with WineSession(PROGRAM, SCRATCH) as first:
            first.own_boxes_only()
            first.drag([self.source])
            with held_engine(first) as engine:
                # Its title tells what it converts, so the window at rest the
                # second drag goes to is the second copy's.
                deadline = time.monotonic() + 120
                while first.eval("wm title .") == "Quenfold (720p + 15min)":
                    self.assertLess(time.monotonic(), deadline, "the first copy's title tells no conversion")
                    time.sleep(0.3)
                second = first.start_copy()
                second.drag([self.source], title=AT_REST)
                self.assertTrue(shows_waiting(second), "the second copy did not say it waits")
                self.assertEqual(first.engines(), [engine], "the second copy started its ffmpeg.exe")
                self.assertNotIn(WAITING, beside_the_bar(first))
                held = time.monotonic()
            self.expect_end_before_another(first, engine)
            box = first.next_box()
            self.assertEqual((box.title, box.text), ("Success", "Finished: clip.mkv"))
            box = second.next_box()
            print("the second copy's conversion ended %.1f s after the first's ffmpeg.exe went on" %
                  (time.monotonic() - held))
            # It decides after its wait, and finds the file converted.
            self.assertEqual((box.title, box.text), ("Success", "Already converted: clip.mkv\nIts 1 part is in the "
                                                     "folder, unchanged. Delete it to convert it again."))
            self.assertEqual(second.wait_for_status(DONE[0]), DONE[0])
        self.expect_whole_part()

    def test_a_copy_ended_by_force_leaves_its_ffmpeg_holding_the_parts_and_a_new_copy_waits_for_it(self):
        with WineSession(PROGRAM, SCRATCH) as ended:
            ended.drag([self.source])
            with held_engine(ended) as engine:
                ended.end_by_force()
                # The ended copy's DDE name is free again.
                again = ended.start_copy(server="quenfold")
                again.drag([self.source])
                self.assertTrue(shows_waiting(again), "the new copy did not say it waits")
                self.assertEqual(ended.engines(), [engine], "the orphan ended, or the new copy started its own")
            self.expect_end_before_another(ended, engine)
            box = again.next_box()
            self.assertEqual((box.title, box.text), ("Success", "Finished: clip.mkv"))
            self.assertEqual(again.wait_for_status(DONE[0]), DONE[0])
        self.expect_whole_part()


def make_numbered_video(path, seconds):
    """A source whose every frame shows its number: one frame every five
    seconds, the left half's brightness telling the units of twenty and the
    right half's the twenties; silence for its sound."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=black:s=64x48:r=1/5,format=yuv420p,"
                    "geq=lum='if(lt(X,W/2),16+10*mod(N,20),16+10*floor(N/20))':cb=128:cr=128",
                    "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", str(seconds), "-c:v", "libx264",
                    "-preset", "ultrafast", "-c:a", "aac", "-shortest", "-f", "matroska", path], check=True,
                   timeout=120)


def frame_numbers(path):
    """The numbers make_numbered_video's frames show, in the order path holds them."""
    frames = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=2:2:flags=area,format=yuv420p",
                             "-f", "rawvideo", "-"], check=True, capture_output=True, timeout=120).stdout
    step = lambda level: (level - 16 + 5) // 10
    return [step(frames[at]) + 20 * step(frames[at + 1]) for at in range(0, len(frames) - 5, 6)]


def records_listing_part_000():
    """Whether a record in the prefix's state folder lists part 000 as made."""
    pattern = os.path.join(wine_session.PREFIX, "drive_c", "users", "**", "Quenfold", "State", "*.record")
    for record in glob.glob(pattern, recursive=True):
        with open(record, encoding="utf-8", errors="replace") as text:
            if any(line.startswith("part 0 ") for line in text):
                return True
    return False


class Resume(unittest.TestCase):
    """A conversion cut short by a power cut (the program and its ffmpeg.exe
    ended at once, neither writing another byte) goes on from its first missing
    part when the file is dropped on a new copy, and is not done twice."""

    def test_after_the_program_and_its_ffmpeg_end_during_part_001_a_new_copy_goes_on_from_it(self):
        folder = os.path.join(SCRATCH, "resume")
        os.makedirs(folder)
        source = os.path.join(folder, "talk.mkv")
        make_numbered_video(source, 2000)
        part = lambda number: os.path.join(folder, "talk_part%03d.mp4" % number)
        with WineSession(PROGRAM, SCRATCH) as cut:
            cut.drag([source])
            deadline = time.monotonic() + 300
            while not (os.path.exists(part(1)) and records_listing_part_000()):
                self.assertLess(time.monotonic(), deadline, "part 001 was not begun, part 000 recorded")
                time.sleep(0.1)
            engine, = cut.engines()
            os.kill(engine, signal.SIGSTOP)
            cut.end_by_force()
            os.kill(engine, signal.SIGKILL)
            with open(part(0), "rb") as kept_part:
                kept = (kept_part.read(), os.stat(part(0)).st_mtime_ns)
            again = cut.start_copy(server="quenfold")
            again.drag([source])
            box = again.next_box(seconds=300)
            self.assertEqual((box.title, box.text),
                             ("Success", "Finished: talk.mkv\nPart 000 was already there; 001 to 002 are new."))
            self.assertEqual(again.wait_for_status(DONE[0]), DONE[0])
            again.drag([source])
            box = again.next_box()
            self.assertEqual((box.title, box.text), ("Success", "Already converted: talk.mkv\nIts 3 parts are in the "
                                                     "folder, unchanged. Delete them to convert it again."))
            self.assertEqual(again.engines(), [])
        with open(part(0), "rb") as kept_part:
            self.assertEqual((kept_part.read(), os.stat(part(0)).st_mtime_ns), kept, "part 000 was written again")
        frames = []
        for number in range(3):
            frames += frame_numbers(part(number))
        self.assertEqual(frames, list(range(400)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
