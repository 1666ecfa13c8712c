#pragma once

// The report service's exception family. The handlers answer by class (not found 404, invalid
// parameter 400); the background run writes the class name into the job's error text.

#include "framework/Session/KvExceptions.h"

#include <QString>

#include <exception>

namespace service {

class EExcecaoRelatorio : public framework::Exception
{
public:
    using framework::Exception::Exception;
    virtual QString ClassName() const { return QStringLiteral("EExcecaoRelatorio"); }
};

class ERelatorioNaoEncontrado : public EExcecaoRelatorio
{
public:
    using EExcecaoRelatorio::EExcecaoRelatorio;
    QString ClassName() const override { return QStringLiteral("ERelatorioNaoEncontrado"); }
};

class EParametroRelatorioInvalido : public EExcecaoRelatorio
{
public:
    using EExcecaoRelatorio::EExcecaoRelatorio;
    QString ClassName() const override { return QStringLiteral("EParametroRelatorioInvalido"); }
};

class EFormatoExportacaoInvalido : public EExcecaoRelatorio
{
public:
    using EExcecaoRelatorio::EExcecaoRelatorio;
    QString ClassName() const override { return QStringLiteral("EFormatoExportacaoInvalido"); }
};

// A JSON value of another kind where an object was required.
class EInvalidCast : public framework::Exception
{
public:
    EInvalidCast() : framework::Exception(QStringLiteral("Invalid class typecast")) { }
};

// The most characters a job's error text may hold.
inline constexpr int TamanhoMaximoMensagemErro = 4000;

// The first ALength characters of a text, never splitting a surrogate pair.
QString CortarTexto(const QString &AText, int ALength = TamanhoMaximoMensagemErro);

// The class name a stored error text gives for an exception: the family's own names, the
// framework's plain exception as "Exception", anything else by its C++ type.
QString NomeDaClasse(const std::exception &AError);

// The message of an exception as the user reads it.
QString MensagemDe(const std::exception &AError);

// The text with what an answer or a stored job must not show taken out: a failed connection's
// server address and port (the definition's name stays), "password=..." values, URLs and IPv4
// addresses.
QString SemDadosDeConexao(const QString &AText);
// MensagemDe passed through SemDadosDeConexao.
QString MensagemSegura(const std::exception &AError);

// "EXCEPTION - Step: %s, Class: %s, Message: %s" with the message (made safe by
// MensagemSegura) cut to 4000 characters.
QString MensagemErroJob(const QString &AEtapa, const std::exception &AError);

} // namespace service
