/*
 * Looks up an installation's own text for a database error in CFGMSGP. The constructor does all
 * the work: it takes the error code and constraint name out of the message, tries the row for the
 * form's class, then the generic row with neither class nor key. Lookup failures are caught and
 * end in the error form, while finding no row ends quietly. MsgOk stays false on each of these
 * paths.
 */
#include "framework/Rotinas/UPersonalError.h"

#include "framework/Rotinas/URotinas.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/TKvConnection.h"

#include <QObject>

namespace framework {

namespace {

const QStringList kSelect
    = {QStringLiteral("SELECT CMESGMSGP, CSQLDMSGP"), QStringLiteral("FROM CFGMSGP"),
       QStringLiteral("WHERE CCODIMEBA = :ERRO")};

// Without a presenter nothing is shown, and the caller gets no sign of it.
void showErrorForm(const QString &text, const QString &code)
{
    if (auto presenter = KvPresenter())
        presenter->ShowErrorForm({text, QStringLiteral("Erro"), text, code, QString()});
}

} // namespace

// Markers are tried in list order, not by their position in the text, and the first one found
// decides. The name runs from after the dot to the first ") " in the text. For "(X.FK_A) violated"
// the dot is at 2 and the end at 7, so four characters from 3 give "FK_A".
QString TPersonalError::ExtractKey(const QString &pErro)
{
    static const char *const markers[] = {".FK", ".IFK", ".PK", ".UK", ".CK", ".SYS"};
    qsizetype at = -1;
    for (const char *marker : markers) {
        at = pErro.indexOf(QLatin1String(marker));
        if (at >= 0)
            break;
    }
    if (at < 0)
        return {};
    const qsizetype end = pErro.indexOf(QStringLiteral(") "));
    // Covers a missing ") " (-1), one that stands before the marker, and an empty name.
    if (end <= at + 1)
        return {};
    return pErro.mid(at + 1, end - at - 1);
}

// Dereferences pForm, so callers must check it for null first; the constructor does so through
// `set`.
QString TPersonalError::ClasseDoForm(const QObject *pForm)
{
    return (QStringLiteral("T") + pForm->objectName()).toUpper();
}

TPersonalError::TPersonalError(const QString &pErro, const std::vector<platform::rtl::Variant> &,
                               const QObject *pForm)
{
    const QString code = CodigoErroOracle(pErro);
    const QString key = ExtractKey(pErro);
    try {
        TKvConnection bi(QStringLiteral("BI"));
        TKvQuery query(bi);
        bool set = false;
        if (!key.isEmpty() && pForm) {
            query.SQL = kSelect
                + QStringList {QStringLiteral("AND UPPER(CCLASMSGP) = :CLASSE"),
                               QStringLiteral("AND CCHAVMSGP = :CHAVE")};
            query.ParamByName(QStringLiteral("CHAVE")).Value = key;
            set = true;
        } else if (pForm) {
            // No constraint name was found, so the row must have a null key; SQL needs IS NULL
            // here, since a comparison with null matches nothing.
            query.SQL = kSelect
                + QStringList {QStringLiteral("AND UPPER(CCLASMSGP) = :CLASSE"),
                               QStringLiteral("AND CCHAVMSGP IS NULL")};
            set = true;
        }
        if (set) {
            query.ParamByName(QStringLiteral("ERRO")).Value = code;
            query.ParamByName(QStringLiteral("CLASSE")).Value = ClasseDoForm(pForm);
            try {
                query.Open();
            } catch (const std::exception &) {
                // A form-specific lookup that fails falls through to the generic one.
                query.Close();
            }
        }
        // Reached with an inactive query when there is no form or the first lookup failed. A
        // constraint lookup without a match also comes straight here; the class row with a null
        // key is not tried in between.
        if (!query.Active() || query.Eof()) {
            query.Close();
            query.SQL = kSelect
                + QStringList {QStringLiteral("AND CCLASMSGP IS NULL"),
                               QStringLiteral("AND CCHAVMSGP IS NULL")};
            query.ParamByName(QStringLiteral("ERRO")).Value = code;
            query.Open();
        }
        if (query.Eof()) {
            query.Close();
            return;
        }
        // A custom text was found, but nothing shows it: the row ends the lookup like a
        // failure, and the caller's own dialog follows.
        throw Exception(ErrorMessageText());
    } catch (const std::exception &) {
        showErrorForm(pErro, code);
        MsgOk = false;
    }
}

} // namespace framework
