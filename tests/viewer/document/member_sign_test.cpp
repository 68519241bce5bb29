// The members of a log that sign.txt lists beside root.xml, data.xml and the
// frame files: a listed parameter description is used only when its digest
// matches; one that sign.txt does not list (a log of another producer) is
// compared with the installed one of its kit in what the log shows, and a
// difference is said at the open; where sign.txt lists every member, one it
// does not list is refused. Listed members the log lacks are said.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "log_document.h"
#include "settings_file.h"
#include "program_folder.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

void Replace(std::string& s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

// What a genuine log's parameter description can be changed into without
// touching the signed members.
// shown: a part the log shows from the description (the device's own texts,
// which a kit takes from the dump, are not compared when it is unlisted).
struct Edit {
    const char* label;
    std::string from, to;
    bool shown = true;
    std::string before{};  // put before the root element (a document type)
};

void Apply(std::string& description, const Edit& e) {
    Replace(description, e.from, e.to);
    if (!e.before.empty()) Replace(description, "<Pribor", e.before + "<Pribor");
}

std::vector<Edit> Edits() {
    return {
        {"two column titles swapped", Cp1251("ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы"),
         Cp1251("ShortName=\"LStr\" EI=\"м\">Длина стрелы")},
        {"a limit raised", "min=\"-10\" max=\"125\"", "min=\"-10\" max=\"250\""},
        {"the capacity text changed", Cp1251("Прибор безопасности крана ОНК-160С"),
         Cp1251("Максимальная грузоподъемность, т: 50.0"), false},
        // What a report's style sheet reads of a title or a bit is its whole
        // text, and every list of parameters.
        {"a title's text in an element of its own", Cp1251(">Угол подъема стрелы<"),
         Cp1251(">Угол подъема стрелы<b>, не более 5</b><")},
        {"a title's text in an entity", Cp1251(">Угол подъема стрелы<"), Cp1251(">Угол подъема стрелы&x;<"), true,
         Cp1251("<!DOCTYPE Pribor [<!ENTITY x \", не более 5\">]>")},
        {"a bit's text in an element of its own", Cp1251("вых. 1</Bit>"), Cp1251("вых. 1<i> (отключен)</i></Bit>")},
        {"a second list of parameters", "</Parameters>",
         Cp1251("</Parameters><Parameters><Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"9\">"
                "<Title ShortName=\"M\" EI=\"т\">Масса груза</Title></Param></Parameters>")},
        // How the file is written.
        {"a comment in a title", Cp1251(">Угол подъема стрелы<"), Cp1251(">Угол подъема<!-- x --> стрелы<"), false},
        {"attributes in another order and quotes", Cp1251("ShortName=\"UgStr\" EI=\"град\""),
         Cp1251("EI='град'  ShortName='UgStr'"), false},
    };
}

class MemberSignTest : public ProgramFolderTest {};

} // namespace

// sign.txt lists the parameter description: a changed one is refused with
// the message of an unreadable one, whatever the installed copy holds.
TEST_F(MemberSignTest, AListedParameterDescriptionThatWasChangedIsRefused) {
    for (const Edit& e : Edits()) {
        SCOPED_TRACE(e.label);
        FileSet files = SampleLog();  // every member listed
        WriteFile(program + "/SYSTEMS/004-01.xml", files["004-01.xml"]);
        Apply(files["004-01.xml"], e);
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
        EXPECT_EQ(out.ParamMessage, QString::fromUtf8("Ошибка чтения файла описания прибора\n\r004-01.xml"));
        EXPECT_TRUE(doc.Params().IsEmpty());
        EXPECT_TRUE(out.ParamNotice.isEmpty());
    }
}

TEST_F(MemberSignTest, AListedParameterDescriptionThatMatchesIsUsedWithoutAWord) {
    FileSet files = SampleLog();
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(archive(files));
    ASSERT_TRUE(out.IsOk());
    EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    EXPECT_TRUE(out.ParamNotice.isEmpty()) << out.ParamNotice.toStdString();
    EXPECT_EQ(doc.Params().ColumnCount(), 5);
}

