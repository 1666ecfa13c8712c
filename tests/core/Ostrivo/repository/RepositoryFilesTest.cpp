// The stored file form without a database: hexadecimal text, slices, the archiver's argument
// vectors and failures, the in-process reader, work folders and the state tables.

#include "FakeArchiver.h"

#include "core/Ostrivo/repository/UBILib.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

#include <sys/stat.h>

using namespace ostrivo;

namespace {

// The local QFile closes, and so flushes, on return, which lets callers use the path at once.
// WriteOnly truncates, so writing the same name twice keeps only the later bytes, as the slice
// test does with "f" in each round.
QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(RepositoryHex, ReadsUpperCasePairsAndWritesPairsIgnoringAnOddTail)
{
    QTemporaryDir dir;
    // The byte 0x0A has to give "0A", not "A": with two digits for every byte, the text can be
    // split into pairs again without separators.
    EXPECT_EQ(ReadHexFromFile(writeBytes(dir, "two", QByteArray("\x0A\xFF", 2))), "0AFF");
    EXPECT_EQ(ReadHexFromFile(writeBytes(dir, "empty", {})), "");

    const QString out = dir.filePath("out");
    // "0AF" holds one whole pair, 0A, and a lone F that is dropped, so a single byte reaches the
    // file.
    EXPECT_TRUE(WriteHexToFile(out, "0AF"));
    EXPECT_EQ(readBytes(out), QByteArray("\x0A", 1));
    EXPECT_THROW(WriteHexToFile(out, "0G"), ERepositoryError);
    EXPECT_EQ(readBytes(out), QByteArray("\x0A", 1)) << "a bad text leaves the file as it was";
}

TEST(RepositoryHex, SlicesOf4000Characters)
{
    struct Case
    {
        int bytes;
        QList<int> sliceLengths;
    };
    // Each byte gives two characters. 2000 bytes fill one slice exactly, with no empty slice after
    // it; 2001 bytes make 4002 characters, so 4000 and 2. An empty file gives an empty list, not
    // one empty slice.
    const Case cases[]
        = {{0, {}}, {1, {2}}, {2000, {4000}}, {2001, {4000, 2}}, {6000, {4000, 4000, 4000}}};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        QByteArray bytes(c.bytes, '\0');
        // The pattern repeats every 256 bytes, and a full slice covers 2000, which is no multiple
        // of 256. Neighbouring slices therefore differ, and swapped or doubled ones would fail the
        // join check below.
        for (int i = 0; i < c.bytes; ++i)
            bytes[i] = char(i * 7);
        const QString hex = ReadHexFromFile(writeBytes(dir, "f", bytes));
        const QStringList slices = SliceHex(hex);
        QList<int> lengths;
        for (const QString &s : slices)
            lengths << int(s.size());
        EXPECT_EQ(lengths, c.sliceLengths) << c.bytes << " bytes";
        EXPECT_EQ(slices.join(QString()), hex);
    }
}

TEST(RepositoryFiles, SizeAndExtension)
{
    QTemporaryDir dir;
    EXPECT_EQ(GetSizeFile(writeBytes(dir, "f", QByteArray(1234, 'x'))), 1234);
    // A missing file counts as 0 bytes and raises nothing, so a caller that must know whether the
    // file exists has to ask separately.
    EXPECT_EQ(GetSizeFile(dir.filePath("missing")), 0);
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/tmp_12.bir", ".rar"), "/tmp/a.b/tmp_12.rar");
    // The dot in the folder name "a.b" must not be taken for the start of an extension; otherwise
    // the result would be "/tmp/a.rar".
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/noext", ".rar"), "/tmp/a.b/noext.rar");
}

TEST(RepositoryFiles, MacAddressLinesEndWithCrLf)
{
    const QString macs = GetMacAddress();
    // A machine without a usable network interface may give an empty text, which is accepted here.
    if (!macs.isEmpty())
        EXPECT_TRUE(macs.endsWith("\r\n"));
    // Six pairs of digits and five separators make 17 characters.
    for (const QString &line : macs.split("\r\n", Qt::SkipEmptyParts))
        EXPECT_EQ(line.size(), 17) << line.toStdString();
}

