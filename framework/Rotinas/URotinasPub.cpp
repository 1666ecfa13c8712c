/*
 * Shows message boxes through the presenter and converts small values and texts. The box functions
 * end in MessageBoxFlags, which splits the platform flags into an icon and a button set.
 * MsgTessamo sits on top of it: it settles the message kind, fetches the model folder through
 * CaminhoDosModelos when a print model is missing, and releases the connection it was given. The
 * conversion helpers keep no state between calls.
 */
#include "framework/Rotinas/URotinasPub.h"

#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/TKvConnection.h"

namespace framework {

bool isGerenciandoPrecos()
{
    return false;
}

QChar GetBoolValue(bool Value)
{
    return Value ? QLatin1Char('S') : QLatin1Char('N');
}

QString VariantToString(const platform::rtl::Variant &Value)
{
    // A null variant is answered here and does not reach toString; VarToDouble does the same with
    // 0.0.
    return Value.isNull() ? QString() : Value.toString();
}

double VarToDouble(const platform::rtl::Variant &AValue)
{
    return AValue.isNull() ? 0.0 : AValue.toDouble();
}

QString MakeFileName(const QString &FileName)
{
    // Each forbidden character is replaced one for one, so the length stays: "a/b:c" becomes
    // "a_b_c". Path separators are among them, so pass a bare file name, not a path. Different
    // names can end up equal.
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString out = FileName;
    for (QChar &c : out)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    return out;
}

QString CaptalizaNome(const QString &ANome)
{
    if (ANome.isEmpty())
        return ANome;
    // Everything is lowered first, so the tests below need to know only small letters. "MARIA DO
    // CARMO" becomes "Maria do Carmo".
    QString s = ANome.toLower();
    for (int i = 0; i < s.size(); ++i) {
        if (i != 0 && s[i - 1] != QLatin1Char(' '))
            continue;
        const QChar c = s[i];
        // Words that start with a digit or an accented letter stay in lower case.
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            continue;
        // The trailing space is part of the test, so only the whole words are spared: "dora"
        // becomes "Dora", and a "de" that ends the text becomes "De".
        const QString three = s.mid(i, 3);
        if (three == QLatin1String("de ") || three == QLatin1String("do "))
            continue;
        s[i] = c.toUpper();
    }
    return s;
}

bool SetOraObjDONO(TKvQuery &, const QString &, bool)
{
    return false;
}

TCentralizaPos CentralizaPos(int clientWidth, int clientHeight, int formWidth, int formHeight)
{
    // Integer division truncating towards zero, as div does.
    return {(clientWidth - formWidth) / 2, (clientHeight - formHeight) / 2};
}

}  // namespace framework

// ---- Message boxes ------------------------------------------------------------------------

namespace framework {

namespace {

const QString kAviso = QStringLiteral("AVISO!");
const QString kErro = QStringLiteral("ERROR!");
const QString kConfirmacao = QStringLiteral("CONFIRMACIÓN");

TKvMsgIcon iconOf(int flags)
{
    // The mask drops the button bits: 36 (Yes/No plus question) leaves 32. The icon values must be
    // compared whole, because 48 contains the bits of both 16 and 32.
    switch (flags & 0xF0) {
    case kMB_ICONERROR:
        return TKvMsgIcon::Error;
    case kMB_ICONQUESTION:
        return TKvMsgIcon::Question;
    case kMB_ICONWARNING:
        return TKvMsgIcon::Warning;
    default:
        return TKvMsgIcon::Information;
    }
}

}  // namespace

int MessageBoxFlags(const QString &caption, const QString &text, int flags, bool topMost)
{
    auto presenter = KvPresenter();
    if (!presenter)
        return 0;
    // The low four bits hold the button set. Any value there other than Yes/No gets a single OK
    // button.
    const bool yesNo = (flags & 0x0F) == kMB_YESNO;
    return presenter->MessageBox(caption, text, iconOf(flags),
                                 yesNo ? TKvMsgButtons::YesNo : TKvMsgButtons::Ok, topMost);
}

void msgAviso(const QString &S)
{
    MessageBoxFlags(kAviso, S, kMB_ICONINFORMATION);
}

void msgErro(const QString &S)
{
    MessageBoxFlags(kErro, S, kMB_ICONERROR);
}

bool msgDuvida(const QString &S)
{
    return MessageBoxFlags(kConfirmacao, S, kMB_YESNO | kMB_ICONQUESTION) == mrYes;
}

QString StrSubstEnter(const QString &Value, const QString &VlSubst)
{
    QString out = Value;
    return out.replace(VlSubst, QStringLiteral("\r"));
}

bool MsgTessamo(const QString &S, TMensagem Tipo, TKvConnection *C)
{
    // Breaks are replaced before the kind is chosen, so a text that ends in "#13" has a carriage
    // return as its last character and counts as a notice.
    const QString text = StrSubstEnter(S);
    if (Tipo == tmAutoSelect) {
        if (text.isEmpty())
            throw ERangeError();
        const QChar last = text.back();
        // Tipo itself is overwritten, because the switch and the final question test both depend
        // on the settled kind.
        Tipo = last == u'.' ? tmErro : last == u'?' ? tmDuvida : tmAviso;
    }
    int answer = 0;
    switch (Tipo) {
    case tmAviso:
        answer = MessageBoxFlags(kAviso, text, kMB_ICONINFORMATION);
        break;
    case tmDuvida:
        answer = MessageBoxFlags(kConfirmacao, text, kMB_YESNO | kMB_ICONQUESTION);
        break;
    case tmErro:
        answer = MessageBoxFlags(kErro, text, kMB_ICONERROR);
        break;
    case tmModelos: {
        // Here the text is a file name, shown behind the model folder. Without a connection the
        // folder is empty and the name stands alone.
        const QString modelos = CaminhoDosModelos(C);
        answer = MessageBoxFlags(
            kAviso,
            StrSubstEnter(QStringLiteral("Archivo de Modelo de Impresión no existe#13Verifique la "
                                         "existencia del archivo %1 e intente nuevamente"))
                .arg(modelos + text),
            kMB_ICONINFORMATION);
        break;
    }
    case tmAutoSelect:
        break;
    }
    if (C)
        C->Disconnect();
    if (Tipo == tmDuvida)
        return answer == mrYes;
    // The platform answers 0 only when the box could not be shown.
    return answer == 0;
}

QString CaminhoDosModelos(TKvConnection *Sessao)
{
    if (!Sessao)
        return {};
    // The guard disconnects on every way out, including an exception from Open. It is declared
    // before the query, so the query is destroyed first, while the session is still connected.
    struct Disconnect
    {
        TKvConnection *c;
        ~Disconnect() { c->Disconnect(); }
    } disconnect {Sessao};
    TKvQuery query(*Sessao);
    query.SQL = QStringList {QStringLiteral("SELECT cfggera.ccmrecfg"),
                             QStringLiteral("  FROM :DONO.CFGGERA")};
    SetOraObjDONO(query, Sessao->Login(), false);
    query.Open();
    return query.FieldByName(QStringLiteral("ccmrecfg")).asString() + QLatin1Char('\\');
}

}  // namespace framework