// sign.txt of another producer, which does not list it: the description is
// used, and when it differs from the installed one of the same name in what
// the log shows the open says so; the same one says nothing.
TEST_F(MemberSignTest, AnUnlistedParameterDescriptionIsComparedWithTheInstalledOne) {
    const FileSet genuine = SampleLog();
    const QString installed = program + "/SYSTEMS/004-01.xml";
    const QString differs =
        QString::fromUtf8("Описание прибора 004-01.xml не защищено цифровой подписью и отличается от "
                          "установленного описания ") +
        installed;
    {
        SCOPED_TRACE("unchanged");
        FileSet files = genuine;
        SignCoreOnly(files);
        WriteFile(installed, genuine.at("004-01.xml"));
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        EXPECT_TRUE(out.ParamMessage.isEmpty());
        EXPECT_TRUE(out.ParamNotice.isEmpty()) << out.ParamNotice.toStdString();
        EXPECT_EQ(doc.Params().ColumnCount(), 5);
    }
    for (const Edit& e : Edits()) {
        SCOPED_TRACE(e.label);
        FileSet files = genuine;
        Apply(files["004-01.xml"], e);
        SignCoreOnly(files);
        WriteFile(installed, genuine.at("004-01.xml"));
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        EXPECT_TRUE(out.ParamMessage.isEmpty());
        EXPECT_EQ(out.ParamNotice, e.shown ? differs : QString());
        EXPECT_EQ(doc.Params().ColumnCount(), 5);
    }
    {
        SCOPED_TRACE("no installed description");
        FileSet files = genuine;
        SignCoreOnly(files);
        QFile::remove(installed);
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        EXPECT_EQ(out.ParamNotice,
                  QString::fromUtf8("Описание прибора 004-01.xml не защищено цифровой подписью, и установленного "
                                    "описания для сравнения нет"));
    }
}

// The installed description read from SYSTEMS (no member of that name) is
// the reference itself: nothing to say.
TEST_F(MemberSignTest, TheInstalledDescriptionItselfNeedsNoWord) {
    FileSet files = SampleLog();
    WriteFile(program + "/SYSTEMS/004-01.xml", files["004-01.xml"]);
    files.erase("004-01.xml");
    SignCoreOnly(files);
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(archive(files));
    ASSERT_TRUE(out.IsOk());
    EXPECT_TRUE(out.ParamMessage.isEmpty());
    EXPECT_TRUE(out.ParamNotice.isEmpty());
    EXPECT_EQ(doc.Params().ColumnCount(), 5);
}

// ---------------------------------------------------------------- what is compared

