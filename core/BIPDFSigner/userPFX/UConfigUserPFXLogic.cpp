/*
 * Drives the list of a user's digital IDs: loading it, importing a PFX file and deleting an entry.
 * User interaction goes through the prompts and storage through the service, with each change in a
 * transaction of its own. The list in memory is changed only after the commit, so a failed or
 * cancelled action leaves it as it was.
 */
#include "core/BIPDFSigner/userPFX/UConfigUserPFXLogic.h"

#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Session/TKvConnection.h"

namespace bipdfsigner {

TConfigUserPFXLogic::TConfigUserPFXLogic(TBIPFXUSService &service, TConfigUserPFXPrompts prompts)
    : m_service(service), m_prompts(std::move(prompts))
{
}

// Reports failures to the user itself and answers false, so callers only have to stop.
bool TConfigUserPFXLogic::inTransaction(const std::function<void()> &work)
{
    framework::TKvConnection &session = m_service.Session();
    try {
        session.StartTransaction();
        work();
        session.Commit();
        return true;
    } catch (const std::exception &e) {
        // StartTransaction() may be what failed, and then there is nothing to roll back.
        if (session.InTransaction())
            session.Rollback();
        // EBIPFXUSError keeps its message as a QString, which is preferred to converting what()
        // back.
        const auto *dbError = dynamic_cast<const EBIPFXUSError *>(&e);
        m_prompts.Error(dbError ? dbError->message() : QString::fromUtf8(e.what()));
        return false;
    }
}

void TConfigUserPFXLogic::Load()
{
    m_rows = m_service.Get(false);
}

// Answers the new entry's index, or nothing when the user cancels, the tries run out or the import
// fails. The password is tested before the import, so only a wrong one leads to another prompt.
std::optional<int> TConfigUserPFXLogic::AgregarID()
{
    const std::optional<QString> file = m_prompts.OpenFile();
    if (!file)
        return std::nullopt;
    for (int attempt = 0; attempt < kPasswordTries; ++attempt) {
        const std::optional<QString> password = m_prompts.Password(
            attempt == 0 ? QStringLiteral("Introduzca una contraseña para abrir el archivo")
                         : QStringLiteral("No se pudo autenticar. Vuelva a intentarlo."));
        if (!password)
            return std::nullopt;
        if (TKvPDFSigner::IsPFXCertValid(*file, *password))
            return ImportPFXToDBStore(*file, *password);
    }
    return std::nullopt;
}

TBIPFXUS TConfigUserPFXLogic::CastCertToTBIPFXUS(TKvPDFSigner &signer) const
{
    const TKvX509CertificateInfo &info = signer.CertficateInfo();
    TBIPFXUS row;
    row.fUIDPFXUS = framework::CriaNovoUID();
    row.fNCODIUSUA = m_service.Owner();
    // Passing both values to one arg() call keeps a "%2" inside the subject from being replaced.
    row.fCNOMEPFXUS = QStringLiteral("%1 <%2>").arg(info.AsuntoSimples(), info.AsuntoEmail());
    row.fCEMISPFXUS = info.EmisorSimples();
    row.fDEXPIPFXUS = info.FechaValidoHasta();
    row.fBCONFPFXUS = signer.GetPackedPFXData(true);
    return row;
}

std::optional<int> TConfigUserPFXLogic::ImportPFXToDBStore(const QString &fileName,
                                                           const QString &password)
{
    TBIPFXUS row;
    try {
        auto signer = TKvPDFSigner::NewSignerFromPFXFile(fileName, password);
        // Validation comes before the row is built, so an ID that fails it never reaches the
        // database.
        signer->FullValidateWithThrowExceptions();
        row = CastCertToTBIPFXUS(*signer);
    } catch (const std::exception &e) {
        const auto *signerError = dynamic_cast<const EPDFSignerError *>(&e);
        m_prompts.Error(QStringLiteral("La importacion del archivo ha fallado.\r\nDetalles: ")
                        + (signerError ? signerError->message() : QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    if (!inTransaction([&] { m_service.Insert(row); }))
        return std::nullopt;
    row.fBCONFPFXUS.clear(); // the list holds no packages
    m_rows.push_back(std::make_unique<TBIPFXUS>(row));
    m_changed = true;
    m_prompts.Info(QStringLiteral("¡Archivo importado correctamente!\r\nCon el nombre de: ")
                   + row.fCNOMEPFXUS + u'.');
    // The new entry is at the end, outside the name order until the next Load().
    return int(m_rows.size()) - 1;
}

bool TConfigUserPFXLogic::EliminarID(int index)
{
    Q_ASSERT_X(index >= 0 && index < int(m_rows.size()), "EliminarID",
               "actEliminarID no deberia estar activo!!");
    // The assertion vanishes in release builds, so this check guards the access there.
    if (index < 0 || index >= int(m_rows.size()))
        return false;
    const TBIPFXUS &row = *m_rows[size_t(index)];
    if (!m_prompts.Confirm(
            QStringLiteral("Confirma la eliminación del ID Digital [%1]?").arg(row.fCNOMEPFXUS)))
        return false;
    if (!inTransaction([&] { m_service.Delete(row.fUIDPFXUS); }))
        return false;
    // Ends the life of the object row refers to; it must not be used after this.
    m_rows.erase(m_rows.begin() + index);
    m_changed = true;
    return true;
}

} // namespace bipdfsigner
