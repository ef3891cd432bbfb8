#!/usr/bin/env python3
"""A file whose path is longer than MAX_PATH, dropped on the Windows program
from the ZIP under wine: the drop reaches the program whole, which answers it
with a box that names the file, and the program is still there afterwards.

Needs the environment of program_test.py (see wine_session.py).
"""
import os
import shutil
import tempfile
import unittest

from program_test import make_video, unpack
from wine_session import WineSession


class LongDrop(unittest.TestCase):
    def test_a_path_past_max_path_arrives_whole(self):
        # The program under a short folder made for the run, not under the
        # build: only the dropped file is to be past MAX_PATH, never its engine,
        # which wine would not start, wherever the build is.
        scratch = tempfile.mkdtemp(prefix="quenfold-long-drop-")
        self.addCleanup(shutil.rmtree, scratch)
        program = unpack(os.path.join(scratch, "program"))
        # Two folders of 150 characters: Windows' form of the path, Z:\..., is
        # well past the 260 characters a fixed buffer of MAX_PATH holds.
        folder = os.path.join(scratch, "d" * 150, "e" * 150)
        os.makedirs(folder)
        name = "long path video.mkv"
        source = os.path.join(folder, name)
        self.assertGreater(len("Z:" + source), 300)
        make_video(source)
        with WineSession(program, scratch) as app:
            app.drag([source])
            box = app.next_box()
            self.assertIn(name, box.text)
            self.assertEqual(app.eval("winfo exists .drop_area"), "1")


if __name__ == "__main__":
    unittest.main()
