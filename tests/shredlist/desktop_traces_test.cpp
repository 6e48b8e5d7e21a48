#include <gtest/gtest.h>

#include "common/XmlSpans.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/Md5.h"

namespace quenlo::shredlist {
namespace {

TEST(DesktopTraces, ThumbnailNamesAreTheMd5OfTheUri) {
    // RFC 1321's own vectors, one of them longer than a block.
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("1234567890123456789012345678901234567890123456789012345678901234567890"
                     "1234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    // The cache's own published example: a photo and its thumbnail name.
    EXPECT_EQ(ThumbnailName("/home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // A job keeps the start of that name for each file it shredded.
    EXPECT_EQ(TraceKeyOf("/home/jens/photos/me.png"), 0xc6ee772d9e49320eULL);
    EXPECT_EQ(Md5Prefix("abc"), 0x900150983cd24fb0ULL);
    const std::vector<std::pair<std::string, std::string>> uris = {
        {"/a/!$&'()*+,-.:=@_~z", "file:///a/!$&'()*+,-.:=@_~z"},
        {"/a b/#%;?<>\"[]^`{|}\\", "file:///a%20b/%23%25%3B%3F%3C%3E%22%5B%5D%5E%60%7B%7C%7D%5C"},
        {"/caf\xC3\xA9/\xFF\n", "file:///caf%C3%A9/%FF%0A"},
    };
    for (const auto& [path, uri] : uris) {
        EXPECT_EQ(FileUri(path), uri) << path;
    }
}

TEST(XmlSpans, ElementsComeOutWithEveryOtherByteKept) {
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!-- kept -->\n<root a='1'>\n"
        "  <item id=\"x\">one <b>&amp;</b></item>\n"
        "\t<item id='y'/>\n"
        "  <item id=\"z\">three</item> <keep/>\n"
        "</root>\n";
    std::string error;
    const auto elements = common::ParseXmlSpans(document, error);
    ASSERT_TRUE(elements.has_value()) << error;
    ASSERT_EQ(elements->size(), 6u);
    EXPECT_EQ((*elements)[1].attributes.at("id"), "x");
    EXPECT_EQ((*elements)[2].text, "&");
    EXPECT_EQ(common::ChildText(*elements, 1, "b"), "&");
    EXPECT_EQ(document.substr((*elements)[3].begin, (*elements)[3].end - (*elements)[3].begin),
              "<item id='y'/>");
    // Whole lines go with their indentation; one sharing its line goes alone.
    EXPECT_EQ(common::WithoutElements(document, *elements, {1, 3, 4}),
              "<?xml version=\"1.0\"?>\n<!-- kept -->\n<root a='1'>\n"
              "   <keep/>\n"
              "</root>\n");
    EXPECT_FALSE(common::ParseXmlSpans("<root><open></root>", error).has_value());
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace quenlo::shredlist
