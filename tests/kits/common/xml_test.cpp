// Layout of the streaming XML writer.

#include <gtest/gtest.h>

#include "kit/xml.h"
#include "kit_test_util.h"

namespace {

// Every document begins with this declaration, and its CR LF ending matches every line the writer
// produces.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// The whole file is compared. A childless element closes with "/>", an element with text keeps its
// closing tag on the same line, children go one tab deeper on their own lines, and every line ends
// in CR LF.
TEST(XmlWriter, LayoutOfEveryKindOfElement) {
    kit_test::TempDir dir;
    const std::string path = dir.file("a.xml");
    Xml_writer* w = xml_create(path.c_str());
    ASSERT_NE(w, nullptr);
    xml_open_element(w, "Root");
    xml_add_attribute(w, "a", "1");
    xml_open_element(w, "Item");           // attribute and text
    xml_add_attribute(w, "val", "x y");
    xml_add_text(w, "text");
    xml_close_element(w);
    xml_open_element(w, "Only");           // attribute only
    xml_add_attribute(w, "k", "v");
    xml_close_element(w);
    xml_open_element(w, "Empty");          // nothing
    xml_close_element(w);
    xml_open_element(w, "List");           // children, one level deeper
    xml_open_element(w, "File");
    xml_add_attribute(w, "fname", "f");
    xml_open_element(w, "Month");
    xml_add_attribute(w, "Number", "03");
    xml_close_element(w);
    xml_close_element(w);
    xml_close_element(w);
    // The already escaped "&gt;" must appear unchanged, not as "&amp;gt;", so callers pass text
    // that is already escaped.
    xml_open_element(w, "Raw");            // nothing is escaped by the writer
    xml_add_text(w, "&gt;125%");
    xml_close_element(w);
    // The file is read right after this close with no other call, so closing the root must leave
    // it complete on disk, and w must not be used afterwards.
    xml_close_element(w);  // root: file closed, writer freed
    const std::string expected = std::string(kDecl) +
                                 "<Root a=\"1\">\r\n"
                                 "\t<Item val=\"x y\">text</Item>\r\n"
                                 "\t<Only k=\"v\"/>\r\n"
                                 "\t<Empty/>\r\n"
                                 "\t<List>\r\n"
                                 "\t\t<File fname=\"f\">\r\n"
                                 "\t\t\t<Month Number=\"03\"/>\r\n"
                                 "\t\t</File>\r\n"
                                 "\t</List>\r\n"
                                 "\t<Raw>&gt;125%</Raw>\r\n"
                                 "</Root>\r\n";
    EXPECT_EQ(kit_test::read_file(path), expected);
}

TEST(XmlWriter, RootClosedAtOnceAndLargeDocuments) {
    kit_test::TempDir dir;
    const std::string p1 = dir.file("e.xml");
    Xml_writer* w = xml_create(p1.c_str());
    xml_open_element(w, "Data");
    xml_add_attribute(w, "DTformat", "dd.MM.yy hh:mm:ss");
    // A root with only an attribute self-closes on the line after the declaration, and this single
    // close completes the file.
    xml_close_element(w);
    EXPECT_EQ(kit_test::read_file(p1), std::string(kDecl) + "<Data DTformat=\"dd.MM.yy hh:mm:ss\"/>\r\n");

    // More than the writer's buffer, and xml_finish closes what is open.
    const std::string p2 = dir.file("big.xml");
    w = xml_create(p2.c_str());
    xml_open_element(w, "Data");
    std::string expected = std::string(kDecl) + "<Data>\r\n";
    // Three texts of 70000 bytes each pass the buffer boundary several times, and the file must
    // still match exactly.
    const std::string long_text(70000, 'x');
    for (int i = 0; i < 3; ++i) {
        xml_open_element(w, "T");
        xml_add_text(w, long_text.c_str());
        xml_close_element(w);
        expected += "\t<T>" + long_text + "</T>\r\n";
    }
    xml_open_element(w, "Open");
    xml_add_attribute(w, "a", "b");
    // Here xml_finish must close the childless "Open" with "/>" and then the root with "</Data>".
    // w is not used after it.
    xml_finish(w);
    expected += "\t<Open a=\"b\"/>\r\n</Data>\r\n";
    EXPECT_EQ(kit_test::read_file(p2), expected);
}

TEST(XmlWriter, FailuresAreReported) {
    // xml_create gives null when the file cannot be created, here in a folder that does not exist.
    EXPECT_EQ(xml_create("/nonexistent-folder/x.xml"), nullptr);
    kit_test::TempDir dir;
    const std::string p = dir.file("deep.xml");
    Xml_writer* w = xml_create(p.c_str());
    int opened = 0;
    while (opened < 100 && xml_open_element(w, "e")) ++opened;
    // The loop stops at the first refused open, and the bound of 100 ends it even if no open is
    // refused. Exactly XML_MAX_DEPTH opens must succeed.
    EXPECT_EQ(opened, XML_MAX_DEPTH);
    xml_finish(w);
    const std::string text = kit_test::read_file(p);
    // The refused open must leave nothing in the file, and xml_finish must close each of the
    // XML_MAX_DEPTH elements exactly once, either self-closed or with "</e>".
    EXPECT_EQ(kit_test::count_of(text, "<e"), std::size_t(XML_MAX_DEPTH));
    EXPECT_EQ(kit_test::count_of(text, "/>") + kit_test::count_of(text, "</e>"), std::size_t(XML_MAX_DEPTH));
}

} // namespace
