// Incremental search in the list editor of a lookup filter over 100,000 rows: the time from a
// keystroke to the editor showing its match, per keystroke. Runs under the offscreen platform
// unless QT_QPA_PLATFORM says otherwise. Prints keystroke_ms (p99) last.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterBuiltInFiltros();

    constexpr int kRows = 100000;
    static const char *const words[]
        = {"ACME", "BETA", "CENTRO", "DELTA", "NORTE", "SUR", "OMEGA", "PAMPA", "RIO", "SIERRA"};
    TBIListaDados dados;
    dados.Colunas = {{"NOME", "Nombre", false, true}, {"CODIGO", "Código", true, true}};
    dados.Linhas.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        dados.Linhas.push_back({Variant(QStringLiteral("%1 %2 %3")
                                            .arg(QString::fromLatin1(words[i % 10]))
                                            .arg(QString::fromLatin1(words[(i / 10) % 10]))
                                            .arg(i, 6, 10, QLatin1Char('0'))),
                                Variant::fromInteger(i)});

    TBIFiltros filtros;
    auto *filtro
        = static_cast<TBIFiltroCompLista *>(filtros.AddFiltro(TBIFiltroCompLista::StaticClass()));
    filtro->SetCaption(QStringLiteral("Cliente"));
    TBIFiltroEditorContext context;
    context.Loader = [&](auto &&...) {
        return std::optional<TBIListaDados>(dados);
    };
    QElapsedTimer build;
    build.start();
    TBIFiltroLookupEditor editor(*filtro, context, dados, nullptr);
    const double buildMs = build.nsecsElapsed() / 1e6;
    editor.resize(320, 24);
    editor.show();
    QLineEdit *line = editor.Combo()->lineEdit();
    line->setFocus();
    app.processEvents();

    // Names typed one key at a time, as a user does, each from an empty box.
    const char *const typed[]
        = {"sierra rio 09",      "acme beta 000", "norte sur 0457", "omega", "pampa delta 08",
           "centro centro 0999", "zzz",           "rio 9"};
    std::vector<double> times;
    int completed = 0; // typed texts the editor completed to a row
    for (int round = 0; round < 3; ++round)
        for (const char *text : typed) {
            line->clear();
            app.processEvents();
            for (const char *c = text; *c; ++c) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(line, *c);
                app.processEvents();
                times.push_back(t.nsecsElapsed() / 1e6);
            }
            if (line->text().size() > int(qstrlen(text))
                && line->text().startsWith(QString::fromLatin1(text), Qt::CaseInsensitive))
                ++completed;
        }
    std::sort(times.begin(), times.end());
    auto pct = [&](double p) {
        return times[std::min(times.size() - 1, size_t(p * double(times.size())))];
    };
    std::printf("rows: %d\n", kRows);
    std::printf("keystrokes: %zu\n", times.size());
    std::printf("completed_texts: %d of %d\n", completed, 3 * int(std::size(typed)));
    std::printf("editor_build_ms: %.1f\n", buildMs);
    std::printf("keystroke_ms_p50: %.2f\n", pct(0.50));
    std::printf("keystroke_ms_max: %.2f\n", times.back());
    std::printf("keystroke_ms: %.2f\n", pct(0.99));
    return 0;
}
