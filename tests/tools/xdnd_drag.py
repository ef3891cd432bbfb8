#!/usr/bin/python3
"""Drags files onto a window with XDND, the way a file manager drops them.

usage: xdnd_drag.py WINDOW_TITLE_REGEX FILE...

On the X display named by $DISPLAY, finds the first visible window whose title
matches WINDOW_TITLE_REGEX (as `xdotool search --name` reads it), shows a small
GTK 3 window in the screen corner farthest from it that offers FILEs as
text/uri-list, and drags from there onto the centre of the target with a real
pointer driven by xdotool (XTEST): press, pass GTK's drag threshold, glide
over, pause for the target's XdndStatus, release.

Needs /usr/bin/python3 with GTK 3's bindings (Debian: python3-gi,
gir1.2-gtk-3.0) and xdotool. Installs nothing. One drag takes about 3 s;
DRAG_TIMEOUT (seconds, 30 by default) bounds it.

Exit status:
  0  the target took the drop and said it has finished (XdndFinished); what
     it did with the files is for the caller to check
  1  usage error, no display, or xdotool or GTK missing
  2  the drop was refused, or no drop target was under the pointer
  3  no end of the drag within DRAG_TIMEOUT
  4  no visible window matched WINDOW_TITLE_REGEX within 10 s
"""
import os
import shutil
import subprocess
import sys
import threading
import time

SOURCE_SIZE = (160, 80)


def fail(status, message):
    print("xdnd_drag: " + message, file=sys.stderr)
    sys.exit(status)


def xdotool(*words, timeout=10):
    done = subprocess.run(["xdotool", *map(str, words)], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError("xdotool %s: %s" % (words[0], done.stderr.strip()))
    return done.stdout


def window_box(window):
    """The window's (x, y, width, height) on the screen."""
    facts = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(facts["X"]), int(facts["Y"]), int(facts["WIDTH"]), int(facts["HEIGHT"])


def find_target(title_regex):
    try:
        found = xdotool("search", "--sync", "--onlyvisible", "--name", title_regex).split()
    except (RuntimeError, subprocess.TimeoutExpired):
        found = []
    if not found:
        fail(4, "no visible window whose title matches %r" % title_regex)
    x, y, width, height = window_box(found[0])
    return x + width // 2, y + height // 2


def glide(source, target):
    """Presses at source, moves the pointer onto target and releases it there."""
    (sx, sy), (tx, ty) = source, target
    steps = [
        ("mousemove", sx, sy), ("mousedown", 1),
        # GTK starts a drag only after the pointer has moved a few pixels pressed.
        ("mousemove", sx - 12, sy - 12),
    ]
    steps += [("mousemove", sx + (tx - sx) * i // 20, sy + (ty - sy) * i // 20) for i in range(1, 21)]
    # The last moves give the target time to answer with XdndStatus: released
    # before that, the drop counts as refused.
    steps += [("mousemove", tx + 1, ty), ("mousemove", tx, ty), ("mouseup", 1)]
    pauses = {"mousedown": 0.1, "mouseup": 0}
    for i, step in enumerate(steps):
        xdotool(*step)
        time.sleep(0.3 if i == len(steps) - 2 else pauses.get(step[0], 0.03))


def main():
    if len(sys.argv) < 3:
        fail(1, "usage: DISPLAY=:N xdnd_drag.py WINDOW_TITLE_REGEX FILE...")
    if not os.environ.get("DISPLAY"):
        fail(1, "no X display: DISPLAY is not set")
    if shutil.which("xdotool") is None:
        fail(1, "xdotool is not installed")
    try:
        import gi

        gi.require_version("Gdk", "3.0")
        gi.require_version("Gtk", "3.0")
        from gi.repository import GLib, Gdk, Gtk
    except (ImportError, ValueError) as missing:
        fail(1, "GTK 3 for Python is not installed (python3-gi, gir1.2-gtk-3.0): %s" % missing)

    title_regex, files = sys.argv[1], sys.argv[2:]
    target = find_target(title_regex)
    screen_width, screen_height = map(int, xdotool("getdisplaygeometry").split())
    # Out of the target's way, so the pointer really travels onto it.
    corner = (screen_width - SOURCE_SIZE[0] if target[0] < screen_width // 2 else 0,
              screen_height - SOURCE_SIZE[1] if target[1] < screen_height // 2 else 0)

    uris = [GLib.filename_to_uri(os.path.abspath(name), None) for name in files]
    outcome = {"status": 3, "why": "the drag did not end within the time-out"}

    def quit_with(status, why):
        if outcome["status"] == 3:
            outcome.update(status=status, why=why)
        GLib.idle_add(Gtk.main_quit)

    def on_data_get(_widget, _context, selection, _info, _time):
        selection.set_uris(uris)

    def on_failed(_widget, _context, result):
        quit_with(2, "the drop was refused (%s)" % result.value_nick)
        return True  # no animation of the files flying back

    def on_end(_widget, _context):
        quit_with(0, "")

    def drive(source):
        try:
            glide(source, target)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            GLib.idle_add(quit_with, 1, str(error))

    def on_mapped(window, _event):
        def start():
            x, y = window.get_window().get_origin()[1:]
            width, height = window.get_size()
            threading.Thread(target=drive, args=((x + width // 2, y + height // 2),), daemon=True).start()
            return False
        GLib.timeout_add(300, start)  # let the server settle the window first
        return False

    window = Gtk.Window(title="xdnd-drag-source-%d" % os.getpid())
    window.set_default_size(*SOURCE_SIZE)
    window.move(*corner)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="%d file(s)" % len(uris)))
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()
    area.connect("drag-data-get", on_data_get)
    area.connect("drag-failed", on_failed)
    area.connect("drag-end", on_end)
    window.add(area)
    window.connect("map-event", on_mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.timeout_add_seconds(int(os.environ.get("DRAG_TIMEOUT", "30")), Gtk.main_quit)
    Gtk.main()
    if outcome["status"] != 0:
        fail(outcome["status"], outcome["why"])
    sys.exit(0)


if __name__ == "__main__":
    main()
