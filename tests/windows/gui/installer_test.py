#!/usr/bin/env python3
"""The Windows installer under wine, as a user (or a script installing for one)
meets it: a silent install into a fresh prefix gives the ZIP's files, a Start
menu link and the entry Settings > Apps shows; the installed program runs and
converts a drop; installing again changes nothing; an older version is replaced
without a trace; a running program stops an install or a removal; the
uninstaller removes what was installed and nothing the user put there.

All tests share one prefix of their own, made anew when the module starts;
each leaves it as it found it. Needs the environment of program_test.py (see
wine_session.py) and QUENFOLD_INSTALLER, QUENFOLD_CPACK_CONFIG (the build's,
to make an older version with the build's own step) and QUENFOLD_CMAKE.
"""
import functools
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

import wine_session
from program_test import ZIP, make_video, streams, windows_path
from wine_session import WineSession

INSTALLER = wine_session.setting("QUENFOLD_INSTALLER")
CPACK_CONFIG = wine_session.setting("QUENFOLD_CPACK_CONFIG")
CMAKE = wine_session.setting("QUENFOLD_CMAKE")
SCRATCH = wine_session.setting("QUENFOLD_TEST_DIR")
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenfold"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
UNINSTALLER = "uninstall.exe"
VERSION = os.path.basename(ZIP).split("-")[1]


def wait_for_wine():
    """Waits until every program of the prefix has ended (an uninstaller goes on
    in a copy of itself after the one started has ended) and so has the server,
    which the next window session must start on its own display."""
    subprocess.run([wine_session.WINESERVER, "-w"], env=wine_session.wine_environment(), timeout=300)


def run(command, session=None):
    """Runs a Windows program to its end, inside a running session's wine or
    alone; returns (status, standard error)."""
    if session is not None:
        status, _, errors = wine_session.run_wine(command, session.environment, 300)
    else:
        status, _, errors = wine_session.run_wine(command, wine_session.wine_environment(), 300)
        wait_for_wine()
    return status, errors


def install(installer=INSTALLER, folder=None, session=None):
    """Runs the installer silently, into folder when given; returns (status, errors)."""
    command = [installer, "/S"]
    if folder:
        # The installer takes everything after /D= as the folder, spaces and
        # all, but not in quotes, which wine would put around one argument
        # holding a space: so the folder is given in pieces.
        command += ("/D=" + folder).split(" ")
    return run(command, session)


def unix_path(windows):
    """The build machine's name of a path on the prefix's drive C: or on Z:."""
    drive, rest = windows[:3].upper(), windows[3:].replace("\\", "/")
    if drive == "C:\\":
        return os.path.join(wine_session.PREFIX, "drive_c", rest)
    if drive == "Z:\\":
        return "/" + rest
    raise AssertionError("not a path on C: or Z:: %r" % windows)


def registry(key):
    """The key's values, name -> text or number, as `reg export` writes them;
    None when there is no such key."""
    with tempfile.TemporaryDirectory(dir=SCRATCH) as folder:
        exported = os.path.join(folder, "key.reg")
        status, _ = run(["reg", "export", key, "Z:" + exported.replace("/", "\\"), "/y"])
        if status != 0:
            return None
        with open(exported, encoding="utf-16") as file:
            lines = file.read().splitlines()
    values = {}
    for line in lines:
        if not line.startswith('"'):
            continue
        name, _, value = line.partition('"=')
        name = name[1:]
        if value.startswith("dword:"):
            values[name] = int(value[len("dword:"):], 16)
        else:
            values[name] = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return values


def link_target(path):
    """(target, icon file, icon index) of a shell link, read from its bytes as
    Windows Explorer reads them (MS-SHLLINK): the target from its LinkInfo, in
    the ANSI code page wine uses here unless the link holds it in Unicode."""
    with open(path, "rb") as file:
        data = file.read()
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    at = 0x4C
    if flags & 0x01:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x02:  # HasLinkInfo
        size, header, _, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if header >= 0x24:
            base_unicode, = struct.unpack_from("<I", data, at + 0x1C)
            end = data.index(b"\0\0", at + base_unicode)
            end += (end - at - base_unicode) % 2
            target = data[at + base_unicode:end].decode("utf-16-le")
        else:
            target = data[at + base:data.index(b"\0", at + base)].decode("cp1252")
            target += data[at + suffix:data.index(b"\0", at + suffix)].decode("cp1252")
        at += size
    unicode = flags & 0x80
    icon = None
    # The string data, in this order, each present when its flag is set.
    for flag in (0x04, 0x08, 0x10, 0x20, 0x40):
        if not flags & flag:
            continue
        count, = struct.unpack_from("<H", data, at)
        length = count * 2 if unicode else count
        # Wine counts a closing NUL in; Windows does not.
        text = data[at + 2:at + 2 + length].decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
        at += 2 + length
        if flag == 0x40:
            icon = text
    return target, icon, icon_index


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def tree(folder):
    """Every file under folder: relative path -> SHA-256."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = digest(path)
    return found


@functools.lru_cache(maxsize=None)
def zip_tree():
    """Every file of the ZIP's one folder: relative path -> SHA-256."""
    found = {}
    with zipfile.ZipFile(ZIP) as archive:
        for entry in archive.infolist():
            if not entry.is_dir():
                found[entry.filename.split("/", 1)[1]] = hashlib.sha256(archive.read(entry)).hexdigest()
    return found


