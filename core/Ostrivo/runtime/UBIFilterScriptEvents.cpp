/*
 * Keeps the designer's event names and the procedures of the filter script in step by searching
 * and editing the script as lines of text. DoEditarEvento is the entry for an edited name and
 * leads to GotoMethod, CreateMethod or RenameMethod, which share the two locate functions. A table
 * of parameter lists by event type, shared by all handlers and guarded by a mutex, supplies both
 * the heading of a new procedure and the filter for GetListaEventos.
 */
#include "core/Ostrivo/runtime/UBIFilterScriptEvents.h"

#include "core/Ostrivo/UBIFiltros.h"
#include "framework/Rotinas/URotinasPub.h"
#include "platform/rtti/Persistent.h"

#include <map>
#include <mutex>

namespace ostrivo {

namespace {

struct Registry
{
    std::mutex mutex;
    std::map<QString, QString> params; // by type name
    Registry()
    {
        params[kTBIFiltroEventosNotify] = QStringLiteral("(AFiltro: TFiltro)");
        params[kTBIFiltroEventosNotifyValidate]
            = QStringLiteral("(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean)");
    }
};

Registry &registry()
{
    // The constructor enters the two filter event types, so they are known before the first
    // RegisterType.
    static Registry r;
    return r;
}

} // namespace

void TBIEventosHandler::RegisterType(const QString &typeName, const QString &procParams)
{
    std::lock_guard lock(registry().mutex);
    registry().params[typeName] = procParams;
}

QString TBIEventosHandler::GetParams(const TBIEventoPropInfo &propInfo)
{
    std::lock_guard lock(registry().mutex);
    const auto it = registry().params.find(propInfo.TypeName);
    if (it == registry().params.end())
        return QStringLiteral("();");
    // The result ends in a semicolon whichever way the type was registered. CreateMethod and
    // GetListaEventos both rely on that.
    return it->second.endsWith(u';') ? it->second : it->second + u';';
}

int TBIEventosHandler::LocateEventHandler(const QStringList &lines, const QString &name)
{
    // The opening parenthesis is part of the search, so looking for "Foo" does not stop at
    // "FooBar(".
    const QString heading = QStringLiteral("PROCEDURE ") + name.toUpper() + u'(';
    int depth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Braces are counted per line to skip headings inside multi-line comments. A line that
        // both opens and closes a comment leaves the depth unchanged.
        if (line.contains(u'{'))
            ++depth;
        if (line.contains(u'}'))
            --depth;
        if (depth == 0 && line.toUpper().startsWith(heading))
            return i;
    }
    return -1;
}

int TBIEventosHandler::LocateMainProc(QStringList &lines)
{
    // The scan runs upwards to find the last "end.", so a closing brace enters a comment and an
    // opening one leaves it.
    int depth = 0;
    int endLine = -1;
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        const QString &line = lines[i];
        if (line.contains(u'}'))
            ++depth;
        if (line.contains(u'{'))
            --depth;
        if (depth == 0 && line.toUpper().contains(QLatin1String("END."))) {
            endLine = i;
            break;
        }
    }
    if (endLine < 0) {
        // A script without a main block gets an empty one, and the index returned is that of its
        // new "begin".
        lines << QStringLiteral("begin ") << QString() << QStringLiteral("end. ");
        return int(lines.size()) - 3;
    }
    // Walks up from "end." to its own "begin". For the lines "begin", "if a then begin", "end;",
    // "end." the level goes 1, 2, 1, 0 and the answer is index 0. If the blocks do not balance,
    // the answer is -1.
    int level = 1;
    for (int i = endLine - 1; i >= 0; --i) {
        const QString up = lines[i].toUpper();
        if (up.contains(QLatin1String("END;")))
            ++level;
        if (up.contains(QLatin1String("BEGIN")))
            --level;
        if (level == 0)
            return i;
    }
    return -1;
}

int TBIEventosHandler::GotoMethod(const QString &name)
{
    const int i = LocateEventHandler(m_gui->GetCode().Lines(), name);
    if (i >= 0)
        m_gui->SetCodeFocus(3, i + 3);
    return i;
}

QString TBIEventosHandler::CreateMethod(const QString &name, const TBIEventoPropInfo &propInfo)
{
    QStringList lines = m_gui->GetCode().Lines();
    const int i = LocateMainProc(lines);
    if (i >= 0) {
        // Inserted at the index of the main "begin", which moves down five lines, so procedures
        // stay above the main block.
        const QStringList body {QStringLiteral("procedure ") + name + GetParams(propInfo),
                                QStringLiteral("begin"), QString(), QStringLiteral("end;"),
                                QString()};
        for (int k = 0; k < body.size(); ++k)
            lines.insert(i + k, body[k]);
    }
    // The text is assigned only when it differs, so a script whose main block cannot be located is
    // left untouched.
    if (lines != m_gui->GetCode().Lines())
        m_gui->GetCode().SetLines(lines);
    if (i >= 0)
        m_gui->SetCodeFocus(3, i + 3);
    return name;
}

