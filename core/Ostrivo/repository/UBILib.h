#pragma once

// The artefact repository library, publishing and state side: a report definition is stored as
// its ".bir" file (XML in Windows-1252) packed in a RAR archive, kept as upper-case hexadecimal
// slices in QVRFRAG under a QVRARQ file row of a QVRART artefact; QVRLAR logs every state change
// and the database copies the newest logged state into QVRARQ.NSITARQ.
//
// Publishing is one transaction on the caller's connection: a failure anywhere leaves the
// repository as it was. Everything runs on the caller's thread; the user is asked through the
// TRepositoryHooks of the process (the "Log Comment" dialog, messages, the approver right).

#include "core/Ostrivo/repository/UBILibFiles.h"

#include <QString>

#include <functional>
#include <optional>

namespace platform::sql {
class Connection;
}

namespace ostrivo {

class TBIReport;

enum TArtefatoState {
    stDesenvolvimento,
    stTeste,
    stHomologado,
    stReprovado,
    stCancelado,
    stNenhum // no previous state; never stored
};

int GetStateNumber(TArtefatoState state);
// 0, 1, 3 and 4 give their states; every other number reads as approved.
TArtefatoState StateFromNumber(int number);
QString StateName(TArtefatoState state);

struct TArtefatoStateHelper
{
    static bool Equals(TArtefatoState a, TArtefatoState b) { return a == b; }
    static bool EstaEmDesenvolvimento(TArtefatoState s) { return s == stDesenvolvimento; }
    static bool EstaEmTestes(TArtefatoState s) { return s == stTeste; }
    static bool EstaHomologado(TArtefatoState s) { return s == stHomologado; }
};

// Whether a file may go from `from` (stNenhum: no file row) to `to`.
bool IsAllowedTransition(TArtefatoState from, TArtefatoState to);

// One repository file as the repository windows list it.
struct TArtefato
{
    TArtefato(QString ACaminho, double ACodigoArtefato, double ACodigoArquivo, double ASituacao)
        : FCaminho(std::move(ACaminho)), FCodigoArtefato(ACodigoArtefato),
          FCodigoArquivo(ACodigoArquivo), FSituacao(ASituacao)
    {
    }
    QString FCaminho;
    double FCodigoArtefato;
    double FCodigoArquivo;
    double FSituacao;
};

// What the library asks of the user and of the host. The host sets them at start-up; tests
// script them.
struct TRepositoryHooks
{
    // The "Log Comment" dialog for the artefact: the comment typed, or nothing on Cancel.
    std::function<std::optional<QString>(platform::sql::Connection &, double codigoArtefato)>
        RegistraLog;
    // An information message (message kind automatic).
    std::function<void(const QString &)> ShowMessage;
    // Whether the account may approve or reject files. Unset: nobody may.
    std::function<bool(const QString &usuario)> IsApprover;
    std::function<QString()> MacAddress = GetMacAddress;
    // Test seam: called with the step's name before each publishing step; may throw.
    std::function<void(const char *step)> BeforeStep;
};
// Replaces the process's hooks and answers the previous ones (main thread only).
TRepositoryHooks SetRepositoryHooks(TRepositoryHooks hooks);
const TRepositoryHooks &RepositoryHooks();

// The document being published: the report editor frame of the designer.
class IRepositoryDocument
{
public:
    virtual ~IRepositoryDocument() = default;
    virtual TBIReport &Report() = 0;
    virtual QString FileName() const = 0;
    virtual void SetFileName(const QString &fileName) = 0;
    virtual void SetModificado(bool modificado) = 0;
};

// A state change the transition table or the account's rights do not allow.
class EArtefatoStateError : public ERepositoryError
{
    using ERepositoryError::ERepositoryError;
};

// "SELECT nextval('<name>') AS PROXIMO" on the connection.
double SequenceNext(const QString &sequenceName, platform::sql::Connection &connection);

// Publishes the document's definition on `connection` (to "BI") as one transaction. Answers
// False when the archive could not be made (after the message "Error generating compressed
// file!"); a refused or failing step throws after the rollback. The report's codes are set
// only when the publication commits.
bool SaveToCloud(platform::sql::Connection &connection, IRepositoryDocument &document,
                 const QString &usuario);

using TProgressStep = std::function<void(int chars)>;

// Packs `fileName` in a fresh archive and stores its slices under `codigoPai` in the parent
// column `coluna` (an identifier). Runs in the connection's transaction when one is open.
bool InsereFragmentos(const QString &coluna, const QString &fileName, double codigoPai,
                      platform::sql::Connection &connection, bool apagarFFile, bool apagarRar,
                      const TProgressStep &progress = {});
bool InsereFragmentosArquivo(const QString &fileName, double codigoArquivo,
                             platform::sql::Connection &connection, bool apagarFFile,
                             bool apagarRar);

// Moves the report's file to `state`, logging it. With no connection it works on its own to
// "BI" and always commits. Throws EArtefatoStateError for a transition the table refuses or an
// approval or rejection by an account without the approver right, and ERepositoryError when
// the log row cannot be written (after rolling back what it did).
void ChangeState(platform::sql::Connection *connection, TBIReport &report, TArtefatoState state,
                 const QString &usuario, bool commit, TArtefatoState oldState, bool silentMode);

TArtefatoState GetState(platform::sql::Connection *connection, double arquivo);
// 0 when no artefact has that UID.
double GetCodigoArtefato(const QString &uid, platform::sql::Connection &connection);
bool VersaoObsoleta(platform::sql::Connection *connection, TBIReport &report);
QString CarregaFragmentos(platform::sql::Connection *connection, double arquivo);

// The ".bir" file of a stored file: the slices joined, unpacked in a private work folder, and
// the member "tmp_<code>.bir" (or `memberName`) read with a cap of the report reader's limit.
QByteArray CarregaArquivoBir(platform::sql::Connection *connection, double arquivo,
                             const QString &memberName);

} // namespace ostrivo
