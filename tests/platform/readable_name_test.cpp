// Names as the user reads them: nothing a terminal drops or acts on, nothing
// that makes one name read as another.

#include <gtest/gtest.h>

#include "platform/ReadableName.h"

namespace quenlo::platform {
namespace {

TEST(ReadableName, EscapesWhatWouldHideOrDisguiseAName) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xC3\xA9 \xE6\x9B\xB8\xE9\xA1\x9E.txt", "caf\xC3\xA9 \xE6\x9B\xB8\xE9\xA1\x9E.txt"},
        {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
        {"Latin-1 caf\xE9", "Latin-1 caf\\xE9"},
        {"line\nbreak\ttab\rreturn", "line\\x0Abreak\\x09tab\\x0Dreturn"},
        {"\x1B[2Jclear", "\\x1B[2Jclear"},
        {"del\x7F", "del\\x7F"},
        {"C1 \xC2\x85 next line", "C1 <U+0085> next line"},
        {"\xE2\x80\xAEtxt.exe", "<U+202E>txt.exe"},
        {"a\xE2\x81\xA6"
         "b\xE2\x81\xA9",
         "a<U+2066>b<U+2069>"},
        {"\xE2\x80\x8Eltr \xE2\x80\x8Frtl \xD8\x9C"
         "alm",
         "<U+200E>ltr <U+200F>rtl <U+061C>alm"},
        {"line\xE2\x80\xA8sep", "line<U+2028>sep"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past the end \xF4\x90\x80\x80", "past the end \\xF4\\x90\\x80\\x80"},
        {"cut short \xE6\x9B", "cut short \\xE6\\x9B"},
        {"lone continuation \x80z", "lone continuation \\x80z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadableName(c.name), c.shown) << c.name;
    }
    EXPECT_EQ(ReadableName(std::string_view("nul\0byte", 8)), "nul\\x00byte");
}

}  // namespace
}  // namespace quenlo::platform
