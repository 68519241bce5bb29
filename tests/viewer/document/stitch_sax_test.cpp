// TStitchSAX: events, errors, and the same events for any block size.
#include <gtest/gtest.h>

#include <QBuffer>

#include <string>
#include <vector>

#include "stitch_sax.h"
#include "test_archives.h"

using namespace qvx;

namespace {

// Every event as one line: S name [attributes], E name, T text, C text.
struct Recorder {
    // Filled by the four callbacks below; parse, and through it error, clear it first.
    std::vector<std::string> events;
    // The callbacks go in the order start tag with its attributes, end tag, text, comment;
    // attributes are listed in the order TAttributes indexes them.
    TStitchSAX sax{[this](std::string_view n, const TAttributes& a) {
                       std::string e = "S " + std::string(n);
                       for (int i = 0; i < a.Count(); ++i)
                           e += " " + std::string(a.Name(i)) + "=" + std::string(a.Value(i));
                       events.push_back(e);
                   },
                   [this](std::string_view n) { events.push_back("E " + std::string(n)); },
                   [this](std::string_view t) { events.push_back("T " + std::string(t)); },
                   [this](std::string_view t) { events.push_back("C " + std::string(t)); }};

    // block is the block size handed to Parse, kBlockSize unless a test asks for another.
    std::vector<std::string> parse(std::string_view text, std::size_t block = TStitchSAX::kBlockSize) {
        events.clear();
        sax.Parse(text, block);
        return events;
    }
    // The error text, or "" when the parse succeeded.
    std::string error(std::string_view text, std::size_t block = TStitchSAX::kBlockSize) {
        // Only EStitchSAX is caught; Raw gives its message text, which the error cases compare
        // whole.
        try {
            parse(text, block);
        } catch (const EStitchSAX& e) {
            return e.Raw();
        }
        return "";
    }
};

using Events = std::vector<std::string>;

} // namespace

TEST(StitchSax, FrameFileEvents) {
    Recorder r;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t<Frame DT=\"10.01.14 08:00:00\">\r\n\t\t<Par ID=\"1\">  5.00  </Par>\r\n\t\t<Par ID=\"2\"/>\r\n"
        "\t</Frame>\r\n<!-- end --></Data>\r\n";
    // The declaration yields a start and an end of ?xml; blank-only text between tags gives no
    // event, text loses its leading blanks but keeps trailing ones, and a comment keeps its
    // blanks.
    EXPECT_EQ(r.parse(text), (Events{"S ?xml version=1.0 encoding=windows-1251", "E ?xml",
                                     "S Data DTformat=dd.MM.yy hh:mm:ss", "S Frame DT=10.01.14 08:00:00",
                                     "S Par ID=1", "T 5.00  ", "E Par", "S Par ID=2", "E Par", "E Frame",
                                     "C  end ", "E Data"}));
    // False because the declaration names windows-1251.
    EXPECT_FALSE(r.sax.Utf8());
}

TEST(StitchSax, SameEventsForEveryBlockSize) {
    // Long frame file plus the awkward pieces: comments, entities, quotes
    // holding ">", a long text, attributes with blanks around "=".
    std::string text = qvx::test::FrameFile(700);
    // Inserted before the root element, so the comment lies outside it.
    text.insert(text.find("<Data"), "<!-- a comment -- with dashes -->\r\n");
    // The 70000-byte text is longer than the largest block tried below, so it always spans blocks;
    // its entities are decoded and the quoted '>' must not end the tag.
    text.insert(text.rfind("</Data>"), "<Note a = \"x>y\" b=\"&lt;&amp;lt;\">" + std::string(70000, 'z') +
                                           " &quot;q&apos; </Note>\r\n");
    Recorder r;
    const Events whole = r.parse(text, text.size());
    // A loose floor: each frame alone gives 2 + 17 × 3 = 53 events.
    ASSERT_GT(whole.size(), 700u * 36);
    // Sizes from one byte up to around 65536, so tokens are split at many different places.
    for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 64u, 1000u, 4096u, 65535u, 65536u}) {
        EXPECT_EQ(r.parse(text, block), whole) << "block " << block;
    }
}

