/*
 * Checks which lines of FFmpeg-style output an OutputTail picks for its summary. Each test feeds
 * text to add(), whole or in pieces, and compares summary() with the exact expected string. A tail
 * may also be built from the quoted_texts() of an argument list, and then it recognises those
 * names inside the output. A tail gathers state from one add() to the next, so each output gets a
 * fresh one.
 */
#include "engine/process/output_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tail here knows no quoted names, so a line break ends a line wherever it stands.
std::string summary_of(const std::string& output) {
    OutputTail tail;
    tail.add(output);
    return tail.summary();
}

// Has no line ending of its own: each case adds a carriage return for a redraw, a line feed for a
// final line, or both.
const std::string progress = "frame=   10 fps=0.0 q=23.0 size=       0kB time=00:00:01.00 bitrate=N/A speed=2x    ";

// Progress and indented lines are dropped first. If any remaining lines read as failures, the last
// four of those are shown, otherwise the last four of what remains. In "the last four failures"
// six lines qualify, so "Error 1" and "Error 2" fall out, and the "[aac]" line between the others
// takes no place.
TEST(OutputTail, KeepsTheLastLinesThatSayWhatWentWrong) {
    // In the invalid UTF-8 case each byte outside a valid sequence gives its own U+FFFD: the
    // encoded surrogate \xED\xA0\x80 gives three and the overlong \xC0\xAF gives two.
    const struct {
        const char* what;
        std::string output, summary;
    } cases[] = {
        {"nothing", "", ""},
        {"only progress", progress + "\r" + progress + "\r" + progress + "\n", ""},
        {"audio-only progress", "size=     256kB time=00:00:08.00 bitrate= 262.1kbits/s speed=16x\n", ""},
        {"banner and listings are indented", "ffmpeg version 5.1\n  built with gcc\n    Stream #0:0: Video\n",
         "ffmpeg version 5.1"},
        {"a redraw ends before the next message", progress + "\r[segment @ 0x55] Failure occurred\n",
         "[segment @ 0x55] Failure occurred"},
        {"carriage return and line feed end a line", "a.mkv: Invalid data found\r\nb\r\n", "a.mkv: Invalid data found"},
        {"no line reads as a failure: the last four", "one\ntwo\nthree\nfour\nfive\n", "two\nthree\nfour\nfive"},
        {"failures before statistics",
         "Error writing trailer of a.mp4: No space left on device\n" + progress +
             "\nvideo:270kB audio:61kB\n[libx264 @ 0x5] frame I:1 Avg QP:16.83\n[libx264 @ 0x5] kb/s:109.21\n",
         "Error writing trailer of a.mp4: No space left on device"},
        {"the last four failures",
         "Error 1\nError 2\n[segment] Failed to open\nCould not write header: File name too long\nError init\n"
         "[aac] Qavg: 1\nConversion failed!\n",
         "[segment] Failed to open\nCould not write header: File name too long\nError init\nConversion failed!"},
        {"an encoder this FFmpeg lacks",
         "Input #0, matroska, from 'a.mkv':\nStream mapping:\n  Stream #0:0 -> #0:0 (h264 -> ?)\n"
         "Unknown encoder 'libx264'\nvideo:0kB muxing overhead: unknown\n",
         "Unknown encoder 'libx264'"},
        {"an unfinished last line counts", "opening\nUnable to find a suitable output format",
         "Unable to find a suitable output format"},
        {"an unfinished redraw does not", "Error opening input\n" + progress + "\r", "Error opening input"},
        {"invalid UTF-8 becomes U+FFFD", "caf\xE9 \xC3\xA9 \xED\xA0\x80 \xF0\x9F\x8E\xAC \xC0\xAF: Invalid data\n",
         "caf\xEF\xBF\xBD \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xF0\x9F\x8E\xAC \xEF\xBF\xBD\xEF\xBF\xBD: "
         "Invalid data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary_of(c.output), c.summary);
    }
}

// A shortened line keeps 74 characters at each end, with one ellipsis between them. The text
// before the name has 40 characters and the text after it 21, so 34 and 53 of the 300 x remain.
TEST(OutputTail, ALongLineKeepsBothEnds) {
    const std::string name(300, 'x');
    const auto summary = summary_of("[segment @ 0x5] Failed to open segment '" + name + "': File name too long\n");
    EXPECT_EQ(summary, "[segment @ 0x5] Failed to open segment '" + std::string(74 - 40, 'x') + "\xE2\x80\xA6" +
                           std::string(74 - 21, 'x') + "': File name too long");

    // Counted in characters, never cut inside one.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    const auto shortened = summary_of("Error: " + accents + "\n");
    // "Error: " takes 7 of the first 74 characters, which leaves 67 accents, or 134 bytes.
    const std::size_t start_characters = 74 - 7, end_characters = 74;  // "é" is two bytes
    EXPECT_EQ(shortened, "Error: " + accents.substr(0, 2 * start_characters) + "\xE2\x80\xA6" +
                             accents.substr(0, 2 * end_characters));
}

TEST(OutputTail, PiecesOfAnySizeGiveTheSameLines) {
    const std::string output = "ffmpeg version 5.1\n" + progress + "\r" + progress + "\r\n" +
                               "caf\xC3\xA9.mkv: Invalid data\r\nConversion failed!\r\n" + progress + "\r";
    const auto whole = summary_of(output);
    EXPECT_EQ(whole, "caf\xC3\xA9.mkv: Invalid data\nConversion failed!");
    // One-byte pieces part "\r" from "\n" and split the two bytes of "é", so the tail has to carry
    // both over to the next add().
    for (const std::size_t piece : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(piece);
        OutputTail tail;
        for (std::size_t at = 0; at < output.size(); at += piece) tail.add(std::string_view(output).substr(at, piece));
        EXPECT_EQ(tail.summary(), whole);
    }
}

// A name is data: a line break in a quoted argument does not end FFmpeg's line,
// and control bytes anywhere are shown escaped.
TEST(OutputTail, QuotedNamesStayWholeAndControlBytesAreShown) {
    // Its second line would read as a failure of its own if the name were split at its line
    // breaks.
    const std::string forged = "/v/clip\nError: No space left on device\r\nx.mp4";
    const std::string odd_part = "/v/a\rb_part%03d.mp4";
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and "b" is one.
    const std::string logged =
        "/v/a\x1b\nError: No space left on device\n\x01"
        "b.mp4";
    // The pattern b_part%03d.mp4 has to match the written name b_part000.mp4. "/v/other" starts
    // like the quoted names but then differs, so its line feed counts as a line end. Where the log
    // holds "?", the summary shows the control byte from the argument instead.
    const struct {
        const char* what;
        std::string output, summary;
    } cases[] = {
        {"a line quoting a name with line breaks",
         "ffmpeg version 5.1\n" + forged + ": Invalid data found when processing input\n",
         R"(/v/clip\nError: No space left on device\r\nx.mp4: Invalid data found when processing input)"},
        {"a part name made of the pattern, carriage return and all",
         "[segment @ 0x5] Failed to open segment '/v/a\rb_part000.mp4'\nConversion failed!\n",
         "[segment @ 0x5] Failed to open segment '/v/a\\rb_part000.mp4'\nConversion failed!"},
        {"a line break outside the names still ends a line", "one\n/v/other\ntwo\n", "one\n/v/other\ntwo"},
        {"a name whose control bytes FFmpeg's log wrote as \"?\"",
         "/v/a?\nError: No space left on device\n?b.mp4: Invalid data found when processing input\n",
         R"(/v/a\x1b\nError: No space left on device\n\x01b.mp4: Invalid data found when processing input)"},
        {"escape and bell bytes", "\x1b[31mError\x07 \xC2\x85 \xE2\x80\xAE\n", R"(\x1b[31mError\x07 \u0085 \u202E)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 4096 is longer than any output here, so that round passes the text in a single call.
        for (const std::size_t piece : {1u, 5u, 4096u}) {
            OutputTail tail(quoted_texts({"ffmpeg", "-i", forged, odd_part, logged}));
            for (std::size_t at = 0; at < c.output.size(); at += piece)
                tail.add(std::string_view(c.output).substr(at, piece));
            EXPECT_EQ(tail.summary(), c.summary);
        }
    }
}

// The name is shortened by itself, so the words around it stay whole.
TEST(OutputTail, AQuotedNameIsShortenedAndItsWordsDoNotPickTheLine) {
    const std::string name = "/v/Error " + std::string(200, 'n') + ".mp4";
    OutputTail tail(quoted_texts({"ffmpeg", "-i", name}));
    tail.add("Input #0, from '" + name + "':\nPress [q] to stop\n");
    // The name's "Error" does not make its line the one to show: both are shown.
    EXPECT_EQ(tail.summary(),
              "Input #0, from '/v/Error nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\xE2\x80\xA6"
              "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.mp4':\nPress [q] to stop");
}

}  // namespace
