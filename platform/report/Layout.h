#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "platform/report/Classes.h"
#include "platform/report/Variables.h"

namespace rpt {

// A layout that cannot be loaded; what() is "<path>, line <n>: <message>".
class LayoutError : public std::runtime_error
{
public:
    LayoutError(QString path, int line, QString message);
    const QString &path() const { return m_path; }
    int line() const { return m_line; }
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_path;
    int m_line;
    QString m_message;
};

// A report layout: the root properties, the script, the variables and the pages. A value type:
// copies are deep, and references between objects stay names, so a copy never points into its
// source.
class Layout
{
public:
    static constexpr int kVersion = 1;

    Layout();
    Layout(const Layout &other);
    Layout(Layout &&other) noexcept;
    Layout &operator=(const Layout &other);
    Layout &operator=(Layout &&other) noexcept;
    ~Layout();

    // Throws LayoutError; unknown attributes are dropped with a note in *warnings.
    static Layout fromXml(QByteArrayView xml, QStringList *warnings = nullptr);
    QByteArray toXml() const; // the canonical form

    ReportRoot &root() { return *m_root; }
    const ReportRoot &root() const { return *m_root; }
    std::vector<Page *> pages() const; // the report pages, the ones a build runs
    // Report and dialog pages in layout order, as the designer lists them.
    std::vector<Object *> allPages() const;
    Page &addPage(); // a new page named by uniqueName("Page")
    Object *find(QStringView name) const; // ignoring case; nullptr when absent
    std::vector<Object *> all() const; // every object, depth first in z-order
    QString uniqueName(QStringView prefix) const;

    QString script;
    VariableList variables;

private:
    void adopt();
    std::unique_ptr<ReportRoot> m_root;
};

// Whether a name is a valid object name ([A-Za-z_][A-Za-z0-9_]*).
bool isValidObjectName(QStringView name);

} // namespace rpt
