/*
 * Runs SELECT queries on the report tables and turns the rows into strings, numbers or JSON text.
 * Each query method builds its own command from the connection name given at construction, so that
 * name is the one thing kept between calls. A query that finds nothing gives an empty or zero
 * result instead of an exception.
 */
#include "service/Repositories/RepositorioRelatorio.h"

#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/Database/DBUtils.h"

#include <nlohmann/json.hpp>

namespace service {

TRepositorioRelatorio::TRepositorioRelatorio(const QString &AConnectionDefName)
    : FConnectionDefName(AConnectionDefName)
{
}

std::shared_ptr<IRepositorioRelatorio>
TRepositorioRelatorio::Create(const QString &AConnectionDefName)
{
    return std::make_shared<TRepositorioRelatorio>(AConnectionDefName);
}

QString TRepositorioRelatorio::ObterAUIDRelatorio(int AIDRelatorio)
{
    auto command = framework::TSQLCommand::Build(FConnectionDefName);
    auto cursor = command->GetConnection().query(
        QStringLiteral("SELECT CUIDART FROM QVRART WHERE NCODART = :NCODART"),
        {{QStringLiteral("NCODART"), AIDRelatorio}});
    return cursor.next() ? cursor.field(0).asString() : QString();
}

QString TRepositorioRelatorio::ObterXMLRelatorio(const QString &AAUID)
{
    // Declared outside the block so that the text outlives the cursor and command, which are gone
    // before the decompression starts.
    QString stored;
    {
        auto command = framework::TSQLCommand::Build(FConnectionDefName);
        // With versions 1, 2 and 3 stored, the descending order puts 3 first and LIMIT 1 keeps
        // just that row.
        auto cursor = command->GetConnection().query(
            QStringLiteral("SELECT BRELAREVRE FROM BIREVRE WHERE UIDRELAT = :UIDRELAT "
                           "ORDER BY NNUMEREVRE DESC LIMIT 1"),
            {{QStringLiteral("UIDRELAT"), AAUID}});
        if (!cursor.next())
            return QString();
        stored = cursor.field(0).asString();
    }
    return framework::DecompressString(stored, framework::MaxDecompressedChars());
}

int TRepositorioRelatorio::ObterIdConexaoRelatorio(int AIDRelatorio)
{
    auto command = framework::TSQLCommand::Build(FConnectionDefName);
    auto cursor = command->GetConnection().query(
        QStringLiteral("SELECT NIDCONEXAO FROM QVRART WHERE NCODART = :NCODART"),
        {{QStringLiteral("NCODART"), AIDRelatorio}});
    // A stored 0 and a missing row look the same to the caller.
    return cursor.next() ? cursor.field(0).asInteger() : 0;
}

QString TRepositorioRelatorio::ListarRelatorios(int AOffset, int ALimit)
{
    auto command = framework::TSQLCommand::Build(FConnectionDefName);
    // Offset 20 with limit 10 gives rows 21 to 30. Without ORDER BY the database could order each
    // page differently, repeating or skipping rows.
    auto cursor = command->GetConnection().query(
        QStringLiteral("SELECT NCODART, CDESCART FROM QVRART ORDER BY NCODART "
                       "OFFSET :OFFSET ROWS FETCH NEXT :LIMIT ROWS ONLY"),
        {{QStringLiteral("OFFSET"), AOffset}, {QStringLiteral("LIMIT"), ALimit}});
    // Starting from an explicit array makes an empty page "[]"; a default-constructed value would
    // print "null".
    auto list = nlohmann::ordered_json::array();
    while (cursor.next()) {
        nlohmann::ordered_json item;
        item["code"] = cursor.field(0).asInt64();
        item["name"] = cursor.field(1).asString().toStdString();
        list.push_back(std::move(item));
    }
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default handler would throw
    // and lose the whole page.
    return QString::fromStdString(
        list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

int TRepositorioRelatorio::ContarRelatorios()
{
    // Counts the same unfiltered table that ListarRelatorios pages through, so it serves as the
    // total for paging.
    auto command = framework::TSQLCommand::Build(FConnectionDefName);
    auto cursor = command->GetConnection().query(QStringLiteral("SELECT COUNT(*) FROM QVRART"));
    return cursor.next() ? cursor.field(0).asInteger() : 0;
}

} // namespace service
