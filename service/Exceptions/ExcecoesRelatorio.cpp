/*
 * Turns a caught exception into text for a report job or an answer. The class name and the message
 * are worked out separately from the exception's runtime type; the message then has connection
 * details masked and is shortened before both are joined with the step name. The functions share
 * no mutable state, only constant patterns built on first use.
 */
#include "service/Exceptions/ExcecoesRelatorio.h"

#include "platform/rtl/RtlError.h"
#include "platform/sql/SqlError.h"

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace service {

// The limit counts UTF-16 units, not characters.
QString CortarTexto(const QString &AText, int ALength)
{
    if (AText.size() <= ALength)
        return AText;
    int length = ALength;
    // A cut after a high surrogate would leave half a character: with a limit of 5 and a pair at
    // indexes 4 and 5, the result is 4 units long.
    if (length > 0 && AText.at(length - 1).isHighSurrogate())
        --length;
    return AText.left(length);
}

QString NomeDaClasse(const std::exception &AError)
{
    if (const auto *own = dynamic_cast<const EExcecaoRelatorio *>(&AError))
        return own->ClassName();
    if (dynamic_cast<const EInvalidCast *>(&AError))
        return QStringLiteral("EInvalidCast");
    if (dynamic_cast<const platform::sql::EDatabaseError *>(&AError))
        return QStringLiteral("EDatabaseError");
    // An exact type match, unlike the casts above, so a class derived from framework::Exception
    // still reports its own name below.
    if (typeid(AError) == typeid(framework::Exception))
        return QStringLiteral("Exception");
    // Other classes by their own (unqualified) name.
    int status = 0;
    // The demangled buffer is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &status), std::free);
    QString name = status == 0 && demangled ? QString::fromUtf8(demangled.get())
                                            : QString::fromUtf8(typeid(AError).name());
    // Keeps what follows the last "::", so "platform::rtl::EVariantError" gives "EVariantError".
    const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

QString MensagemDe(const std::exception &AError)
{
    if (const auto *plain = dynamic_cast<const framework::Exception *>(&AError))
        return plain->message();
    if (const auto *db = dynamic_cast<const platform::sql::EDatabaseError *>(&AError))
        return db->message();
    if (const auto *rtl = dynamic_cast<const platform::rtl::EVariantError *>(&AError))
        return rtl->message();
    return QString::fromUtf8(AError.what());
}

QString SemDadosDeConexao(const QString &AText)
{
    // The driver's reason for a failed connection names the server's address and port: the
    // definition's name says enough to whoever reads the answer or the job.
    static const QRegularExpression connectFailure(
        QStringLiteral("(Cannot connect to \"[^\"]*\"):.*"),
        QRegularExpression::DotMatchesEverythingOption);
    // Quoted values may contain spaces; an unquoted one ends at the first whitespace. "Senha = 'a
    // b'" becomes "Senha=***".
    static const QRegularExpression secret(
        QStringLiteral("\\b(password|pwd|passwd|senha)\\s*=\\s*('[^']*'|\"[^\"]*\"|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(QStringLiteral("\\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s\"']+"));
    static const QRegularExpression ipv4(
        QStringLiteral("\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}(:\\d+)?\\b"));
    QString text = AText;
    text.replace(connectFailure, QStringLiteral("\\1."));
    text.replace(secret, QStringLiteral("\\1=***"));
    text.replace(url, QStringLiteral("<address>"));
    text.replace(ipv4, QStringLiteral("<address>"));
    return text;
}

QString MensagemSegura(const std::exception &AError)
{
    return SemDadosDeConexao(MensagemDe(AError));
}

QString MensagemErroJob(const QString &AEtapa, const std::exception &AError)
{
    // Masking comes before cutting, since a cut could split a quoted value so that its pattern no
    // longer matches it whole. The three-argument arg() substitutes in one pass, leaving any "%1"
    // inside the message untouched.
    return QStringLiteral("EXCEPTION - Step: %1, Class: %2, Message: %3")
        .arg(AEtapa, NomeDaClasse(AError), CortarTexto(MensagemSegura(AError)));
}

} // namespace service