// An unlisted description is compared with the installed one in what the
// log shows from it: its parameters (ids, types, kinds, lengths, limits),
// their titles, column titles and units, and their bits. The device's
// title, description and record format, which a kit takes from the dump,
// and how the document is written (indentation, line ends, the order of
// attributes) are not compared.
TEST_F(MemberSignTest, OnlyWhatTheLogShowsIsComparedWithTheInstalledDescription) {
    struct Case {
        const char* label;
        std::string from, to;
        bool said;
    };
    const std::vector<Case> cases = {
        {"the device's title", Cp1251("<Title>ОНК-160С</Title>"), Cp1251("<Title>ОНК-999</Title>"), false},
        {"the device's description", Cp1251("крана ОНК-160С</Description>"), Cp1251("крана КС-3577</Description>"),
         false},
        {"the record format", "Mdf=\"004-01\"", "Mdf=\"004-02\"", false},
        {"the indentation", "\t\t<Param ID=\"1\"", "  <Param ID=\"1\"", false},
        {"the line ends", "</Parameters>\r\n", "</Parameters>\n", false},
        {"the order of attributes", "min=\"-10\" max=\"125\"", "max=\"125\" min=\"-10\"", false},
        {"a parameter's id", "<Param ID=\"1\"", "<Param ID=\"4\"", true},
        {"a parameter's type", "ID=\"1\" Type=\"Analog\"", "ID=\"1\" Type=\"Digital\"", true},
        {"a parameter's kind", "Kind=\" calc \"", "Kind=\"\"", true},
        {"a digital parameter's length", "Length=\"3\"", "Length=\"8\"", true},
        {"a lower limit", "min=\"-10\"", "min=\"-20\"", true},
        {"an upper limit", "max=\"125\"", "max=\"250\"", true},
        {"a working limit", "wmax=\"60.5\"", "wmax=\"70.5\"", true},
        {"a working limit added", "wmax=\"60.5\"", "wmax=\"60.5\" wmin=\"1\"", true},
        {"a parameter's title", Cp1251(">Угол подъема стрелы<"), Cp1251(">Угол наклона стрелы<"), true},
        {"a column title", "ShortName=\"UgStr\"", "ShortName=\"Ug\"", true},
        {"a unit", Cp1251("EI=\"град\""), Cp1251("EI=\"рад\""), true},
        {"a bit's position", "Position=\"1\"", "Position=\"5\"", true},
        {"a bit's caption", Cp1251(">вых. 2<"), Cp1251(">вых. 3<"), true},
        {"a bit removed", Cp1251("\t\t\t\t\t<Bit Position=\"1\">вых. 2</Bit>\r\n"), "", true},
        {"a parameter removed",
         Cp1251("\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"125\">\r\n"
                "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>\r\n\t\t</Param>\r\n"),
         "", true},
    };
    const FileSet genuine = SampleLog();
    const QString installed = program + "/SYSTEMS/004-01.xml";
    WriteFile(installed, genuine.at("004-01.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = genuine;
        Replace(files["004-01.xml"], c.from, c.to);
        SignCoreOnly(files);
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        EXPECT_TRUE(out.ParamMessage.isEmpty());
        if (c.said)
            EXPECT_EQ(out.ParamNotice, QString::fromUtf8("Описание прибора 004-01.xml не защищено цифровой подписью и "
                                                         "отличается от установленного описания ") +
                                           installed);
        else
            EXPECT_TRUE(out.ParamNotice.isEmpty()) << out.ParamNotice.toStdString();
    }
}

// The kits' style sheets select the parameters by name (Pribor/Parameters/*,
// Title/@ShortName, BitList/Bit), and a name is its namespace and its local
// name: a description whose root is renamed, or whose elements or
// attributes are put into a namespace, reads differently to them, and the
// open says so. A namespace declared and not used, comments, processing
// instructions, white space and what the sheets do not read are no
// difference. The viewer reads an attribute as the sheets do: one in a
// namespace is another attribute, and so is the default of a document type.
TEST_F(MemberSignTest, WhatTheStyleSheetsSelectIsComparedByNamespaceAndName) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> edits;
        bool said;
        std::string header = "UgStr";  // the column title of parameter 1 that the viewer shows
        std::string before{};          // put before the root element (a document type)
        bool analog = true;            // parameter 1 is read as an analog one
    };
    const std::string ns = " xmlns:q=\"urn:other\" Mdf=";
    const std::vector<Case> cases = {
        {"a default namespace on the root", {{" Mdf=", " xmlns=\"urn:other\" Mdf="}}, true},
        {"the root renamed", {{"<Pribor ", "<Device "}, {"</Pribor>", "</Device>"}}, true},
        {"the root with a prefix", {{"<Pribor Mdf=", "<q:Pribor" + ns}, {"</Pribor>", "</q:Pribor>"}}, true},
        {"a default namespace on the list of parameters", {{"<Parameters>", "<Parameters xmlns=\"urn:other\">"}},
         true},
        {"the list of parameters with a prefix",
         {{" Mdf=", ns}, {"<Parameters>", "<q:Parameters>"}, {"</Parameters>", "</q:Parameters>"}}, true},
        {"a default namespace on a parameter", {{"<Param ID=\"1\"", "<Param xmlns=\"urn:other\" ID=\"1\""}}, true},
        {"a default namespace on a title",
         {{"<Title ShortName=\"UgStr\"", "<Title xmlns=\"urn:other\" ShortName=\"UgStr\""}}, true},
        {"a default namespace on a list of bits", {{"<BitList>", "<BitList xmlns=\"urn:other\">"}}, true},
        {"a default namespace on a bit",
         {{"<Bit Position=\"1\">", "<Bit xmlns=\"urn:other\" Position=\"1\">"}}, true},
        {"a prefixed column title", {{" Mdf=", ns}, {"ShortName=\"UgStr\"", "q:ShortName=\"UgStr\""}}, true, ""},
        {"a prefixed unit", {{" Mdf=", ns}, {Cp1251("EI=\"град\""), Cp1251("q:EI=\"град\"")}}, true},
        {"a prefixed type", {{" Mdf=", ns}, {"ID=\"1\" Type=", "ID=\"1\" q:Type="}}, true, "", "", false},
        {"a title in another namespace before the genuine one",
         {{" Mdf=", ns}, {"<Title ShortName=\"UgStr\"", "<q:Title ShortName=\"X\"/><Title ShortName=\"UgStr\""}},
         true, "X"},
        {"a column title completed by an entity",
         {{"ShortName=\"UgStr\"", "ShortName=\"UgStr&x;\""}}, true, "UgStr",
         "<!DOCTYPE Pribor [<!ENTITY x \", max\">]>"},
        {"a namespace declared and not used", {{" Mdf=", ns}}, false},
        {"no namespace declared on a parameter", {{"<Param ID=\"1\"", "<Param xmlns=\"\" ID=\"1\""}}, false},
        {"a prefixed attribute beside the genuine one",
         {{" Mdf=", ns}, {"ShortName=\"UgStr\"", "q:ShortName=\"X\" ShortName=\"UgStr\""}}, false},
        {"an attribute of the xml namespace", {{"<Title ShortName=\"UgStr\"", "<Title xml:lang=\"ru\" ShortName=\"UgStr\""}},
         false},
        {"a default of the document type", {}, false, "UgStr",
         "<!DOCTYPE Pribor [<!ATTLIST Title ShortName CDATA \"X\"><!ATTLIST Param wmin CDATA \"5\">]>"},
        {"comments and processing instructions between parameters",
         {{"</Param>\r\n\t\t<Param ID=\"2\"", "</Param><!-- x --><?x y?>\r\n\t\t<Param ID=\"2\""}}, false},
        {"white space around a title's text", {{Cp1251(">Угол подъема стрелы<"), Cp1251(">\r\n\t Угол подъема стрелы \r\n<")}},
         false},
    };
    const FileSet genuine = SampleLog();
    const QString installed = program + "/SYSTEMS/004-01.xml";
    WriteFile(installed, genuine.at("004-01.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = genuine;
        for (const auto& [from, to] : c.edits) Replace(files["004-01.xml"], from, to);
        if (!c.before.empty()) Replace(files["004-01.xml"], "<Pribor", c.before + "<Pribor");
        SignCoreOnly(files);
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        ASSERT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
        const QString differs = QString::fromUtf8("Описание прибора 004-01.xml не защищено цифровой подписью и "
                                                  "отличается от установленного описания ") +
                                installed;
        EXPECT_EQ(out.ParamNotice.toStdString(), (c.said ? differs : QString()).toStdString());
        ASSERT_EQ(doc.Params().ColumnCount(), 5);
        EXPECT_EQ(doc.Params().Columns[2].Header.toStdString(), c.header);
        EXPECT_EQ(doc.Params().Limits[2].Kind, c.analog ? kColumnAnalog : kColumnNone);
        // No working minimum: a default of a document type is none.
        if (c.analog) {
            EXPECT_TRUE(doc.Params().Limits[2].NoWorkMin);
        }
    }
}

