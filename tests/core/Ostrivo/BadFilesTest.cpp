// Report files that are not a whole report text are refused with a message naming the file and
// what is wrong, never loaded as an empty or partial report.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "support/TestSupport.h"

using namespace ostrivo;

namespace {

QByteArray fixtureBirBytes()
{
    QFile f(
        testsupport::sourcePath(QStringLiteral("tests/core/Ostrivo/fixtures/checkbox_report.xml")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ReportToBirBytes(*GetReportFromXml(QString::fromUtf8(f.readAll())));
}

class BadFiles : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // The message of the refusal, or empty when the file loaded.
    QString refusal(const QString &path)
    {
        try {
            ReportFromBirFile(path);
            return {};
        } catch (const EBIRFileError &e) {
            return e.message();
        }
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BadFiles, CraftedFilesAreRefusedWithTheirReason)
{
    const QByteArray good = fixtureBirBytes();
    ASSERT_FALSE(good.isEmpty());
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (char c : good) {
        utf16le += c;
        utf16le += '\0';
        utf16be += '\0';
        utf16be += c;
    }
    const QByteArray noBom = utf16le.mid(2);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"garbage", "PK\x03\x04 this is no report at all", "The text holds no XML element"},
        {"garbage with brackets", "a > b and c < d", "text before its first element (line 1)"},
        {"utf16 le", utf16le, "UTF-16 text"},
        {"utf16 be", utf16be, "UTF-16 text"},
        {"utf16 without mark", noBom, "holds a NUL character (line 1)"},
        {"utf8 mark", "\xEF\xBB\xBF" + good, "UTF-8 byte-order mark"},
        {"header only", "<?xml version=\"1.0\" encoding=\"Latin1\"?>\r\n",
         "The text holds no XML element"},
        {"stored form", "BZ425A683931415926", "The text holds no XML element"},
        {"text before the element", "report:\r\n" + good, "text before its first element"},
        {"a second element after it", good + "<BIREPORT></BIREPORT>",
         "goes on after its element BIREPORT ends"},
        {"text after it", good + "junk", "goes on after its element BIREPORT ends"},
        {"one empty element", "<BIREPORT/>", "one empty element"},
        {"close tag first", "</BIREPORT><BIREPORT>", "closes an element before opening any"},
        {"ends inside a tag", good.left(good.indexOf("<Autor>") + 3), "ends inside a tag"},
        {"element left open", good.left(good.indexOf("<Autor>")), "element BIREPORT is not closed"},
        {"nested element left open", good.left(good.indexOf("<Caption>")),
         "element BIREPORT/Filtros/BIFiltro is not closed"},
        {"too many items",
         "<BIREPORT><Variaveis TYPE=\"TBIVariaveis\">"
             + QByteArray("<BIVariavel TYPE=\"TBIVariavel\"><a/></BIVariavel>").repeated(100001)
             + "</Variaveis></BIREPORT>",
         "holds more than 100000 items (element BIREPORT/Variaveis)"},
    };
    for (const Case &c : cases) {
        const QString path = write(QString::fromLatin1(c.name) + ".bir", c.bytes);
        const QString message = refusal(path);
        EXPECT_TRUE(message.startsWith("The report file " + path + " cannot be read: "))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason)))
            << c.name << ": " << message.toStdString();
    }
    EXPECT_TRUE(refusal(m_dir.filePath("missing.bir")).contains("missing.bir"));
}

// Every copy of the fixture cut short is refused; only the copies that still hold the whole
// element load, and they give the full report. (The file layer adds only the file's name, which
// the table above checks.)
TEST(BadBytes, EveryTruncationOfAReportFileIsRefused)
{
    const QByteArray good = fixtureBirBytes();
    const qsizetype whole = good.lastIndexOf("</BIREPORT>") + qsizetype(strlen("</BIREPORT>"));
    const QString expected = GetXmlFromReport(*ReportFromBirBytes(good));
    int refused = 0;
    for (qsizetype n = 0; n < good.size(); ++n) {
        try {
            auto r = ReportFromBirBytes(good.left(n));
            EXPECT_GE(n, whole) << "a copy of " << n << " bytes loaded";
            EXPECT_EQ(GetXmlFromReport(*r), expected);
        } catch (const platform::rtti::ERttiError &e) {
            EXPECT_LT(n, whole) << e.what();
            ++refused;
        }
    }
    EXPECT_EQ(refused, whole);
}

// The configuration text goes through the same reader.
TEST(BadTexts, ConfigurationTextCutShortIsRefused)
{
    TBIConfigUsuario c;
    const QString xml = GetXmlFromConfigUsuario(c);
    EXPECT_NO_THROW(GetConfigUsuarioFromXml(xml));
    EXPECT_THROW(GetConfigUsuarioFromXml(xml.left(xml.size() / 2)), platform::rtti::EXmlReadError);
    EXPECT_THROW(GetReportFromXml("no XML here"), platform::rtti::EXmlReadError);
}

// An empty or blank text is nothing stored (an empty column), not a damaged document: it reads
// as a new object. Only a file says it is empty.
TEST(BadTexts, BlankTextReadsAsANewObject)
{
    EXPECT_EQ(GetReportFromXml(QString())->Queries()->Count(), 1);
    EXPECT_TRUE(GetReportFromXml(" \r\n\t")->UID().isEmpty());
    EXPECT_TRUE(GetConfigUsuarioFromXml(QString())->Colunas()->Count() == 0);
    EXPECT_THROW(ReportFromBirBytes(QByteArray()), EBIRFileError);
}
