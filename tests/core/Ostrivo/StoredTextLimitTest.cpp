// Stored report and configuration texts: decompression bounded by the installation's limit, and
// a stored text holding no XML refused instead of read as an empty object.
#include "compat/BzBombs.h"
#include "compat/brassik.h"
#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "framework/Compression/UStringCompressionUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrivo;

namespace {

using Reader = std::function<void(const QString &)>;

// Both readers must refuse the same stored texts with the same messages, so every case runs
// through each. The loaded objects are discarded because only the exception matters.
const std::pair<const char *, Reader> kReaders[] = {
    {"report",
     [](const QString &s) {
         ReportFromStoredText(s);
     }},
    {"user configuration",
     [](const QString &s) {
         ConfigUsuarioFromStoredText(s);
     }},
};

} // namespace

TEST(StoredTextLimit, BombsAndTextsWithoutXmlFailClearly)
{
    struct Case
    {
        const char *name;
        QString stored;
        int status; // BrStatus of an EBrassikError, or -1 for EXmlReadError
        QString message;
    };
    // The limit in the first message is 64 Mi, or 64 x 1024 x 1024 = 67108864 characters. The
    // first text goes far beyond it. The second expands to exactly that many, which is still
    // allowed, so it is decompressed and then refused for not being XML. The third shows that
    // leading blanks are left out of the quoted beginning.
    const Case cases[] = {
        {"1 Gi characters from 1,570", QString::fromUtf16(bzbombs::k1GiA), BR_ERR_TOO_LONG,
         QStringLiteral("The compressed text expands to more than 67108864 characters")},
        {"64 Mi characters A from 164", QString::fromUtf16(bzbombs::k64MiA), -1,
         QStringLiteral("The stored text is not an XML document: it begins with "
                        "\"AAAAAAAAAAAAAAAAAAAA\"")},
        {"compressed plain words", framework::CompressString(QStringLiteral("  just words")), -1,
         QStringLiteral("The stored text is not an XML document: it begins with \"just words\"")},
    };
    for (const auto &[what, read] : kReaders) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(what) + ": " + c.name);
            try {
                read(c.stored);
                ADD_FAILURE() << "read without an error";
            } catch (const framework::EBrassikError &e) {
                EXPECT_EQ(e.status(), c.status);
                EXPECT_EQ(e.message(), c.message);
            } catch (const platform::rtti::EXmlReadError &e) {
                // An XML error is right only for the cases marked -1; a text over the limit that
                // got this far would fail here.
                EXPECT_EQ(c.status, -1);
                EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            }
        }
    }
}

TEST(StoredTextLimit, TheLimitSettingBoundsStoredTexts)
{
    TBIReport report;
    report.Configs()->SetDescricao(QStringLiteral("Vendas por regi\u00F3n"));
    const QString stored = ReportToStoredText(report);
    // The limit counts characters of the expanded text, so the test measures that and not the
    // stored length.
    const qsizetype size = framework::DecompressString(stored).size();

    // One below the size must fail and the exact size must pass, so the bound is inclusive. The
    // second value takes effect at once, so the setting is not fixed at its first use.
    qputenv("OSTRIVO_MAX_TEXT_CHARS", QByteArray::number(size - 1));
    EXPECT_THROW(ReportFromStoredText(stored), framework::EBrassikError);
    qputenv("OSTRIVO_MAX_TEXT_CHARS", QByteArray::number(size));
    EXPECT_EQ(ReportFromStoredText(stored)->Configs()->Descricao(),
              QStringLiteral("Vendas por regi\u00F3n"));
    // The variable belongs to the whole process, so it is removed before the remaining checks and
    // later tests.
    qunsetenv("OSTRIVO_MAX_TEXT_CHARS");

    // Plain XML, blanks before it, and the empty text keep reading as before.
    const QString xml = GetXmlFromReport(report);
    EXPECT_EQ(ReportFromStoredText(QStringLiteral("\r\n ") + xml)->Configs()->Descricao(),
              QStringLiteral("Vendas por regi\u00F3n"));
    EXPECT_NO_THROW(ReportFromStoredText(QString()));
}
