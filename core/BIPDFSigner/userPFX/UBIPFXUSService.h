#pragma once

// The BIPFXUS table: the digital IDs of one account. The service is bound to the signed-in
// account's user code; every read, write and delete is limited to that account's rows, so one
// user never sees or removes another's IDs. Statements run on the definition "BI" with bound
// values and are recorded in the replication journal.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::sql {
class Cursor;
}
namespace framework {
class TKvConnection;
}

namespace bipdfsigner {

struct TBIPFXUS
{
    QString fUIDPFXUS;
    qint32 fNCODIUSUA = 0;
    QString fBCONFPFXUS; // the package; empty until loaded
    QString fCNOMEPFXUS;
    QString fCEMISPFXUS;
    QDateTime fDEXPIPFXUS;
};

// A failing statement, its message with the context the operation puts around it.
class EBIPFXUSError : public std::runtime_error
{
public:
    explicit EBIPFXUSError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class TBIPFXUSService
{
public:
    // On the given connection object, or an own one on "BI" (disconnected when this goes).
    // Throws EBIPFXUSError when the account code is not that of a signed-in account (> 0).
    TBIPFXUSService(framework::TKvConnection *aSession, qint32 ownerUserCode);
    ~TBIPFXUSService();

    qint32 Owner() const { return m_owner; }
    framework::TKvConnection &Session() { return *m_session; }

    platform::sql::Cursor GetAll(bool ALoadContentClob);
    std::vector<std::unique_ptr<TBIPFXUS>> Get(bool ALoadContentClob);
    // The account's row of that UID, or nothing.
    std::unique_ptr<TBIPFXUS> GetById(const QString &aUID, bool ALoadContentClob);
    void LoadContentClob(TBIPFXUS &aBIPFXUS);
    // Gives the row a new UID when it has none and the account's code.
    bool Insert(TBIPFXUS &aBIPFXUS);
    bool GravaBLOB(TBIPFXUS &aBIPFXUS);
    bool Delete(const QString &AUID);

private:
    std::unique_ptr<framework::TKvConnection> m_own;
    framework::TKvConnection *m_session;
    qint32 m_owner;
};

} // namespace bipdfsigner