def older_installer(version, retired):
    """An installer of version, made by the build's own step from a ZIP of the
    current one's files less ffmpeg.exe (to make it quick) and plus the files
    retired (relative path -> text), which the current version no longer has."""
    folder = os.path.join(SCRATCH, "older")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    name = "quenfold-%s-windows-x64" % version
    older_zip = os.path.join(folder, name + ".zip")
    with zipfile.ZipFile(ZIP) as current, zipfile.ZipFile(older_zip, "w") as older:
        for entry in current.infolist():
            if not entry.is_dir() and not entry.filename.endswith("/ffmpeg.exe"):
                older.writestr(name + "/" + entry.filename.split("/", 1)[1], current.read(entry))
        for path, text in retired.items():
            older.writestr(name + "/" + path, text)
    script = os.path.join(folder, "older.cmake")
    with open(script, "w") as file:
        file.write('include("%s")\n' % CPACK_CONFIG)
        for variable, value in [("CPACK_PACKAGE_FILES", older_zip), ("CPACK_PACKAGE_VERSION", version),
                                ("CPACK_PACKAGE_FILE_NAME", name), ("CPACK_PACKAGE_DIRECTORY", folder),
                                ("CPACK_QUENFOLD_INSTALLER_WORK", os.path.join(folder, "work"))]:
            file.write('set(%s "%s")\n' % (variable, value))
        file.write('list(FILTER CPACK_POST_BUILD_SCRIPTS INCLUDE REGEX "installer\\\\.cmake$")\n'
                   "include(${CPACK_POST_BUILD_SCRIPTS})\n")
    subprocess.run([CMAKE, "-P", script], check=True, stdout=subprocess.DEVNULL, timeout=600)
    return os.path.join(folder, name + "-setup.exe")


def setUpModule():
    global LOCAL_APPDATA, START_MENU
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    # A fresh prefix: nothing of an earlier run is taken for the installer's work.
    shutil.rmtree(wine_session.PREFIX, ignore_errors=True)
    wine_session.prepare_prefix()
    folders = registry(SHELL_FOLDERS)
    LOCAL_APPDATA, START_MENU = folders["Local AppData"], folders["Programs"]


