// The XML accessor set up as the roots are (element name, no TYPE, no options) writes and reads
// the stored definitions exactly as the entry points do.

#include <gtest/gtest.h>

#include <QFile>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "platform/rtti/XmlRTTI.h"
#include "support/TestSupport.h"

using namespace ostrivo;
using platform::rtti::TMiddleXQuickRTTI;

namespace {

QString fixture(const char *name)
{
    QFile f(testsupport::sourcePath(QStringLiteral("tests/core/Ostrivo/fixtures/")
                                    + QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(XmlAccessor, RootsGiveTheEntryPointsBytes)
{
    RegisterReportClasses();
    struct Case
    {
        const char *file;
        const char *root;
    } cases[] = {{"checkbox_report.xml", "BIREPORT"}, {"biconfig_layouts.xml", "BICONFIG"}};
    for (const Case &c : cases) {
        const QString text = fixture(c.file);
        ASSERT_FALSE(text.isEmpty()) << c.file;
        std::unique_ptr<platform::rtti::TPersistent> obj;
        if (QLatin1String(c.root) == QLatin1String("BIREPORT"))
            obj = std::make_unique<TBIReport>();
        else
            obj = std::make_unique<TBIConfigUsuario>();

        TMiddleXQuickRTTI acc;
        acc.SetTagName(c.root);
        acc.SetShowType(false);
        acc.SetObject(obj.get());
        acc.SetXML(text);
        // A report hides its main query (also the first of Queries) only while exporting.
        auto *report = dynamic_cast<TBIReport *>(obj.get());
        if (report)
            report->BeginExport();
        const QString written = acc.XML();
        if (report)
            report->EndExport();
        EXPECT_EQ(written.toStdString(), text.toStdString()) << c.file;

        const QString viaEntryPoint = report
            ? GetXmlFromReport(*report)
            : GetXmlFromConfigUsuario(static_cast<const TBIConfigUsuario &>(*obj));
        EXPECT_EQ(viaEntryPoint, text) << c.file;
    }
}
