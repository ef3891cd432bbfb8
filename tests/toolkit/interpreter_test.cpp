#include "toolkit/interpreter.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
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

TEST(Interpreter, AFunctionsValueIsItsResultAndItsExceptionsTclErrors) {
    Interpreter tcl;
    tcl.create_function("answer", [](const std::vector<TclObject>& arguments) {
        if (arguments.empty()) throw std::runtime_error("no question");
        return TclObject("said " + arguments.at(0).to_native());
    });
    EXPECT_EQ(tcl.eval("set x [answer \"a b\"]").to_native(), "said a b");
    EXPECT_EQ(tcl.eval("list [catch answer message] $message").to_native(), "1 {no question}");
}

TEST(Interpreter, ExceptionsOfAnyTypeBecomeTclErrors) {
    Interpreter tcl;
    tcl.create_command("odd", [](const std::vector<TclObject>&) { throw 42; });
    EXPECT_EQ(tcl.eval("list [catch odd message] $message").to_native(),
              "1 {a C++ command failed with an exception that is no std::exception}");
}

TEST(Interpreter, ACommandsBodyLivesUntilTclDeletesTheCommand) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    {
        Interpreter tcl;
        tcl.create_command("renamed", [held = token](const std::vector<TclObject>&) {});
        tcl.create_command("kept", [held = std::move(token)](const std::vector<TclObject>&) {});
        tcl.eval("rename renamed {}");
        EXPECT_EQ(watch.use_count(), 1) << "the renamed command's body was not destroyed";
    }
    EXPECT_TRUE(watch.expired()) << "the interpreter left a command's body behind";
}

TEST(Interpreter, RefusesEveryUseFromAnotherThread) {
    Interpreter tcl;
    // Made here: Tcl values made on the other thread would leave Tcl's memory for
    // that thread behind.
    const TclObject list("a b"), set("set"), x("x"), one("1");
    const struct {
        const char* operation;
        std::function<void()> use;
    } uses[] = {
        {"eval", [&] { tcl.eval("set x 1"); }},
        {"call",
         [&] {
             tcl.call({set, x, one});
         }},
        {"split_list", [&] { tcl.split_list(list); }},
        {"create_command", [&] { tcl.create_command("late", [](const std::vector<TclObject>&) {}); }},
        {"create_function",
         [&] { tcl.create_function("late", [](const std::vector<TclObject>&) { return TclObject(""); }); }},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.operation);
        std::string message;
        std::jthread([&] {
            try {
                use.use();
            } catch (const TclError& failure) {
                message = failure.what();
            }
        }).join();
        EXPECT_EQ(message, "the Tcl interpreter was used from a thread other than the one that created it");
    }
    EXPECT_EQ(tcl.eval("info exists x").to_native(), "0");
    EXPECT_EQ(tcl.eval("info commands late").to_native(), "");
}

}  // namespace