// ---------------------------------------------------------------- missing and added members

namespace {

// sign.txt over the given files and, after them, lines for members that
// are not there.
std::string SignWithLinesFor(const FileSet& files, const std::vector<std::string>& absent) {
    std::string plain = SignPlain(files);
    for (const std::string& name : absent) plain += name + "=0123456789ABCDEF0123456789ABCDEF\r\n";
    return SignLettersFromPlain(plain);
}

} // namespace

// A member that sign.txt lists and the log lacks is said when the log opens
// (the open goes on); in an archive and in a folder alike. In an archive a
// member counts by its whole name, as the viewer looks for it: one moved
// into a folder of the archive is lacking, and so is a page, style file,
// style sheet, parameter description or report layout renamed in capitals
// (looked for with case), while data.xml or a frame file so renamed is found
// (looked for without case), and so is root.xml in a folder (found by the
// root mask).
TEST_F(MemberSignTest, ListedMembersTheLogLacksAreSaidAtTheOpen) {
    struct Case {
        const char* label;
        std::vector<std::string> erased;    // members taken out after signing
        std::vector<std::string> unpacked;  // sign.txt lines for members never packed
        QStringList said;
        std::vector<std::pair<std::string, std::string>> renamed{};  // archive only: member, its new name
    };
    std::vector<std::string> many;
    for (int i = 1; i <= 12; ++i) many.push_back("page" + std::to_string(i) + ".htm");
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}},
        {"the title page", {"front_page.htm"}, {}, {"front_page.htm"}},
        {"a table page", {"std_table_opr.htm"}, {}, {"std_table_opr.htm"}},
        {"the head and the tail", {"std_head.htm", "std_tail.htm"}, {}, {"std_head.htm", "std_tail.htm"}},
        {"the style file", {"std_styles.css"}, {}, {"std_styles.css"}},
        {"a style sheet", {"std_report_header.xsl"}, {}, {"std_report_header.xsl"}},
        {"the report layout", {"std_report.xml"}, {}, {"std_report.xml"}},
        {"the parameter description", {"004-01.xml"}, {}, {"004-01.xml"}},
        {"a frame file", {"tp_001.xml"}, {}, {"tp_001.xml"}},
        {"a line for a member never packed", {}, {"extra_page.htm"}, {"extra_page.htm"}},
        {"more than ten", {}, many,
         {"page1.htm", "page2.htm", "page3.htm", "page4.htm", "page5.htm", "page6.htm", "page7.htm", "page8.htm",
          "page9.htm", "page10.htm", QString::fromUtf8("и еще 2")}},
        {"the style file moved into a folder", {}, {}, {"std_styles.css"}, {{"std_styles.css", "old/std_styles.css"}}},
        {"a page moved into a folder", {}, {}, {"front_page.htm"}, {{"front_page.htm", "old\\front_page.htm"}}},
        {"a frame file moved into a folder", {}, {}, {"tp_001.xml"}, {{"tp_001.xml", "old/tp_001.xml"}}},
        {"the parameter description renamed in capitals", {}, {}, {"004-01.xml"}, {{"004-01.xml", "004-01.XML"}}},
        {"the report layout renamed in capitals", {}, {}, {"std_report.xml"}, {{"std_report.xml", "STD_REPORT.XML"}}},
        {"a frame file renamed in capitals", {}, {}, {}, {{"tp_001.xml", "TP_001.XML"}}},
        {"a page renamed in capitals", {}, {}, {"front_page.htm"}, {{"front_page.htm", "FRONT_PAGE.HTM"}}},
        {"a style sheet renamed in capitals", {}, {}, {"std_report_header.xsl"},
         {{"std_report_header.xsl", "Std_Report_Header.xsl"}}},
        {"the style file renamed in capitals", {}, {}, {"std_styles.css"}, {{"std_styles.css", "STD_STYLES.CSS"}}},
        {"data.xml renamed in capitals", {}, {}, {}, {{"data.xml", "DATA.XML"}}},
        {"root.xml in a folder", {}, {}, {}, {{"root.xml", "old/root.xml"}}},
    };
    for (const bool folder : {false, true}) {
        for (const Case& c : cases) {
            if (folder && !c.renamed.empty()) continue;
            SCOPED_TRACE(std::string(c.label) + (folder ? " (folder)" : " (archive)"));
            FileSet files = SampleReportLog();
            files["sign.txt"] = SignWithLinesFor(files, c.unpacked);
            for (const std::string& name : c.erased) files.erase(name);
            for (const auto& [from, to] : c.renamed) {
                files[to] = files.at(from);
                files.erase(from);
            }
            QString path;
            if (folder) {
                const QString dir = tmp.path() + "/folder-" + QString::fromUtf8(c.label);
                QDir().mkpath(dir);
                WriteFiles(dir, files);
                path = dir + "/root.xml";
            } else {
                path = archive(files);
            }
            TLogDocument doc(settings, paths);
            const TLoadLogOutcome out = doc.LoadLog(path);
            ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
            if (c.said.isEmpty()) {
                EXPECT_TRUE(out.MissingMessage.isEmpty()) << out.MissingMessage.toStdString();
                continue;
            }
            EXPECT_EQ(out.MissingMessage,
                      (QStringList{QString::fromUtf8("В журнале нет файлов, перечисленных в его цифровой подписи "
                                                     "sign.txt:")} +
                       c.said)
                          .join(QStringLiteral("\n\r")));
            EXPECT_EQ(doc.MissingMembers().mid(0, 10), c.said.mid(0, 10));
        }
    }
}

