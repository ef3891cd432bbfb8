#!/usr/bin/env python3
"""No file of the Windows ZIP names a folder of the machine that built it: the
sources', the build's, the dependency cache's or the builder's home. Such a
name would make two builds of the same commit differ, and tell who built it.

Every file is read whole, each folder looked for as UTF-8 and as UTF-16 (the
strings of Windows' resources), with forward and with backslashes.
    usage: zip_paths_test.py FOLDER...   (QUENFOLD_ZIP: the ZIP)
"""
import os
import sys
import unittest
import zipfile

ZIP = os.environ.get("QUENFOLD_ZIP", "")
FOLDERS = []


def spellings(folder):
    """The byte strings a file may hold folder as."""
    texts = {folder, folder.replace("/", "\\")}
    return {(text, encoding): text.encode(encoding) for text in texts for encoding in ("utf-8", "utf-16-le")}


class ZipNamesNoBuildFolder(unittest.TestCase):
    def test_no_file_names_a_folder_of_the_build_machine(self):
        folders = {os.path.realpath(folder) for folder in FOLDERS} | set(FOLDERS)
        folders.add(os.path.expanduser("~"))
        # A root or a one-letter folder is no one's in particular.
        folders = {folder.rstrip("/") for folder in folders if len(folder.rstrip("/")) > 2}
        needles = {}
        for folder in folders:
            needles.update(spellings(folder))
        found = []
        with zipfile.ZipFile(ZIP) as archive:
            entries = archive.infolist()
            self.assertGreater(len(entries), 10)
            for entry in entries:
                data = archive.read(entry)
                found += ["%s holds %s (%s)" % (entry.filename, text, encoding)
                          for (text, encoding), needle in sorted(needles.items()) if needle in data]
        self.assertEqual(found, [])


if __name__ == "__main__":
    FOLDERS = sys.argv[1:]
    if not ZIP or not FOLDERS:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