TEST(StitchSax, ErrorsAreTheSameForEveryBlockSize) {
    // An element after the root's end makes the text invalid.
    const std::string text = qvx::test::FrameFile(20) + "<Extra a='1'/>";
    Recorder r;
    // The error for one block holding the whole text is the reference every smaller block must
    // reproduce.
    const std::string expected = r.error(text, text.size());
    ASSERT_FALSE(expected.empty());
    for (std::size_t block : {1u, 3u, 17u, 4096u}) EXPECT_EQ(r.error(text, block), expected) << block;
}

TEST(StitchSax, ParsesAStreamInBlocks) {
    const std::string text = qvx::test::FrameFile(3000);  // about 1.5 MB, many blocks
    QByteArray data(text.data(), qsizetype(text.size()));
    // QBuffer hands the same text over as a QIODevice, which the stream overload of Parse reads.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Recorder r;
    const Events whole = r.parse(text);
    // Cleared by hand because this Parse call bypasses the recorder's parse.
    r.events.clear();
    r.sax.Parse(buffer);
    EXPECT_EQ(r.events, whole);
}

TEST(StitchSax, LongTokenFedByteByByteStaysLinear) {
    // Quadratic rescanning would not finish within the test time-out.
    const std::string text = "<a v=\"" + std::string(4 << 20, 'x') + "\">" + std::string(4 << 20, 'y') +
                             "<!--" + std::string(4 << 20, '-') + "--></a>";
    Recorder r;
    const Events events = r.parse(text, 1);
    // S a, T, C and E a: the text and the comment each arrive as one event.
    ASSERT_EQ(events.size(), 4u);
    // The text event is "T " plus 4 MiB of 'y': 2 + 4 × 2^20 characters.
    EXPECT_EQ(events[1].size(), 2u + (4u << 20));
}

struct EventCase {
    const char* label;
    std::string text;
    Events events;
};

// Lets the test framework print a case by its label instead of its raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.label; }


class SaxEvents : public testing::TestWithParam<EventCase> {};

TEST_P(SaxEvents, Events) {
    Recorder r;
    EXPECT_EQ(r.parse(GetParam().text), GetParam().events);
    // Each case must give the same events with one-byte blocks.
    EXPECT_EQ(r.parse(GetParam().text, 1), GetParam().events);
}