// sign.txt in the host's form lists every member: one it does not list was
// put into the archive after signing and is refused as a changed one. A
// list of another producer's form (root.xml, data.xml and the frame files)
// leaves it unlisted, and so does a list that names nothing beyond the
// frame files while data.xml cannot be read.
TEST_F(MemberSignTest, AMemberAddedToALogThatListsEveryMemberIsRefused) {
    struct Case {
        const char* label;
        bool everyMember;   // sign.txt lists every member but the added one
        bool dataReadable;  // data.xml passes its digest
        bool refused;
    };
    const Case cases[] = {
        {"the host's form", true, true, true},
        {"the host's form, data.xml changed", true, false, true},
        {"another producer's form", false, true, false},
        {"another producer's form, data.xml changed", false, false, false},
    };
    const FileSet genuine = SampleLog();
    WriteFile(program + "/SYSTEMS/004-01.xml", genuine.at("004-01.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = genuine;
        // The parameter description is the member added after signing.
        const std::string added = files.at("004-01.xml");
        files.erase("004-01.xml");
        if (c.everyMember) Resign(files);
        else SignCoreOnly(files);
        files["004-01.xml"] = added;
        if (!c.dataReadable) Replace(files["data.xml"], Cp1251("Моточасы"), Cp1251("Моточасы работы"));
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
        EXPECT_EQ(doc.SignListsEveryMember(), c.everyMember);
        EXPECT_EQ(doc.CheckMember("004-01.xml", QByteArray::fromStdString(added)),
                  c.refused ? TMemberSign::Changed : TMemberSign::Unlisted);
        if (c.refused) {
            EXPECT_EQ(out.ParamMessage, QString::fromUtf8("Ошибка чтения файла описания прибора\n\r004-01.xml"));
            EXPECT_TRUE(doc.Params().IsEmpty());
        } else {
            EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
            EXPECT_EQ(doc.Params().ColumnCount(), 5);
        }
        EXPECT_TRUE(out.ParamNotice.isEmpty()) << out.ParamNotice.toStdString();
    }
}
