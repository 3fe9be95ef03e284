// Names between UTF-8 (OBJ, MTL) and Latin-1 (LWOB files of other tools).
#include <gtest/gtest.h>

#include "hostapp/mesh/name_encoding.h"

namespace kempt::host {
namespace {

struct Name {
    std::string bytes;
    bool utf8; // valid UTF-8 as it is
    std::string asUtf8;
    std::string asLatin1; // as the LWOB writer stores it
};

TEST(NameEncoding, ConvertsWhereItMustAndKeepsTheRest)
{
    const std::vector<Name> names = {
        {"Skin", true, "Skin", "Skin"},
        {"", true, "", ""},
        {"Silm\xE4", false, "Silm\xC3\xA4", "Silm\xE4"},    // Latin-1 from an LWOB file
        {"Silm\xC3\xA4", true, "Silm\xC3\xA4", "Silm\xE4"}, // UTF-8 from an OBJ file
        {"\xC3\xBF", true, "\xC3\xBF", "\xFF"},             // U+00FF, the last that fits
        {"\xC4\x80", true, "\xC4\x80", "\xC4\x80"},         // U+0100 does not fit
        {"a\xE6\x97\xA5", true, "a\xE6\x97\xA5", "a\xE6\x97\xA5"},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
        {"\xC0\xA9", false, "\xC3\x80\xC2\xA9", "\xC0\xA9"},                 // an overlong form
        {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80", "\xED\xA0\x80"}, // a surrogate
        {"\xC3", false, "\xC3\x83", "\xC3"},                                 // cut short
        {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "\xF4\x90\x80\x80"},
    };
    for (const Name &name : names) {
        const std::string shown = ::testing::PrintToString(name.bytes);
        EXPECT_EQ(isValidUtf8(name.bytes), name.utf8) << shown;
        EXPECT_EQ(utf8Name(name.bytes), name.asUtf8) << shown;
        EXPECT_TRUE(isValidUtf8(utf8Name(name.bytes))) << shown;
        EXPECT_EQ(latin1Name(name.bytes), name.asLatin1) << shown;
        EXPECT_EQ(latin1Name(utf8Name(name.asLatin1)), name.asLatin1) << shown;
    }
}

} // namespace
} // namespace kempt::host
