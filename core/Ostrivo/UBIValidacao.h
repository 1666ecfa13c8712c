#pragma once

// The validation list every model Valida fills: text lines, each possibly carrying the object
// that failed.

#include <vector>

#include <QString>
#include <QStringList>

namespace platform::rtti {
class TPersistent;
}

namespace ostrivo {

class TBIErros
{
public:
    struct Line
    {
        QString text;
        const platform::rtti::TPersistent *object = nullptr;
    };

    void Add(const QString &text, const platform::rtti::TPersistent *object = nullptr)
    {
        m_lines.push_back({text, object});
    }
    int Count() const { return static_cast<int>(m_lines.size()); }
    const Line &operator[](int i) const { return m_lines.at(static_cast<size_t>(i)); }
    void Clear() { m_lines.clear(); }
    QStringList Lines() const
    {
        QStringList out;
        for (const Line &l : m_lines)
            out.append(l.text);
        return out;
    }
    // Lines each followed by CR LF, as the platform's list text.
    QString Text() const
    {
        QString out;
        for (const Line &l : m_lines)
            out += l.text + QLatin1String("\r\n");
        return out;
    }

private:
    std::vector<Line> m_lines;
};

// True when the text is an identifier: a letter or "_", then letters, digits or "_".
bool IsValidIdent(const QString &name);

} // namespace ostrivo
