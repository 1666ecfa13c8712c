/*
 * Has the export write files from hex text and judges it by what is on disk afterwards. Each test
 * gets a temporary folder of its own, and the write helper packs status and error into an Outcome
 * while the exists flag travels back by reference. Successful calls are checked by reading the
 * file back, failed ones by the message, the untouched flag and the unchanged folder.
 */
#include "BrassikCall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace brassiktest;
namespace fs = std::filesystem;

namespace {

class HexFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep folders apart when several test processes run at
        // once.
        m_dir = fs::temp_directory_path()
            / ("brassik-hex-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left a folder of the same name, so it is emptied before
        // use.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Outcome write(const std::u16string &name, const std::u16string &hex, int32_t &exists)
    {
        Arg nameArg(name), hexArg(hex);
        BrStr error = nullptr;
        // Neither a yes nor a no, so a call that fails before setting the flag can be told from
        // one that set it.
        exists = -1;
        const BrStatus status = WriteHexToFileD2006(nameArg.get(), hexArg.get(), &exists, &error);
        return {status, u"", take(error)};
    }

    static std::string contents(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::u16string inDir(const std::string &name) const { return cp1252((m_dir / name).string()); }

    fs::path m_dir;
};

} // namespace

TEST_F(HexFile, WritesTheBytesTheTextSpells)
{
    struct Case
    {
        const char *name;
        std::u16string hex;
        std::string bytes;
    };
    // Pairs are taken from the left and a last character without a partner is dropped unchecked:
    // "414" gives only 0x41, and "41z" passes although z is no digit.
    const std::vector<Case> cases = {
        {"mixed case", u"48656c6C6F", "Hello"},
        {"all values", u"00FF7f80", std::string("\x00\xFF\x7F\x80", 4)},
        {"odd digit ignored", u"414", "A"},
        {"odd non-hex digit ignored", u"41z", "A"},
        {"empty", u"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "out.bin";
        std::ofstream(path) << "previous, longer contents"; // truncated by the write
        int32_t exists;
        const Outcome out = write(cp1252(path.string()), c.hex, exists);
        ASSERT_EQ(out.status, BR_OK) << ascii(out.error);
        EXPECT_EQ(exists, 1);
        EXPECT_EQ(contents(path), c.bytes);
    }
}

TEST_F(HexFile, EmptyTextCreatesAnEmptyFile)
{
    int32_t exists;
    ASSERT_EQ(write(inDir("new.bin"), u"", exists).status, BR_OK);
    EXPECT_EQ(exists, 1);
    EXPECT_TRUE(fs::exists(m_dir / "new.bin"));
    EXPECT_EQ(fs::file_size(m_dir / "new.bin"), 0u);
}

// A bad pair used to leave a file of zeros behind and report success; now the whole text is
// checked first and the file is not touched.
TEST_F(HexFile, NonHexPairFailsAndLeavesTheFileAsItWas)
{
    const fs::path existing = m_dir / "existing.bin";
    std::ofstream(existing) << "keep me";
    struct Case
    {
        fs::path path;
        std::u16string hex;
        std::u16string message;
    };
    // The message quotes the first bad pair as it stands: "41 2" splits into "41" and " 2", so the
    // blank shows up in it.
    const std::vector<Case> cases = {
        {existing, u"4142zz43", u"'$zz' is not a valid integer value"},
        {existing, u"41 2", u"'$ 2' is not a valid integer value"},
        {m_dir / "absent.bin", u"41G1", u"'$G1' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        int32_t exists;
        const Outcome out = write(cp1252(c.path.string()), c.hex, exists);
        EXPECT_EQ(out.status, BR_ERR_CONVERT);
        EXPECT_TRUE(out.error == c.message) << ascii(out.error);
        EXPECT_EQ(exists, -1);
    }
    // Good pairs stood before the bad one in both texts aimed at this file, and still nothing was
    // written.
    EXPECT_EQ(contents(existing), "keep me");
    EXPECT_FALSE(fs::exists(m_dir / "absent.bin"));
}

TEST_F(HexFile, MissingFolderRaisesTheFileSystemError)
{
    const std::u16string name = inDir("no-such-folder/out.bin");
    int32_t exists;
    const Outcome out = write(name, u"41", exists);
    EXPECT_EQ(out.status, BR_ERR_FILE);
    EXPECT_NE(out.error.find(name), std::u16string::npos) << ascii(out.error);
    EXPECT_NE(out.error.find(u"No such file or directory"), std::u16string::npos);
    EXPECT_EQ(exists, -1);
}

TEST_F(HexFile, NameWithAccentsIsStoredAsUtf8)
{
    int32_t exists;
    // The accented letter is the single byte F3 in Windows-1252 but C3 B3 in UTF-8, so the name on
    // disk is one byte longer.
    ASSERT_EQ(write(inDir("relat\xF3rio.bin"), u"4F4B", exists).status, BR_OK);
    EXPECT_EQ(contents(m_dir / "relat\xC3\xB3rio.bin"), "OK");
}