TEST(RepositoryWorkFolder, PrivateUniqueAndRemoved)
{
    QString first;
    {
        // The inner block ends both lifetimes before the check on the path. The file "x" is still
        // in the first folder then, so removal has to cope with a folder that is not empty.
        TWorkFolder a;
        TWorkFolder b;
        first = a.path();
        EXPECT_NE(a.path(), b.path());
        // The keyword struct is needed because the function stat hides the type of the same name.
        struct stat st
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(a.path()).constData(), &st), 0);
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QFile f(a.filePath("x"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(RepositoryArchiver, RefusedWithoutASettingOrARelativePath)
{
    // The environment is shared by the whole process, so the setting is cleared before the check
    // and again at the end.
    qunsetenv(TRarArchiver::kSetting);
    try {
        TRarArchiver::configured();
        FAIL();
    } catch (const ERepositoryError &e) {
        EXPECT_TRUE(e.message().contains("OSTRIVO_RAR_ARCHIVER")) << e.what();
    }
    // A bare program name is refused even though a value is set, so the search path never decides
    // which program runs.
    qputenv(TRarArchiver::kSetting, "rar");
    EXPECT_THROW(TRarArchiver::configured(), ERepositoryError);
    qunsetenv(TRarArchiver::kSetting);
}

TEST(RepositoryArchiver, PacksWithTheExactArgumentVectorAndReadsTheMemberBack)
{
    // configured() throws when there is no setting, so the fake has to exist before it is called.
    repotest::FakeArchiver fake;
    QTemporaryDir dir;
    // A name with blanks and quotes stays one argument: no shell takes part.
    const QString bir = writeBytes(dir, "tmp_ 7 \"x\".bir", QByteArray("<BIREPORT/>\r\n"));
    const QString rar = TRarArchiver::configured().GeraArquivoCompactado(bir);
    EXPECT_EQ(rar, dir.filePath("tmp_ 7 \"x\".rar"));
    ASSERT_EQ(fake.calls().size(), 1);
    // Order counts: the archive to create comes before the file to pack, and both are full paths.
    EXPECT_EQ(fake.calls()[0], (QStringList {"a", "-ep", "-m5", "-s", rar, bir}));

    EXPECT_EQ(ReadArchiveMember(rar, "tmp_ 7 \"x\".bir", 1 << 20), QByteArray("<BIREPORT/>\r\n"));
    EXPECT_THROW(ReadArchiveMember(rar, "other.bir", 1 << 20), ERepositoryError);
    // The content is 13 bytes long, 11 for the tag and 2 for the line end. A limit of 5 must raise
    // an error, not return the first 5 bytes.
    EXPECT_THROW(ReadArchiveMember(rar, "tmp_ 7 \"x\".bir", 5), ERepositoryError);

    QTemporaryDir out;
    // Only the last part of the member name is used: "sub/" neither stops the lookup nor creates a
    // folder, and the file lands directly in the output folder.
    const QString written = DescompactarArquivo(rar, out.path(), "sub/tmp_ 7 \"x\".bir", 1 << 20);
    EXPECT_EQ(written, out.filePath("tmp_ 7 \"x\".bir"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

TEST(RepositoryArchiver, AStaleArchiveIsNeverReused)
{
    repotest::FakeArchiver fake;
    QTemporaryDir dir;
    const QString bir = writeBytes(dir, "tmp_1.bir", "new");
    // The archive's path is the .bir path with its extension changed, so these bytes lie exactly
    // where the new archive has to go.
    writeBytes(dir, "tmp_1.rar", "stale bytes");
    const QString rar = TRarArchiver::configured().GeraArquivoCompactado(bir);
    EXPECT_EQ(ReadArchiveMember(rar, "tmp_1.bir", 100), QByteArray("new"));
}

TEST(RepositoryArchiver, FailuresAreReported)
{
    struct Case
    {
        const char *mode;
        const char *expected;
    };
    const Case cases[]
        = {{"fail", "exit code 3"}, {"noarchive", "made no archive"}, {"hang", "did not finish"}};
    QTemporaryDir dir;
    const QString bir = writeBytes(dir, "tmp_2.bir", "x");
    for (const Case &c : cases) {
        repotest::FakeArchiver fake(c.mode);
        TRarArchiver archiver = TRarArchiver::configured();
        // The short limit keeps the hanging case quick. It applies to the other two modes as well,
        // which have to end within it to show their own errors.
        archiver.setTimeout(std::chrono::milliseconds(300));
        try {
            archiver.GeraArquivoCompactado(bir);
            // ADD_FAILURE lets the loop go on to the remaining modes, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.mode;
        } catch (const ERepositoryError &e) {
            EXPECT_TRUE(e.message().contains(c.expected)) << c.mode << ": " << e.what();
        }
    }
}

TEST(RepositoryStates, NumbersNamesAndMapping)
{
    const struct
    {
        TArtefatoState state;
        // stNenhum shares 0 with stDesenvolvimento, so it does not survive a round trip: written
        // as 0, it is read back as stDesenvolvimento.
        int number;
    } numbers[] = {{stDesenvolvimento, 0}, {stTeste, 1},     {stHomologado, 2},
                   {stReprovado, 3},       {stCancelado, 4}, {stNenhum, 0}};
    for (const auto &c : numbers)
        EXPECT_EQ(GetStateNumber(c.state), c.number) << c.state;
    const struct
    {
        // Numbers outside 0 to 4, here 7 and -1, read as stHomologado and raise no error.
        int number;
        TArtefatoState state;
    } read[] = {{0, stDesenvolvimento}, {1, stTeste},      {2, stHomologado}, {3, stReprovado},
                {4, stCancelado},       {7, stHomologado}, {-1, stHomologado}};
    for (const auto &c : read)
        EXPECT_EQ(StateFromNumber(c.number), c.state) << c.number;
}

TEST(RepositoryStates, TransitionTable)
{
    const TArtefatoState all[]
        = {stNenhum, stDesenvolvimento, stTeste, stHomologado, stReprovado, stCancelado};
    // Pairs are (from, to). All 36 combinations are tried, so the 29 not listed must be refused, a
    // state to itself among them. Nothing leads out of stHomologado or stReprovado, while
    // stCancelado can only go back to stDesenvolvimento.
    const std::set<std::pair<int, int>> allowed = {
        {stNenhum, stDesenvolvimento},   {stDesenvolvimento, stTeste},     {stTeste, stHomologado},
        {stTeste, stReprovado},          {stDesenvolvimento, stCancelado}, {stTeste, stCancelado},
        {stCancelado, stDesenvolvimento}};
    for (TArtefatoState from : all)
        for (TArtefatoState to : all)
            EXPECT_EQ(IsAllowedTransition(from, to), allowed.count({from, to}) == 1)
                << StateName(from).toStdString() << " -> " << StateName(to).toStdString();
}

} // namespace
