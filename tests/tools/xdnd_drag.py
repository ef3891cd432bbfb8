#!/usr/bin/python3
"""Drags files onto a window with XDND, the way a file manager drops them.

usage: xdnd_drag.py [--vanish] [--at X,Y] [--hold CONTROL] WINDOW_TITLE_REGEX FILE...

On the X display named by $DISPLAY, finds the first visible window whose title
matches WINDOW_TITLE_REGEX (as `xdotool search --name` reads it), shows a small
GTK 3 window in the screen corner farthest from it that offers FILEs as
text/uri-list, and drags from there onto the centre of the target with a real
pointer driven by xdotool (XTEST): press, pass GTK's drag threshold, glide
over, pause for the target's XdndStatus, release. It prints the target's
answer in its XdndFinished message on standard output: "finished: accepted
ACTION" (ACTION the atom's name, such as XdndActionCopy) or "finished: refused",
or, when GTK gives the drag up, "drag-failed: RESULT" (such as no-target: no
drop target under the pointer) before it exits with 2.

--at X,Y drops at that point of the target instead of its centre, as
fractions of its width and height from its top left corner (0.5,0.5 is the
centre).

--hold CONTROL stops over the drop point with the button still pressed, as a
user who waits before letting go: it creates the file CONTROL, keeps the
pointer there, nudging it by a pixel now and then as a hand does, and lets go
once CONTROL has been removed. So a caller can change what lies under the
pointer mid-drag.

With --vanish it is instead a drag source that goes away, as a file manager
that crashes mid-drag: straight over Xlib, from a window of its own, it enters
the target's window and sends one XdndPosition at its centre; once the target
has answered with XdndStatus it sends a second one and destroys its window
before the target can answer that (the server is grabbed meanwhile). No drop
follows. It prints "status: accepted" or "status: refused" for the first answer.

Needs /usr/bin/python3 with GTK 3's bindings (Debian: python3-gi,
gir1.2-gtk-3.0), Xlib (libX11.so.6) and xdotool. Installs nothing. One drag
takes about 3 s; DRAG_TIMEOUT (seconds, 30 by default) bounds it.

Exit status:
  0  the target took the drop and said it has finished (XdndFinished) with an
     action; what it did with the files is for the caller to check. With
     --vanish: the target answered the first position
  1  usage error, no display, or xdotool, Xlib or GTK missing
  2  the drop was refused (by XdndStatus or XdndFinished), or no drop target
     was under the pointer
  3  no end of the drag within DRAG_TIMEOUT; with --vanish, no XdndStatus
  4  no visible window matched WINDOW_TITLE_REGEX within 10 s
"""
import ctypes
import os
import shutil
import subprocess
import sys
import threading
import time

SOURCE_SIZE = (160, 80)
CLIENT_MESSAGE = 33  # the X event type


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def xlib():
    try:
        lib = ctypes.CDLL("libX11.so.6")
    except OSError as missing:
        fail(1, "Xlib is not installed: %s" % missing)
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XGetAtomName.restype = ctypes.c_void_p
    lib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XCreateSimpleWindow.restype = ctypes.c_ulong
    lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    lib.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XGrabServer", "XUngrabServer", "XPending", "XCloseDisplay"):
        getattr(lib, name).argtypes = [ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    return lib


def atom_name(lib, display, atom):
    if atom == 0:
        return "None"
    name = lib.XGetAtomName(display, atom)
    text = ctypes.string_at(name).decode()
    lib.XFree(name)
    return text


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


def find_target(title_regex, at):
    """The window whose title matches, and the point at (fractions of its size) on the screen."""
    try:
        found = xdotool("search", "--sync", "--onlyvisible", "--name", title_regex).split()
    except (RuntimeError, subprocess.TimeoutExpired):
        found = []
    if not found:
        fail(4, "no visible window whose title matches %r" % title_regex)
    x, y, width, height = window_box(found[0])
    return int(found[0]), (x + int(width * at[0]), y + int(height * at[1]))


def vanish(target_window, target):
    """A drag source that answers nothing and is gone after the first XdndStatus."""
    lib = xlib()
    display = lib.XOpenDisplay(None)
    if not display:
        fail(1, "cannot open the X display")

    def atom(name):
        return lib.XInternAtom(display, name.encode(), 0)

    source = lib.XCreateSimpleWindow(display, lib.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    lib.XSetSelectionOwner(display, atom("XdndSelection"), source, 0)

    def send(message, *data):
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = target_window
        event.xclient.message_type = atom(message)
        event.xclient.format = 32
        event.xclient.l[0] = source
        for i, value in enumerate(data, start=1):
            event.xclient.l[i] = value
        lib.XSendEvent(display, target_window, 0, 0, ctypes.byref(event))

    position = (target[0] << 16) | target[1]
    # Version 5, and the type in the message itself: the target need not read the source's properties.
    send("XdndEnter", 5 << 24, atom("text/uri-list"))
    send("XdndPosition", 0, position, 0, atom("XdndActionCopy"))
    lib.XSync(display, 0)
    deadline = time.monotonic() + 10
    event = XEvent()
    while True:
        while lib.XPending(display):
            lib.XNextEvent(display, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE and event.xclient.message_type == atom("XdndStatus"):
                break
        else:
            if time.monotonic() > deadline:
                fail(3, "no XdndStatus for the first position")
            time.sleep(0.01)
            continue
        break
    print("status: " + ("accepted" if event.xclient.l[1] & 1 else "refused"), flush=True)
    # Grabbed, so that the window is gone before the target's answer is processed.
    lib.XGrabServer(display)
    send("XdndPosition", 0, position + (1 << 16), 0, atom("XdndActionCopy"))
    lib.XDestroyWindow(display, source)
    lib.XUngrabServer(display)
    lib.XSync(display, 0)
    lib.XCloseDisplay(display)


def watch_finished(outcome):
    """Records what the target's XdndFinished message says, in outcome["finished"]:
    GTK hands a source neither its accepted flag nor its action. Read where Xlib
    turns the message into an event, before GTK takes it."""
    lib = xlib()
    gdk = ctypes.CDLL("libgdk-3.so.0")
    gdk.gdk_display_get_default.restype = ctypes.c_void_p
    gdk.gdk_x11_display_get_xdisplay.restype = ctypes.c_void_p
    gdk.gdk_x11_display_get_xdisplay.argtypes = [ctypes.c_void_p]
    display = gdk.gdk_x11_display_get_xdisplay(gdk.gdk_display_get_default())
    finished = lib.XInternAtom(display, b"XdndFinished", 0)
    converter = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XEvent), ctypes.c_void_p)
    lib.XESetWireToEvent.restype = ctypes.c_void_p
    lib.XESetWireToEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, converter]
    original = []

    def convert(display_, event, wire):
        converted = original[0](display_, event, wire)
        message = event.contents.xclient
        if event.contents.type == CLIENT_MESSAGE and message.message_type == finished:
            # XDND has bit 0 of the flags say "accepted"; tkdnd sets bit 1. GTK
            # takes any flag as accepted, and so does this tool.
            outcome["finished"] = (message.l[1] != 0, message.l[2])
        return converted

    hook = converter(convert)
    original.append(converter(lib.XESetWireToEvent(display, CLIENT_MESSAGE, hook)))

    def answer():
        """The answer as text, or None when no XdndFinished came."""
        if "finished" not in outcome:
            return None
        accepted, action = outcome["finished"]
        return "accepted " + atom_name(lib, display, action) if accepted else "refused"
    answer.hook = hook  # alive as long as Xlib may call it
    return answer