// &amp; is decoded last, so &amp;lt; stays &lt;, and &#65; is left as it is; with a UTF-8
// declaration, text and values come out in windows-1251 and a character it lacks becomes '?'.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaxEvents,
    testing::Values(
        EventCase{"Empty", "", {}},
        EventCase{"BlanksOnly", " \r\n\t ", {}},
        EventCase{"TextKeepsTrailingBlanks", "<a>  12.5  </a>", {"S a", "T 12.5  ", "E a"}},
        EventCase{"EntitiesAmpersandLast", "<a t=\"&apos;&quot;&gt;\">&amp;lt;&#65;&lt;</a>",
                  {"S a t='\">", "T &lt;&#65;<", "E a"}},
        EventCase{"CommentNotDecoded", "<!--&amp;--><a/>", {"C &amp;", "S a", "E a"}},
        EventCase{"Utf8Declaration",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a t=\"\xD0\x96\">\xD0\xAF\xE2\x82\xAC\xE4\xB8\x80</a>",
                  {"S ?xml version=1.0 encoding=UTF-8", "E ?xml", "S a t=\xC6", "T \xDF\x88?", "E a"}},
        EventCase{"Cp1251DeclarationNotConverted",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xD0\xAF</a>",
                  {"S ?xml version=1.0 encoding=windows-1251", "E ?xml", "S a", "T \xD0\xAF", "E a"}},
        EventCase{"BlanksAroundEquals", "<a x = \"1\"  y=\"2\" />", {"S a x=1 y=2", "E a"}},
        EventCase{"GreaterThanInValue", "<a x=\">\"></a>", {"S a x=>", "E a"}}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrorCase {
    const char* label;
    std::string text;
    std::string error;
};

// Lets the test framework print a case by its label instead of its raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }


class SaxErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(SaxErrors, Message) {
    Recorder r;
    EXPECT_EQ(r.error(GetParam().text), GetParam().error);
    EXPECT_EQ(r.error(GetParam().text, 1), GetParam().error);
}

// Messages with a context end in CR LF and the text read up to the failing point, cut from the
// front when long; single quotes, a missing blank between attributes and a repeated name are all
// errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaxErrors,
    testing::Values(
        ErrorCase{"SingleQuote", "<a x='1'/>", "Bad XML: \r\n<a x='"},
        ErrorCase{"Mismatched", "<a><b></a></b>", "Bad XML. Mismatched tag end: a"},
        ErrorCase{"EndWithoutStart", "</a>", "Bad XML. Mismatched tag end: a"},
        ErrorCase{"NoTagEnd", "<a><b/>", "Bad XML. No tag end found: a"},
        ErrorCase{"UnexpectedEnd", "<a>text", "Bad XML. Unexpected end of document: \r\ntext"},
        ErrorCase{"UnexpectedEndInTag", "<a><b x=\"1", "Bad XML. Unexpected end of document: \r\n<b x=\"1"},
        ErrorCase{"Duplicate", "<a x=\"1\" x=\"2\"/>", "Bad XML: Duplicate attribute: x\r\n<a x=\"1\" x=\"2\"/"},
        ErrorCase{"QuoteInName", "<a\"b/>", "Bad XML: \r\n<a\""},
        ErrorCase{"EmptyName", "< a/>", "Bad XML: \r\n< "},
        ErrorCase{"NoBlankBetweenAttributes", "<a x=\"1\"y=\"2\"/>", "Bad XML: \r\n<a x=\"1\"y"},
        ErrorCase{"EndTagWithAttributes", "<a></a x=\"1\">", "Bad XML: \r\n</a x"},
        ErrorCase{"InstructionEndsWithGt", "<?xml version=\"1.0\">", "Bad XML: \r\n<?xml version=\"1.0\">"},
        ErrorCase{"StartTagEndsWithQuestion", "<a?>", "Bad XML: \r\n<a?"},
        ErrorCase{"EndTagEndsEmpty", "<a></a/>", "Bad XML: \r\n</a/"},
        ErrorCase{"BadUtf8", "<?xml encoding=\"utf-8\"?><a>\xFF\xFE</a>", "Bad XML: Bad UTF-8:\xFF\xFE\r\n\xFF\xFE<"},
        ErrorCase{"ContextIsAtMost100Characters", "<a>1</a><a b=\"" + std::string(150, 'x') + "\" c='1'/>",
                  "Bad XML: \r\n" + std::string(96, 'x') + "\" c='"}),
    [](const auto& info) { return std::string(info.param.label); });

// The callbacks check Stop themselves; every Parse clears it before delivering events, so the
// second parse counts its text.
TEST(StitchSax, StopFlagIsForTheOwnerAndResetByEveryParse) {
    int texts = 0;
    TStitchSAX* self = nullptr;
    TStitchSAX sax(
        [&](std::string_view, const TAttributes&) {
            if (self->Stop) return;
        },
        [](std::string_view) {},
        [&](std::string_view) {
            if (self->Stop) return;
            if (++texts == 2) self->Stop = true;
        },
        [](std::string_view) {});
    self = &sax;
    sax.Parse(std::string_view("<a><b>1</b><b>2</b><b>3</b></a>"));
    // The third text finds Stop set and is not counted.
    EXPECT_EQ(texts, 2);
    EXPECT_TRUE(sax.Stop);
    sax.Parse(std::string_view("<a>4</a>"));
    EXPECT_EQ(texts, 3);
}

// Forty attributes with a value looked up by name; a repeat of k7 after all of them is still
// caught as a duplicate.
TEST(StitchSax, AttributeLookupAndManyAttributes) {
    std::string tag = "<a";
    for (int i = 0; i < 40; ++i) tag += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    std::string withDuplicate = tag + " k7=\"x\"/>";
    tag += "/>";
    std::string seen;
    TStitchSAX sax([&](std::string_view, const TAttributes& a) { seen = std::string(a.Value("k33")); },
                   [](std::string_view) {}, [](std::string_view) {}, [](std::string_view) {});
    sax.Parse(tag);
    EXPECT_EQ(seen, "33");
    EXPECT_THROW(sax.Parse(withDuplicate), EStitchSAX);
}
