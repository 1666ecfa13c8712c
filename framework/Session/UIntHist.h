#pragma once

// The replication journal: statements executed against the ERP schema are written as literal
// SQL text into INTHIST, sliced into rows, per transaction and call.

#include "framework/Session/TKvConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace framework {

// The unit's routines live in their own namespace: the host facade has an EndOFTransaction too.
namespace UIntHist {

// Process-wide journal defaults (SetdefValues); nothing in the programs sets them.
struct TIntHistDefaults
{
    int defNCODIFILI = 0;
    QString defCTIPOFILI;
    QString defCLOGIUSUA;
    bool defSingleSession = false;
    int defNCODIUSUA = 0;
};
void SetdefValues(int filial, const QString &tipoFilial, const QString &login, bool singleSession,
                  int usuario);
TIntHistDefaults GetdefValues();

struct TTransationsList
{
    TKvConnection *Sessao = nullptr;
    QString TransactionID;
    std::int64_t Pacote = 0;
    int NumChamada = 0;
};

// The literal text of an executed statement (steps before numbering): ":ROW_ID", ":DONO." and
// "RETURNING ROWID" handled, each ":name" replaced by its quoted value in one pass (so ":P1" is
// never taken for the start of ":P10" and a value's own text is never replaced again), every
// remaining quote as "¶", the whole text trimmed.
QStringList JournalText(const QStringList &sql, const std::vector<TKvQuery::TParam> &params,
                        const QString &login);
// The value text of one parameter as the journal writes it (without quoting).
QString JournalValueText(const platform::rtl::Variant &value, int paramIndex);

// Slices of the text: each slice is the list of lines one INTHIST row holds. headLength is the
// length of the INSERT head the batch text is measured with.
std::vector<QStringList> JournalSlices(const QStringList &lines, int headLength);

QStringList &ConverteAspas(QStringList &lines, QChar character, const QString &replacement);

void GeraHist(TKvQuery &query);
void GeraHistBLOB(TKvConnection &session, const QString &fieldName, const QByteArray &content,
                  const QString &tableName, const QString &whereSql);
QString BlobMarker(const QString &tableName, const QString &fieldName, const QString &whereSql,
                   qsizetype size);
// The journal record of the session's current transaction (a copy: in single-session mode the
// process-wide record may be replaced by another thread's job at any time).
TTransationsList GetTransactionID(TKvConnection &session);
// The record of a connection object, or null (also the process-wide slot in single session).
std::shared_ptr<const TTransationsList> FindTransactionRecord(TKvConnection &session);
void EndOFTransaction(TKvConnection &session, bool close);
double SequenceNext(const QString &sequenceName, TKvConnection &session);

void InsertRecord(TKvQuery &query);
void DeleteRecord(TKvQuery &query);
void UpdateRecord(TKvQuery &query);

}  // namespace UIntHist

using UIntHist::TTransationsList;

// The journal as the session context's component.
class TKvIntHist : public TKvComponent
{
public:
    TKvIntHist(TKvComponent *owner, TKvConnection &session);
    ~TKvIntHist() override;

    void GeraHist(TKvQuery &query);
    void CommitIntHist() {}
    void RollbackIntHist() {}
    void ApplyRecord(TKvQuery &query, QChar action, QString &newRowId, bool &applied);

private:
    TKvConnection *m_session;
};

}  // namespace framework
