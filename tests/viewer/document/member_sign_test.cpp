// The members of a log that sign.txt lists beside root.xml, data.xml and the
// frame files: a listed parameter description is used only when its digest
// matches; one that sign.txt does not list (a log of another producer) is
// compared with the installed one of its kit, and a difference is said at
// the open.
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

const std::vector<std::string> kCoreNames{"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml"};

void Replace(std::string& s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

// What a genuine log's parameter description can be changed into without
// touching the signed members.
struct Edit {
    const char* label;
    std::string from, to;
};

std::vector<Edit> Edits() {
    return {
        {"two column titles swapped", Cp1251("ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы"),
         Cp1251("ShortName=\"LStr\" EI=\"м\">Длина стрелы")},
        {"a limit raised", "min=\"-10\" max=\"125\"", "min=\"-10\" max=\"250\""},
        {"the capacity text changed", Cp1251("Прибор безопасности крана ОНК-160С"),
         Cp1251("Максимальная грузоподъемность, т: 50.0")},
    };
}

class MemberSignTest : public ProgramFolderTest {
protected:
    // sign.txt over root.xml, data.xml and the frame files only, as other
    // producers write it.
    static void SignCoreOnly(FileSet& files) { files["sign.txt"] = SignLetters(files, kCoreNames); }
};

} // namespace

// sign.txt lists the parameter description: a changed one is refused with
// the message of an unreadable one, whatever the installed copy holds.
TEST_F(MemberSignTest, AListedParameterDescriptionThatWasChangedIsRefused) {
    for (const Edit& e : Edits()) {
        SCOPED_TRACE(e.label);
        FileSet files = SampleLog();  // every member listed
        WriteFile(program + "/SYSTEMS/004-01.xml", files["004-01.xml"]);
        Replace(files["004-01.xml"], e.from, e.to);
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
// used, and when it differs from the installed one of the same name the
// open says so; the same one says nothing.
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
        Replace(files["004-01.xml"], e.from, e.to);
        SignCoreOnly(files);
        WriteFile(installed, genuine.at("004-01.xml"));
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        EXPECT_TRUE(out.ParamMessage.isEmpty());
        EXPECT_EQ(out.ParamNotice, differs);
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
