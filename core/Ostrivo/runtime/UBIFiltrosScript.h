#pragma once

// A report's compiled filter script: the host classes TFiltro and TFiltros, the global f bound
// to the filter parser, and the calls of the OnChange and OnValidate events.

#include <map>
#include <memory>

#include <QList>
#include <QString>

namespace script {
class Instance;
class Library;
class Program;
struct Diagnostic;
struct ProcRef;
} // namespace script

namespace ostrivo {

class TBIFiltrosParser;
class TBIFiltrosParserItem;

class TBIFiltrosScript
{
public:
    // Compiles and runs the main block once. Only errors stop it (EAssertionFailed with the
    // compiler's messages); hints and warnings are kept in Messages().
    TBIFiltrosScript(TBIFiltrosParser &parser, const QString &source);
    ~TBIFiltrosScript();

    // A missing procedure is skipped silently; a run-time error goes to the parser's message
    // routine as an error. OnValidate fails closed: a run-time error sets error and errorText.
    void CallOnChange(const QString &name, TBIFiltrosParserItem *item);
    void CallOnValidate(const QString &name, TBIFiltrosParserItem *item, QString &errorText,
                        bool &error);

    const QList<QString> &Messages() const { return m_messages; }
    bool HasProcedure(const QString &name) const;

    // The frozen library of the filter classes, the global f and the host routines.
    static std::shared_ptr<const script::Library> FiltersLibrary();

private:
    enum class Heading { OnChange, OnValidate };
    // Empty when the procedure does not exist; throws a text when its heading does not fit.
    const script::ProcRef *procedure(const QString &name, Heading heading);

    TBIFiltrosParser &m_parser;
    std::shared_ptr<const script::Program> m_program;
    std::unique_ptr<script::Instance> m_instance;
    QList<QString> m_messages;
    std::map<QString, std::unique_ptr<script::ProcRef>> m_procs; // by upper-case name
};

} // namespace ostrivo
