#include "toolkit/interpreter.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

namespace {

// Names that stress Tcl's own text form: outside the BMP (surrogate pairs inside
// Tcl 8.6), a NUL (stored as C0 80), accents and CJK.
const std::vector<std::string> tricky_texts = {
    "plain",
    "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87.mp4",
    "\xF0\x9F\x8E\xAC clip \xF0\x9F\x98\x80.mkv",
    std::string("nul\0inside", 10),
    R"({unbalanced \ "quoted" $dollar [bracket])",
};

TEST(Interpreter, TextRoundTripsThroughTclUnchanged) {
    Interpreter tcl;
    for (const auto& text : tricky_texts) {
        SCOPED_TRACE(text);
        const TclObject object(text);
        EXPECT_EQ(object.to_native(), text);
        // Through a Tcl command too, so Tcl really holds it in its own form.
        EXPECT_EQ(tcl.call({"string", "range", text, "0", "end"}).to_native(), text);
    }
}

TEST(Interpreter, TextMadeByTclScriptsComesOutAsUtf8) {
    Interpreter tcl;
    // Tcl holds an emoji as a surrogate pair, which is not UTF-8 as it stands.
    const TclObject emoji("\xF0\x9F\x8E\xAC");
    EXPECT_EQ(tcl.call({"string", "length", emoji}).to_native(), "2");
    EXPECT_NE(std::string(Tcl_GetString(emoji.get())), "\xF0\x9F\x8E\xAC");
    // Decoded from bytes inside Tcl, as dropped file names are.
    EXPECT_EQ(tcl.eval("encoding convertfrom utf-8 \\xF0\\x9F\\x8E\\xAC").to_native(), "\xF0\x9F\x8E\xAC");
    EXPECT_EQ(tcl.eval("string cat caf\\u00e9").to_native(), "caf\xC3\xA9");
}

TEST(Interpreter, SplitListFollowsTclRules) {
    Interpreter tcl;
    EXPECT_EQ(tcl.split_list(TclObject("/d/plain.txt {/d/with space.txt} /d/a\\{b.txt {}")),
              (std::vector<std::string>{"/d/plain.txt", "/d/with space.txt", "/d/a{b.txt", ""}));
    EXPECT_EQ(tcl.split_list(TclObject("  ")), std::vector<std::string>{});
    EXPECT_EQ(tcl.split_list(TclObject("{caf\xC3\xA9 \xF0\x9F\x8E\xAC.mp4}")),
              std::vector<std::string>{"caf\xC3\xA9 \xF0\x9F\x8E\xAC.mp4"});
}

TEST(Interpreter, FailuresCarryTclsMessage) {
    Interpreter tcl;
    try {
        tcl.split_list(TclObject("{/d/open brace"));
        FAIL() << "a malformed list was split";
    } catch (const TclError& failure) {
        EXPECT_STREQ(failure.what(), "unmatched open brace in list");
    }
    EXPECT_THROW(tcl.eval("error {bad thing}"), TclError);
}

TEST(Interpreter, CommandsGetTheirWordsAndReportExceptionsAsTclErrors) {
    Interpreter tcl;
    std::vector<std::string> received;
    tcl.create_command("record", [&](const std::vector<TclObject>& arguments) {
        for (const auto& argument : arguments) received.push_back(argument.to_native());
        if (received.size() > 2) throw std::runtime_error("too many");
    });
    tcl.call({"record", "a b", "\xF0\x9F\x8E\xAC"});
    EXPECT_EQ(received, (std::vector<std::string>{"a b", "\xF0\x9F\x8E\xAC"}));
    EXPECT_EQ(tcl.eval("catch {record x} message; set message").to_native(), "too many");
}

}  // namespace
