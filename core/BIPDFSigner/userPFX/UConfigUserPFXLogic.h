#pragma once

// What the "My Digital ID Files" window does, without widgets: list the account's IDs, import
// one (file, up to three password tries, validity, package, insert and commit) and delete one.
// The window supplies the prompts; tests script them.

#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bipdfsigner {

class TKvPDFSigner;

struct TConfigUserPFXPrompts
{
    // The open prompt "Buscar archivo de ID digitales": the chosen file, or nothing on Cancel.
    std::function<std::optional<QString>()> OpenFile;
    // A masked password prompt with this caption: the text, or nothing on Cancel.
    std::function<std::optional<QString>(const QString &caption)> Password;
    std::function<void(const QString &)> Error;
    std::function<void(const QString &)> Info;
    // A Yes/No question: True on Yes.
    std::function<bool(const QString &)> Confirm;
};

class TConfigUserPFXLogic
{
public:
    static constexpr int kPasswordTries = 3;

    TConfigUserPFXLogic(TBIPFXUSService &service, TConfigUserPFXPrompts prompts);

    // The account's IDs, without their packages.
    void Load();
    const std::vector<std::unique_ptr<TBIPFXUS>> &Rows() const { return m_rows; }
    // Whether IDs were added or deleted.
    bool Changed() const { return m_changed; }

    // "Agregar ID": the index of the new row, or nothing when it ended without one.
    std::optional<int> AgregarID();
    // "Eliminar ID" on the row at `index`: True when it was deleted.
    bool EliminarID(int index);

    // The row for a validated signer (a new UID, the account, name, issuer, expiry, package).
    TBIPFXUS CastCertToTBIPFXUS(TKvPDFSigner &signer) const;

private:
    // Runs the work in a transaction of the window's connection: commit, or roll back and show
    // the error box.
    bool inTransaction(const std::function<void()> &work);
    std::optional<int> ImportPFXToDBStore(const QString &fileName, const QString &password);

    TBIPFXUSService &m_service;
    TConfigUserPFXPrompts m_prompts;
    std::vector<std::unique_ptr<TBIPFXUS>> m_rows;
    bool m_changed = false;
};

} // namespace bipdfsigner
