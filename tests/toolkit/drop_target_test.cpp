#include "toolkit/drop_target.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/interpreter.h"

namespace {

// A stand-in for tkdnd, so the tests need no display: "package require tkdnd"
// then finds this one, with or without the procedure that decodes dropped URIs.
void provide_tkdnd(Interpreter& tcl, bool with_urn_unquote) {
    tcl.eval("package provide tkdnd 99");
    if (with_urn_unquote) tcl.eval("namespace eval ::tkdnd { proc urn_unquote {url} { return $url } }");
}

TEST(DropSupport, DecodesEscapedFileNamesAsUtf8) {
    Interpreter tcl;
    provide_tkdnd(tcl, true);
    load_drop_support(tcl);
    const struct {
        const char* quoted;
        const char* decoded;
    } cases[] = {
        {"/d/caf%C3%A9.mkv", "/d/caf\xC3\xA9.mkv"},
        {"/d/%F0%9F%8E%AC%20clip.mkv", "/d/\xF0\x9F\x8E\xAC clip.mkv"},
        {"/d/100%25 real.mkv", "/d/100% real.mkv"},
        {"/d/plain.mkv", "/d/plain.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(tcl.call({"::tkdnd::urn_unquote", c.quoted}).to_native(), c.decoded);
    }
}

TEST(DropSupport, ATkdndWithoutItsUriDecodingStopsStartUp) {
    Interpreter tcl;
    provide_tkdnd(tcl, false);
    try {
        load_drop_support(tcl);
        FAIL() << "loaded a tkdnd whose decoding cannot be replaced";
    } catch (const TclError& failure) {
        EXPECT_STREQ(failure.what(),
                     "this tkdnd has no ::tkdnd::urn_unquote, so dropped file names could not be decoded as UTF-8");
    }
    EXPECT_EQ(tcl.eval("info commands ::tkdnd::urn_unquote").to_native(), "");
}

}  // namespace
