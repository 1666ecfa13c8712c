// The catalogue's reading rules and the deployment script, without a database.

#include "core/Ostrivo/storage/UBIRelat.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace ostrivo;

// Checks, without a database, how stored module names are normalised on reading, what freshly
// built report and revision objects answer, and which lines GeraPDCRevisao returns as a deployment
// script. The script tests share one helper that fixes most arguments and varies only description,
// XML, type and the privileges callback. A second helper picks the XML pieces out of the returned
// lines, so they can be joined and compared with what the framework's compressor gives for the
// same text.
TEST(Catalogo, ModuleNamesAreNormalisedWhenRead)
{
    // Singular and plural spellings must meet in one name, a Portuguese word takes its Spanish
    // form and an empty name falls back to General. The "Contratos" row guards against a second
    // plural ending.
    const struct
    {
        const char16_t *stored;
        const char16_t *read;
    } cases[] = {
        {u"contrato de venta", u"Contratos de Venta"},
        {u"Contratos", u"Contratos"},
        {u"CONTRATO", u"Contratos"},
        {u"", u"General"},
        {u"resolução 173", u"Resolución 173"},
        {u"ventas", u"Ventas"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizaModulo(QString::fromUtf16(c.stored)), QString::fromUtf16(c.read))
            << QString::fromUtf16(c.stored).toStdString();
}

TEST(Catalogo, NewEntitiesAndTypeNames)
{
    TBIRelat r;
    EXPECT_EQ(r.Situacao(), QStringLiteral("A"));
    EXPECT_EQ(r.InternalState(), framework::oasGHOST);
    EXPECT_EQ(r.Revisoes(), nullptr);
    EXPECT_EQ(r.TipoStr(), QString::fromUtf16(u"Dinâmico"));
    r.SetTipo(5);
    EXPECT_EQ(r.TipoStr(), QStringLiteral("Arquivo Banco"));
    // Type 5 has a name and 6 has none; an unnamed type must give an empty string, not an error.
    r.SetTipo(6);
    EXPECT_EQ(r.TipoStr(), QString());

    TBIRelatRevisao rev;
    EXPECT_EQ(rev.Relat(), nullptr);
    // With no report behind it, a revision must answer false instead of following the null
    // Relat().
    EXPECT_FALSE(rev.IsUltimaRevisao());
    EXPECT_EQ(rev.CodigoArquivo(), 0);
}

namespace {

QStringList script(const QString &descricao, const QString &xml, std::uint8_t tipo = 0,
                   const TPedeClassePrivilegios &pede = {})
{
    return GeraPDCRevisao(
        QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), descricao,
        QStringLiteral("Proposito\r\n"), QStringLiteral("Ventas"), QStringLiteral("TFORMX"), tipo,
        3, xml, QString(),
        platform::rtl::EncodeDate(2026, 3, 31) + platform::rtl::EncodeTime(14, 5, 9, 0), 42, pede);
}

QStringList addRevPieces(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(QStringLiteral("  AddRev('")))
            out << l.mid(10, l.size() - 10 - 3);
    return out;
}

} // namespace

TEST(Catalogo, DeploymentScriptQuotesValuesAndNumbersFromOne)
{
    const QStringList lines = script(QStringLiteral("Ventas d'Or"), QStringLiteral("<a/>"));
    EXPECT_EQ(lines.first(), QStringLiteral("-- 'Ventas d''Or'"));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("  V_CDESCRELAT BIRELAT.CDESCRELAT%TYPE := 'Ventas d''Or';")));
    // The helper passes the purpose with a trailing CR LF, which must be trimmed to keep the
    // literal on one line.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("  V_CPROPRELAT BIRELAT.CPROPRELAT%TYPE := 'Proposito';")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("  V_DDATAREVRE BIREVRE.DDATAREVRE%TYPE := TO_DATE('31/03/2026 14:05:09', "
                       "'DD/MM/YYYY HH24:MI:SS');")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  V_NCODARQ    BIREVRE.CHISTREVRE%TYPE := '42';")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("  V_CAUTOREVRE BIREVRE.CAUTOREVRE%TYPE := 'KORVANE S.A';")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    V_NNUMEREVRE := 1;")));
    EXPECT_EQ(lines.last(), QStringLiteral("/"));
    for (const QString &l : lines) {
        EXPECT_FALSE(l.endsWith(QLatin1Char(' '))) << l.toStdString();
        // Every other placeholder must have been replaced. This one may stay because it sits in an
        // SQL comment.
        if (l != QStringLiteral("  -- %_PRIVILEGIOS_%")) {
            EXPECT_FALSE(l.contains(QStringLiteral("%_"))) << l.toStdString();
        }
    }
}

TEST(Catalogo, DeploymentScriptCutsTheCompressedXmlInPiecesOf500)
{
    // An XML that does not compress well, so its stored form spans several pieces.
    QString xml = QStringLiteral("<r>");
    // A fixed seed with wrapping unsigned arithmetic gives the same text on every run.
    quint32 seed = 12345;
    for (int i = 0; i < 900; ++i) {
        seed = seed * 1103515245u + 12345u;
        xml += QChar(u'a' + (seed >> 16) % 26);
    }
    xml += QStringLiteral("</r>");
    const QString bz = framework::CompressString(xml);
    ASSERT_GT(bz.size(), 1000);

    const QStringList pieces = addRevPieces(script(QStringLiteral("x"), xml));
    // Rounds up: 1001 characters need (1001 + 499) / 500 = 3 pieces, 1000 need 2. The last piece
    // may be short, so the loop below leaves it out.
    ASSERT_EQ(pieces.size(), (bz.size() + 499) / 500);
    for (int i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].size(), 500);
    EXPECT_EQ(pieces.join(QString()), bz);
    EXPECT_EQ(framework::DecompressString(pieces.join(QString())), xml);

    EXPECT_TRUE(addRevPieces(script(QStringLiteral("x"), QString())).isEmpty());
}

TEST(Catalogo, DeploymentScriptMovesPrivilegesOnlyForReportsWithAClass)
{
    const QString marker = QStringLiteral("  -- %_PRIVILEGIOS_%");
    int asked = 0;
    auto pede = [&] {
        ++asked;
        // The spaces and mixed case are deliberate: the script must hold the class trimmed and in
        // upper case.
        return QStringLiteral("  tFormVendas ");
    };
    const QStringList relatorio = script(QStringLiteral("x"), QString(), 1, pede);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(relatorio.contains(marker));
    EXPECT_TRUE(relatorio.contains(QStringLiteral("   WHERE CCLASDIUS = 'TFORMVENDAS';")));

    // A blank answer counts as no class, so the marker stays. This callback does not touch the
    // counter, which is why it is still 1 at the end.
    EXPECT_TRUE(script(QStringLiteral("x"), QString(), 1, [] {
                    return QStringLiteral("  ");
                }).contains(marker));
    EXPECT_TRUE(script(QStringLiteral("x"), QString(), 2, pede).contains(marker));
    EXPECT_EQ(asked, 1); // only type 1 asks
}
