/*
 * Puts Spanish text in place of the toolkit's default strings by looking up the exact source text
 * in a fixed table. The table becomes a hash map on first use, shared by the translator, which Qt
 * asks for each translatable string, and by the direct lookup. Installation needs an existing
 * application object, and its order matters: Qt's own catalogue goes in first and the table's
 * translator second.
 */
#include "hosts/desktop/src/UResourceDevExpress.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <unordered_map>

namespace desktop {

namespace {

struct TTexto
{
    const char *Padrao;
    const char *Espanhol;
};

// Default text -> Spanish text. The rows the widgets of this program meet; Qt's catalogue
// covers its other dialogs.
constexpr TTexto kTextos[] = {
    {"<No data to display>", "<No hay datos para mostrar>"},
    {"Yesterday", "Ayer"},
    {"Today", "Hoy"},
    {"Tomorrow", "Mañana"},
    {"Last 30 days", "Últimos 30 días"},
    {"Next 30 days", "Próximos 30 días"},
    {"&Yes", "&Si"},
    {"&No", "&No"},
    {"Yes To &All", "Si para &Todos"},
    {"&Yes to All", "Si para &Todos"},
    {"&Default...", "&Padrón..."},
    {"P&roperties...", "P&ropriedades..."},
    {"Drag a column header here to group by that column",
     "Arrastre un encabezado de la columna aqui para agrupar por esa columna"},
    {"Filter builder", "Constructor del filtro"},
    {"Custom Filter", "Personalizar Filtro"},
    {"Print Preview", "Visualización de Impresión"},
    {"OK", "OK"},
    {"&OK", "&OK"},
    {"Cancel", "Cancelar"},
    {"&Cancel", "&Cancelar"},
    {"Close", "Cerrar"},
    {"&Close", "&Cerrar"},
    {"Apply", "Aplicar"},
    {"&Apply", "&Aplicar"},
    {"Save", "Guardar"},
    {"&Save", "&Guardar"},
    {"Open", "Abrir"},
    {"&Open...", "&Abrir..."},
    {"Help", "Ayuda"},
    {"Clear", "Limpiar"},
    {"Now", "Ahora"},
    {"Invalid Date", "Fecha inválida"},
    {"Invalid value", "Valor inválido"},
    {"Filter", "Filtro"},
    {"Customize...", "Personalizar..."},
    {"Show Details...", "Ver detalles..."},
    {"Hide Details...", "Ocultar detalles..."},
    {"&Undo", "&Deshacer"},
    {"&Redo", "&Rehacer"},
    {"Cu&t", "Cor&tar"},
    {"&Copy", "&Copiar"},
    {"&Paste", "&Pegar"},
    {"Delete", "Eliminar"},
    {"Select All", "Seleccionar todo"},
    {"January", "Enero"},
    {"February", "Febrero"},
    {"March", "Marzo"},
    {"April", "Abril"},
    {"May", "Mayo"},
    {"June", "Junio"},
    {"July", "Julio"},
    {"August", "Agosto"},
    {"September", "Septiembre"},
    {"October", "Octubre"},
    {"November", "Noviembre"},
    {"December", "Diciembre"},
};

// Built once, on the first call, and only read afterwards. Keys keep their ampersands and case, so
// "Close" and "&Close" are separate entries and "close" finds nothing.
const std::unordered_map<QString, QString> &tabela()
{
    static const std::unordered_map<QString, QString> map = [] {
        std::unordered_map<QString, QString> m;
        for (const TTexto &t : kTextos)
            m.emplace(QString::fromUtf8(t.Padrao), QString::fromUtf8(t.Espanhol));
        return m;
    }();
    return map;
}

class TSpanishTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded into this object, so the base class would report it as empty, and Qt
    // sends the LanguageChange event only for a translator that is not.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and plural count are ignored: "Cancel" becomes "Cancelar" whichever
    // class asks for it.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const auto it = tabela().find(QString::fromUtf8(sourceText));
        // The null string means "no translation here" and makes Qt ask the next translator, such
        // as its own catalogue; returning the source text would end the search.
        return it == tabela().end() ? QString() : it->second;
    }
};

} // namespace

QString TextoEspanhol(const QString &padrao)
{
    const auto it = tabela().find(padrao);
    return it == tabela().end() ? padrao : it->second;
}

int SetaResourceDevExpress()
{
    auto *app = QCoreApplication::instance();
    int installed = 0;
    // The application is the parent and deletes the translator at its end, since installing does
    // not pass ownership to Qt. One that fails to load is deleted at once.
    auto *qt = new QTranslator(app);
    if (qt->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        ++installed;
    } else {
        delete qt;
    }
    // Installed last, asked first.
    QCoreApplication::installTranslator(new TSpanishTranslator(app));
    // The added one stands for the table's translator: 2 when Qt's catalogue was loaded, 1 when it
    // was not.
    return installed + 1;
}

} // namespace desktop