def hold(target, control):
    """Keeps the pressed pointer at target until the file control is removed."""
    with open(control, "w"):
        pass
    nudge = 0
    while os.path.exists(control):
        nudge ^= 1
        xdotool("mousemove", target[0] + nudge, target[1])
        time.sleep(0.05)


def glide(source, target, control=None):
    """Presses at source, moves the pointer onto target and releases it there
    (once the file control has been removed, when given)."""
    (sx, sy), (tx, ty) = source, target
    pauses = {"mousedown": 0.1}

    def run(steps):
        for step in steps:
            xdotool(*step)
            time.sleep(pauses.get(step[0], 0.03))

    run([("mousemove", sx, sy), ("mousedown", 1),
         # GTK starts a drag only after the pointer has moved a few pixels pressed.
         ("mousemove", sx - 12, sy - 12)] +
        [("mousemove", sx + (tx - sx) * i // 20, sy + (ty - sy) * i // 20) for i in range(1, 21)])
    if control:
        hold(target, control)
    # The last moves give the target time to answer with XdndStatus: released
    # before that, the drop counts as refused.
    run([("mousemove", tx + 1, ty), ("mousemove", tx, ty)])
    time.sleep(0.3)
    xdotool("mouseup", 1)


def options(arguments):
    """(vanish, at, control, the rest) from the command line."""
    vanishing, at, control = False, (0.5, 0.5), None
    while arguments and arguments[0].startswith("--"):
        word = arguments.pop(0)
        if word == "--vanish":
            vanishing = True
        elif word == "--at" and arguments:
            try:
                at = tuple(float(part) for part in arguments.pop(0).split(","))
            except ValueError:
                at = ()
            if len(at) != 2:
                fail(1, "--at takes X,Y: fractions of the target's width and height")
        elif word == "--hold" and arguments:
            control = arguments.pop(0)
        else:
            fail(1, "unknown option " + word)
    return vanishing, at, control, arguments


def main():
    vanishing, at, control, arguments = options(sys.argv[1:])
    if len(arguments) < 2:
        fail(1, "usage: DISPLAY=:N xdnd_drag.py [--vanish] [--at X,Y] [--hold CONTROL] WINDOW_TITLE_REGEX FILE...")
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

    title_regex, files = arguments[0], arguments[1:]
    target_window, target = find_target(title_regex, at)
    if vanishing:
        vanish(target_window, target)
        sys.exit(0)
    screen_width, screen_height = map(int, xdotool("getdisplaygeometry").split())
    # Out of the target's way, so the pointer really travels onto it.
    corner = (screen_width - SOURCE_SIZE[0] if target[0] < screen_width // 2 else 0,
              screen_height - SOURCE_SIZE[1] if target[1] < screen_height // 2 else 0)

    outcome = {"status": 3, "why": "the drag did not end within the time-out"}
    finished_answer = watch_finished(outcome)
    uris = [GLib.filename_to_uri(os.path.abspath(name), None) for name in files]

    def quit_with(status, why):
        if outcome["status"] == 3:
            outcome.update(status=status, why=why)
        GLib.idle_add(Gtk.main_quit)

    def on_data_get(_widget, _context, selection, _info, _time):
        selection.set_uris(uris)

    def on_failed(_widget, _context, result):
        print("drag-failed: " + result.value_nick, flush=True)
        quit_with(2, "the drop was refused (%s)" % result.value_nick)
        return True  # no animation of the files flying back

    def on_end(_widget, _context):
        answer = finished_answer()
        if answer is None:
            quit_with(2, "the drag ended without an XdndFinished")
        else:
            print("finished: " + answer, flush=True)
            quit_with(0 if answer.startswith("accepted") else 2, "the target answered the drop as refused")

    def drive(source):
        try:
            glide(source, target, control)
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