class Installer(unittest.TestCase):
    def setUp(self):
        self.default_folder = LOCAL_APPDATA + r"\Programs\Quenfold"
        self.link = unix_path(START_MENU + r"\Quenfold.lnk")
        self.folders = []

    def tearDown(self):
        # Whatever a failed test left installed goes, so the next starts clean.
        for folder in [self.default_folder] + self.folders:
            for root, _, names in os.walk(unix_path(folder)):
                if UNINSTALLER in names:
                    run([windows_path(os.path.join(root, UNINSTALLER)), "/S"])
            shutil.rmtree(unix_path(folder), ignore_errors=True)

    def installs(self, installer=INSTALLER, folder=None):
        status, errors = install(installer, folder)
        self.assertEqual(status, 0, errors)

    def expect_installed(self, folder):
        """The ZIP's files in folder with the uninstaller, the link and the entry."""
        files = unix_path(folder)
        self.assertEqual(tree(files), {**zip_tree(), UNINSTALLER: digest(os.path.join(files, UNINSTALLER))})
        program = folder + r"\quenfold.exe"
        self.assertEqual(link_target(self.link), (program, program, 0))
        entry = registry(KEY)
        self.assertIsNotNone(entry, "no key " + KEY)
        size = entry.pop("EstimatedSize")
        self.assertEqual(entry, {
            "DisplayName": "Quenfold",
            "DisplayVersion": VERSION,
            "Publisher": "The Quenfold developers",
            "DisplayIcon": program + ",0",
            "InstallLocation": folder,
            "UninstallString": '"%s\\%s"' % (folder, UNINSTALLER),
            "QuietUninstallString": '"%s\\%s" /S' % (folder, UNINSTALLER),
            "NoModify": 1,
            "NoRepair": 1,
        })
        # In KiB, each file rounded up.
        sizes = [os.path.getsize(os.path.join(files, path)) for path in zip_tree()]
        self.assertGreaterEqual(size, sum(sizes) // 1024)
        self.assertLessEqual(size, sum(sizes) // 1024 + len(sizes))

    def expect_removed(self, folder, kept=()):
        """Nothing of an install left in folder but the files kept (and the
        folder only if there are any), no link, no key."""
        if kept:
            self.assertEqual(sorted(tree(unix_path(folder))), sorted(kept))
        else:
            self.assertFalse(os.path.exists(unix_path(folder)), "%s is left" % folder)
        self.assertFalse(os.path.exists(self.link))
        self.assertIsNone(registry(KEY))

    def test_a_silent_install_gives_the_zips_files_a_start_menu_link_and_the_entry_and_a_removal_takes_them(self):
        self.assertIsNone(registry(KEY))
        self.installs()
        self.expect_installed(self.default_folder)
        self.assertEqual(run([self.default_folder + "\\" + UNINSTALLER, "/S"])[0], 0)
        self.expect_removed(self.default_folder)

    def test_in_a_folder_with_spaces_and_accents_it_converts_a_drop_survives_a_reinstall_and_keeps_the_users_files(
            self):
        folder = r"C:\Programmes Qué fold\Quen fold é"
        self.folders = [r"C:\Programmes Qué fold"]
        self.installs(folder=folder)
        self.expect_installed(folder)
        # A video the user keeps in the program's folder, and its parts.
        source = os.path.join(unix_path(folder), "talk café.mkv")
        make_video(source)
        with WineSession(unix_path(folder), SCRATCH) as app:
            self.assertEqual(app.status(), "{System Ready} green")
            app.drag([source])
            box = app.next_box()
        self.assertEqual((box.title, box.text), ("Success", "Finished: talk café.mkv"))
        part = os.path.join(unix_path(folder), "talk café_part000.mp4")
        self.assertEqual(streams(part), [("h264", 720), ("aac", None)])
        users = ["talk café.mkv", "talk café_part000.mp4"]

        # The files are written anew (dated now), the same bytes under the same names.
        before = (tree(unix_path(folder)), registry(KEY), link_target(self.link))
        self.installs(folder=folder)
        self.assertEqual((tree(unix_path(folder)), registry(KEY), link_target(self.link)), before)

        self.assertEqual(run([folder + "\\" + UNINSTALLER, "/S"])[0], 0)
        self.expect_removed(folder, kept=users)

    def test_a_newer_version_over_an_older_one_leaves_none_of_its_files(self):
        retired = {"lib/retired/old.tcl": "# only the older version had this\n", "README-0.0.1.txt": "old\n"}
        older = older_installer("0.0.1", retired)
        self.installs(older)
        installed = tree(unix_path(self.default_folder))
        self.assertTrue(set(retired) <= set(installed), sorted(installed))
        self.assertEqual(registry(KEY)["DisplayVersion"], "0.0.1")

        self.installs()
        self.expect_installed(self.default_folder)
        self.assertFalse(os.path.exists(unix_path(self.default_folder + r"\lib\retired")))

    def test_a_running_program_or_its_ffmpeg_stops_a_silent_install_and_removal_which_say_why(self):
        self.installs()
        before = tree(unix_path(self.default_folder))
        folder = unix_path(self.default_folder)
        with WineSession(folder, SCRATCH) as app:
            self.expect_refused(app, "quenfold.exe")
            self.assertEqual(app.status(), "{System Ready} green")
            # FFmpeg goes on converting after the window closed; here it was
            # started by another name of the same file, the drive wine maps
            # the build machine's root to.
            engine = subprocess.Popen(
                [wine_session.WINE, windows_path(os.path.join(folder, "ffmpeg.exe")), "-v", "error", "-re", "-f",
                 "lavfi", "-i", "testsrc=r=1", "-t", "600", "-f", "null", "-"],
                env=app.environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                app.eval("after 500 {destroy .}")
                app.program.wait(timeout=60)
                self.assertIsNone(engine.poll())
                self.expect_refused(app, "ffmpeg.exe")
            finally:
                engine.kill()
                engine.wait(timeout=60)
        self.assertEqual(tree(folder), before)
        self.expect_installed(self.default_folder)

    def expect_refused(self, session, running):
        """A silent install and a silent removal each end with status 2 and say
        that the program running (its file name) stops them."""
        status, errors = install(session=session)
        self.assertEqual(status, 2, errors)
        self.assertIn("Quenfold is not installed: ", errors)
        self.assertIn("\\%s is running. Close it and try again." % running, errors)
        # Run in place (_?=), the uninstaller's own status is the run's.
        status, errors = run([self.default_folder + "\\" + UNINSTALLER, "/S", "_?=" + self.default_folder],
                             session=session)
        self.assertEqual(status, 2, errors)
        self.assertIn("Quenfold is not removed: ", errors)
        self.assertIn("\\%s is running. Close it and try again." % running, errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
