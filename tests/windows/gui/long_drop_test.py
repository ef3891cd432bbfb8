#!/usr/bin/env python3
"""A file whose path is longer than MAX_PATH, dropped on the Windows program
from the ZIP under wine: the drop reaches the program whole, which answers it
with a box that names the file, and the program is still there afterwards.

Needs the environment of program_test.py (see wine_session.py).
"""
import os
import shutil
import unittest

import wine_session
from program_test import make_video, unpack
from wine_session import WineSession

SCRATCH = os.path.join(wine_session.setting("QUENFOLD_TEST_DIR"), "long-drop")


class LongDrop(unittest.TestCase):
    def test_a_path_past_max_path_arrives_whole(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        program = unpack(os.path.join(SCRATCH, "program"))
        # Two folders of 120 characters: Windows' form of the path, Z:\..., is
        # well past the 260 characters a fixed buffer of MAX_PATH holds.
        folder = os.path.join(SCRATCH, "d" * 120, "e" * 120)
        os.makedirs(folder)
        name = "long path video.mkv"
        source = os.path.join(folder, name)
        self.assertGreater(len("Z:" + source), 300)
        make_video(source)
        with WineSession(program, SCRATCH) as app:
            app.drag([source])
            box = app.next_box()
            self.assertIn(name, box.text)
            self.assertEqual(app.eval("winfo exists .drop_area"), "1")


if __name__ == "__main__":
    unittest.main()
