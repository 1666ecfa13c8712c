#pragma once

// Reads of the report catalogue (QVRART) and of the stored report versions (BIREVRE). Database
// errors pass to the caller.

#include <QString>

#include <memory>

namespace service {

class IRepositorioRelatorio
{
public:
    virtual ~IRepositorioRelatorio() = default;
    // CUIDART of the catalogue code; "" when there is no row.
    virtual QString ObterAUIDRelatorio(int AIDRelatorio) = 0;
    // The newest version's definition XML, decompressed; "" when the report has none.
    virtual QString ObterXMLRelatorio(const QString &AAUID) = 0;
    // NIDCONEXAO of the catalogue code; 0 when there is no row.
    virtual int ObterIdConexaoRelatorio(int AIDRelatorio) = 0;
    // [{"code": NCODART, "name": CDESCART}, ...] of every artefact by code, one page.
    virtual QString ListarRelatorios(int AOffset, int ALimit) = 0;
    virtual int ContarRelatorios() = 0;
};

class TRepositorioRelatorio final : public IRepositorioRelatorio
{
public:
    explicit TRepositorioRelatorio(const QString &AConnectionDefName);
    static std::shared_ptr<IRepositorioRelatorio> Create(const QString &AConnectionDefName);

    QString ObterAUIDRelatorio(int AIDRelatorio) override;
    QString ObterXMLRelatorio(const QString &AAUID) override;
    int ObterIdConexaoRelatorio(int AIDRelatorio) override;
    QString ListarRelatorios(int AOffset, int ALimit) override;
    int ContarRelatorios() override;

private:
    QString FConnectionDefName;
};

} // namespace service