QString TBIEventosHandler::RenameMethod(const QString &oldName, const QString &newName)
{
    QStringList lines = m_gui->GetCode().Lines();
    const int i = LocateEventHandler(lines, oldName);
    if (i < 0)
        return newName;
    // If the new name already has a procedure, both stay as they are and the focus goes to the
    // existing one. Only the heading is rewritten; calls elsewhere in the script keep the old
    // name.
    int target = LocateEventHandler(lines, newName);
    if (target < 0) {
        const QString from = QStringLiteral("procedure ") + oldName + u'(';
        const qsizetype at = lines[i].indexOf(from, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            lines[i].replace(at, from.size(), QStringLiteral("procedure ") + newName + u'(');
            m_gui->GetCode().SetLines(lines);
        }
        target = i;
    }
    m_gui->SetCodeFocus(3, target + 3);
    return newName;
}

void TBIEventosHandler::DoEditarEvento(TBIFiltroEventos *eventos, const TBIEventoPropInfo &propInfo,
                                       QString &newValue, const QString &oldValue)
{
    // newValue is both input and output: left empty for an event that had no name, it receives a
    // default built from the filter's caption and the event name. An existing procedure of that
    // name is reused.
    if (oldValue.isEmpty()) {
        if (newValue.isEmpty()) {
            const QString base = eventos && eventos->Filtro() ? eventos->Filtro()->Caption()
                                                              : QStringLiteral("SemNome");
            newValue = MakeMethodName(base) + propInfo.Name;
        }
        if (GotoMethod(newValue) == -1)
            CreateMethod(newValue, propInfo);
    } else if (!newValue.isEmpty()) {
        // When the old procedure is not in the script, the new name is accepted without creating
        // one.
        if (LocateEventHandler(m_gui->GetCode().Lines(), oldValue) >= 0)
            RenameMethod(oldValue, newValue);
    }
    // A cleared name only clears the event: the procedure stays in the script.
}

QStringList TBIEventosHandler::GetListaEventos(const TBIEventoPropInfo &propInfo)
{
    QStringList out;
    const QString params = GetParams(propInfo);
    int depth = 0;
    for (const QString &line : m_gui->GetCode().Lines()) {
        // Only headings outside begin/end blocks count; 9 is the length of "PROCEDURE".
        if (depth == 0 && line.toUpper().startsWith(QLatin1String("PROCEDURE"))) {
            const QString rest = line.mid(9);
            const qsizetype paren = rest.indexOf(u'(');
            if (paren >= 0) {
                const QString name = rest.left(paren).trimmed();
                const QString list = rest.mid(paren, 255).trimmed();
                // Case is ignored but spacing counts: "(AFiltro:TFiltro);" does not match
                // "(AFiltro: TFiltro);".
                if (list.compare(params, Qt::CaseInsensitive) == 0)
                    out << name;
            }
        }
        if (line.contains(QLatin1String("end;")))
            --depth;
        if (line.contains(QLatin1String("begin")))
            ++depth;
    }
    return out;
}

QString TBIEventosHandler::Accent(const QString &text)
{
    struct Map
    {
        const char16_t *from;
        char16_t to;
    };
    // Each character takes the first entry that contains it. Of the last two replacements,
    // MakeMethodName later drops '³', which is not a letter, and keeps 'ø', which is.
    static const Map maps[] = {
        {u"ÀÁÂÃÄ", u'A'}, {u"Ææàáâãä", u'a'}, {u"Ç", u'C'}, {u"ÈÉÊË", u'E'}, {u"ÌÍÎÏ", u'I'},
        {u"ÒÓÔÕÖ", u'O'}, {u"ÙÚÛÜ", u'U'},    {u"ç", u'c'}, {u"èéêë", u'e'}, {u"ìíîï", u'i'},
        {u"òóôõö", u'o'}, {u"ùúûü", u'u'},    {u"|", u'³'}, {u"º", u'ø'},
    };
    QString out = text;
    for (QChar &c : out) {
        for (const auto &m : maps) {
            if (QStringView(m.from).contains(c)) {
                c = QChar(m.to);
                break;
            }
        }
    }
    return out;
}

// Spaces become underscores and accents are mapped before the final filter, which would otherwise
// drop the spaces and keep the accented letters. A text starting with a digit gets a "P", so
// "2020" turns into "P2020".
QString TBIEventosHandler::MakeMethodName(const QString &name)
{
    QString s = framework::CaptalizaNome(name);
    s.replace(u' ', u'_');
    s = Accent(s);
    if (!s.isEmpty() && s.at(0) >= u'0' && s.at(0) <= u'9')
        s.prepend(u'P');
    QString out;
    for (QChar c : s)
        if (c.isLetter() || c == u'_' || (c >= u'0' && c <= u'9'))
            out += c;
    return out;
}

} // namespace ostrivo
