#!/usr/bin/env python3
"""The ffmpeg.exe the ZIP carries, run under wine: its version is the build
machine's FFmpeg's, it decodes everything that one decodes save the gaps that
licenses/ffmpeg-origin.txt names and explains, it is long-path aware, and it
turns an AV1 source into the program's 720-line H.264, and 10-bit and 4:2:2
sources into the High profile's 8-bit 4:2:0 with their colour tags kept.

Needs QUENFOLD_ZIP, QUENFOLD_WINE and QUENFOLD_FFMPEG_CONFIG (the parser lists
of the build); WINEPREFIX as the check script sets it. The build machine's
ffmpeg and ffprobe are the reference.
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

ZIP = os.environ["QUENFOLD_ZIP"]
WINE = os.environ["QUENFOLD_WINE"]
CONFIG = os.environ["QUENFOLD_FFMPEG_CONFIG"]


def unpack(names, into):
    """The ZIP's files whose path ends with one of names, flat in into."""
    os.makedirs(into)
    found = {}
    with zipfile.ZipFile(ZIP) as archive:
        for member in archive.namelist():
            for name in names:
                if member.endswith("/" + name):
                    found[name] = os.path.join(into, os.path.basename(name))
                    with archive.open(member) as source, open(found[name], "wb") as target:
                        shutil.copyfileobj(source, target)
    missing = set(names) - set(found)
    if missing:
        raise AssertionError("not in the ZIP: %s" % sorted(missing))
    os.chmod(found["ffmpeg.exe"], 0o755)
    return found


def run(command, timeout=120):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def windows_path(path):
    """How a program under wine names a file of the build machine."""
    return "Z:" + path.replace("/", "\\")


def version(first_line):
    found = re.match(r"ffmpeg version (?:n)?(\d+)\.(\d+)", first_line)
    if not found:
        raise AssertionError("no version in %r" % first_line)
    return found.group(1, 2)


def listed_names(listing, header_end):
    """The second column of an `ffmpeg -decoders` or `-demuxers` listing."""
    lines = listing.splitlines()
    start = next(i for i, line in enumerate(lines) if line.strip() == header_end) + 1
    return {line.split()[1] for line in lines[start:] if line.strip()}


def parsers(path):
    """The parser names a parsers.c or a configured parser_list.c names."""
    with open(path) as source:
        return set(re.findall(r"\bff_(\w+)_parser\b", source.read()))


def program_arguments(source, pattern):
    """The arguments the program gives its engine (engine/ffmpeg/ffmpeg_command.cpp)."""
    return ["-y", "-i", source, "-vf", "scale=-2:720", "-c:v", "libx264", "-preset", "fast", "-crf", "23",
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "segment", "-segment_time", "900", "-reset_timestamps", "1",
            pattern]


def probed(path, entries):
    """ffprobe's entries of each stream of the file, as dicts."""
    shown = run(["ffprobe", "-v", "error", "-show_entries", "stream=" + entries, "-of", "json", path]).stdout
    return json.loads(shown)["streams"]


def known_gaps(origin):
    """{(kind, name): reason} from the gap list of ffmpeg-origin.txt."""
    with open(origin) as text:
        return {(kind, name): reason.strip()
                for kind, name, reason in re.findall(r"^  (decoder|demuxer|parser) +(\S+) +(.*)$", text.read(),
                                                     re.MULTILINE)}


class BundledFfmpegTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # Under a short folder made for the run, not under the build: wine
        # starts no program whose path is past MAX_PATH, wherever the build is.
        cls.scratch = tempfile.mkdtemp(prefix="quenfold-bundled-ffmpeg-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch)
        files = unpack(["ffmpeg.exe", "licenses/ffmpeg-origin.txt"], os.path.join(cls.scratch, "zip"))
        cls.exe = files["ffmpeg.exe"]
        cls.origin = files["licenses/ffmpeg-origin.txt"]

    def windows(self, *arguments, timeout=120):
        return run([WINE, self.exe, "-hide_banner", *arguments], timeout).stdout

    @staticmethod
    def linux(*arguments):
        return run(["ffmpeg", "-hide_banner", *arguments]).stdout

    def test_is_the_build_machines_release_with_png_and_dav1d(self):
        windows = run([WINE, self.exe, "-version"]).stdout.splitlines()[0]
        linux = run(["ffmpeg", "-version"]).stdout.splitlines()[0]
        self.assertEqual(version(windows), version(linux), (windows, linux))
        decoders = listed_names(self.windows("-decoders"), "------")
        self.assertLessEqual({"png", "apng", "libdav1d"}, decoders)

    def test_prints_the_configure_line_its_origin_names(self):
        # configure records the line as it was given; the folders of the build
        # machine were given apart from it, so it is the same from every machine.
        printed = [line for line in run([WINE, self.exe, "-version"]).stdout.splitlines()
                   if line.startswith("configuration: ")]
        with open(self.origin) as text:
            lines = text.read().splitlines()
        recorded = lines[lines.index("FFmpeg's configure line:") + 1].strip()
        self.assertEqual(printed, ["configuration: " + recorded.removeprefix("configure ")])

    def test_lacks_only_the_listed_gaps(self):
        gaps = known_gaps(self.origin)
        for kind_and_name, reason in gaps.items():
            self.assertTrue(reason, "%s %s has no reason" % kind_and_name)
        lacking = set()
        for kind, option in (("decoder", "-decoders"), ("demuxer", "-demuxers")):
            header_end = "------" if kind == "decoder" else "--"
            windows = listed_names(self.windows(option), header_end)
            linux = listed_names(self.linux(option), header_end)
            self.assertGreater(len(windows), 100, "%s listing not read" % kind)
            lacking |= {(kind, name) for name in linux - windows}
        # Every parser FFmpeg's sources have is built, which covers the Linux
        # build's, made from the same sources; the libraries list none for it.
        in_sources = parsers(os.path.join(CONFIG, "parsers.c"))
        built = parsers(os.path.join(CONFIG, "parser_list.c"))
        self.assertGreater(len(in_sources), 50, "parser list not read")
        lacking |= {("parser", name) for name in in_sources - built}
        self.assertEqual(sorted(lacking - set(gaps)), [], "lacking and not listed as a gap")
        self.assertEqual(sorted(set(gaps) - lacking), [], "listed as a gap but present")

    def test_declares_long_path_awareness(self):
        manifest = run(["wrestool", "--extract", "--raw", "--type=24", self.exe]).stdout
        self.assertRegex(manifest, r"<(\w+:)?longPathAware>\s*true\s*</(\w+:)?longPathAware>")

    def test_converts_av1_to_720_line_h264(self):
        source = os.path.join(self.scratch, "av1 source.mkv")
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=96x54:r=5", "-f", "lavfi", "-i",
             "sine=r=8000", "-t", "1", "-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "50", "-c:a", "libopus",
             "-shortest", source])
        self.assertEqual(run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "stream=codec_name", "-of", "csv=p=0", source]).stdout.strip(), "av1")
        part = os.path.join(self.scratch, "av1 source_part000.mp4")
        self.windows("-v", "error", *program_arguments(
            windows_path(source), windows_path(os.path.join(self.scratch, "av1 source_part%03d.mp4"))), timeout=300)
        streams = probed(part, "codec_name,height,nb_frames")
        self.assertEqual([(stream["codec_name"], stream.get("height")) for stream in streams],
                         [("h264", 720), ("aac", None)])
        # Every picture of the source (a second at 5 per second) was decoded.
        self.assertEqual(streams[0]["nb_frames"], "5")

    def test_makes_high_profile_8_bit_4_2_0_of_10_bit_and_4_2_2_sources(self):
        hlg = ["-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc"]
        cases = [
            ("hevc 10-bit hlg", "yuv420p10le",
             ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=none", *hlg],
             ("bt2020", "arib-std-b67", "bt2020nc")),
            ("prores 10-bit 4-2-2", "yuv422p10le", ["-c:v", "prores_ks"], ("unknown", "unknown", "unknown")),
        ]
        colour = "color_primaries,color_transfer,color_space"
        for name, pixel_format, encoder, tags in cases:
            with self.subTest(name):
                source = os.path.join(self.scratch, name + ".mkv")
                run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=2,format=" + pixel_format,
                     "-f", "lavfi", "-i", "sine=r=8000", "-t", "1", *encoder, "-c:a", "aac", "-shortest", source])
                self.assertEqual(probed(source, "pix_fmt")[0]["pix_fmt"], pixel_format)
                self.windows("-v", "error", *program_arguments(
                    windows_path(source), windows_path(os.path.join(self.scratch, name + "_part%03d.mp4"))),
                    timeout=300)
                part = os.path.join(self.scratch, name + "_part000.mp4")
                video = probed(part, "profile,pix_fmt,height," + colour)[0]
                self.assertEqual((video["profile"], video["pix_fmt"], video["height"]), ("High", "yuv420p", 720))
                self.assertEqual(tuple(video.get(key, "unknown") for key in colour.split(",")), tags)
                decoding = run(["ffmpeg", "-v", "error", "-i", part, "-f", "null", "-"])
                self.assertEqual(decoding.stderr, "", "the part does not decode cleanly")


if __name__ == "__main__":
    unittest.main()
