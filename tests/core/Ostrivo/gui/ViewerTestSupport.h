#pragma once

// Viewer tests: a viewer that records what it was given, catalogued reports on the test cluster
// and the fixture the database tests of the viewers start from (header only; tests that include
// it link ostrivo_gui and the cluster support).

#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/gui/UFBIBaseViewer.h"
#include "core/Ostrivo/storage/UBIRelat.h"
#include "core/Ostrivo/storage/UBIRelatRevisao.h"
#include "framework/Compression/KorvaneStringUtils.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/rtl/DateTimeUtils.h"
#include "support/ClusterDb.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace viewertest {

using namespace ostrivo;

class FakeViewer : public TFBIBaseViewer
{
public:
    FakeViewer(QWidget *owner, const QString &name, int id, const char *kind)
        : TFBIBaseViewer(owner, name, id), Kind(kind)
    {
    }
    void CarregaRelatorio(std::unique_ptr<TBIReport> report, const QString &name, int id) override
    {
        Report = std::move(report);
        LoadedName = name;
        LoadedId = id;
    }
    QString Kind;
    std::unique_ptr<TBIReport> Report;
    QString LoadedName;
    int LoadedId = -1;
};

inline TFBIBaseViewerClass viewerClass(const char *kind)
{
    return [kind](QWidget *owner, const QString &name, int id) {
        return new FakeViewer(owner, name, id, kind);
    };
}

// Stores a report definition in the catalogue under its UID with one revision.
inline void CatalogueDefinition(TBIReport &report)
{
    TBIRelat relat;
    relat.SetUIDRELAT(report.UID());
    relat.SetDescricao(report.Configs()->Descricao());
    relat.SetModulo(QStringLiteral("Ventas"));
    relat.SetTipo(std::uint8_t(report.Configs()->Tipo()));
    relat.SetClasse(QStringLiteral("TFORMTESTE"));
    auto rev = std::make_unique<TBIRelatRevisao>();
    rev->SetRelat(&relat);
    rev->SetAutor(QStringLiteral("tester"));
    rev->SetData(platform::rtl::Variant::fromDateTime(platform::rtl::EncodeDate(2026, 3, 1)));
    rev->SetHistorico(QStringLiteral("primeira"));
    rev->SetXMLRelatorio(GetXmlFromReport(report));
    relat.GetOrCreateRevisoes().Add(rev.release());
    framework::TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), relat);
}

// A catalogued report "Ventas" of a type, with one revision or none; answers its UID.
inline QString CatalogueReport(TBIReportType tipo, bool withRevision, double codigoArquivo = 0)
{
    const QString uid = framework::TKrvStringUtils::GetNewGuid();
    TBIReport report;
    report.SetUID(uid);
    report.Configs()->SetDescricao(QStringLiteral("Ventas"));
    report.Configs()->SetTipo(tipo);
    report.Configs()->CodigoArquivo = codigoArquivo;
    if (withRevision) {
        CatalogueDefinition(report);
        return uid;
    }
    TBIRelat relat;
    relat.SetUIDRELAT(uid);
    relat.SetDescricao(QStringLiteral("Ventas"));
    relat.SetModulo(QStringLiteral("Ventas"));
    relat.SetTipo(std::uint8_t(tipo));
    relat.SetClasse(QStringLiteral("TFORMTESTE"));
    framework::TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), relat);
    return uid;
}

inline void DropReport(const QString &uid)
{
    testsupport::exec(QStringLiteral("DELETE FROM BIREVRE WHERE UIDRELAT = :U"), {{"U", uid}});
    testsupport::exec(QStringLiteral("DELETE FROM BIRELAT WHERE UIDRELAT = :U"), {{"U", uid}});
}

// The database side of a viewer test: the cluster's "BI" definition, a scripted presenter for
// the messages, an empty viewer registry. The reports catalogued through it, and the layouts
// saved for them or for reports handed to forgetLayouts, are removed at tear-down, also after a
// failed test.
class ViewerDbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        TFBIBaseViewer::ClearViewerImpl();
    }
    void TearDown() override
    {
        for (const QString &uid : m_layouts)
            testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE UIDRELAT = :U"),
                              {{"U", uid}});
        for (const QString &uid : m_catalogued)
            DropReport(uid);
        TFBIBaseViewer::ClearViewerImpl();
        framework::SetKvPresenter(nullptr);
    }

    // Catalogues the definition under a new UID; answers it.
    QString catalogue(TBIReport &report)
    {
        report.SetUID(framework::TKrvStringUtils::GetNewGuid());
        CatalogueDefinition(report);
        m_catalogued << report.UID();
        m_layouts << report.UID();
        return report.UID();
    }
    // A catalogued report "Ventas" of a type (see CatalogueReport).
    QString catalogue(TBIReportType tipo, bool withRevision, double codigoArquivo = 0)
    {
        m_catalogued << CatalogueReport(tipo, withRevision, codigoArquivo);
        m_layouts << m_catalogued.back();
        return m_catalogued.back();
    }
    // The layouts the viewers save for a report of the cluster's own demo data.
    void forgetLayouts(const QString &uid) { m_layouts << uid; }

    std::shared_ptr<framework::TKvScriptedPresenter> presenter;

private:
    QStringList m_catalogued;
    QStringList m_layouts;
};

} // namespace viewertest
