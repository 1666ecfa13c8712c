// The grid's chunked PDF export: the files, the log, the resume point and the pause after five
// chunks, checked with pdfinfo and by reading the ini and log back.

#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"
#include "platform/grid/view/BandedGridView.h"

#include "support/QtApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrivo;
using namespace platform::grid;

OSTRIVO_QT_TEST_APP();

namespace {

struct Grade
{
    DataModel dm;
    BandedGridView view;
    explicit Grade(int linhas, bool agrupado = false)
    {
        const int id = dm.addColumn("ID", ColumnKind::Integer);
        const int reg = dm.addColumn("REGIAO", ColumnKind::Text);
        const int val = dm.addColumn("VALOR", ColumnKind::Float);
        for (int i = 0; i < linhas; ++i) {
            dm.column(id).appendInt(i);
            dm.column(reg).appendText(i % 3 == 0 ? "Norte" : "Sur");
            dm.column(val).appendReal(i * 1000 + 0.5);
        }
        GridState st;
        for (const char *f : {"ID", "REGIAO", "VALOR"}) {
            GridColumn c;
            c.fieldName = f;
            c.caption = f;
            st.columns.push_back(c);
        }
        if (agrupado)
            st.columns[1].groupIndex = 0;
        view.setData(&dm, st);
        view.resize(800, 400);
    }
};

// Pages of a PDF by pdfinfo; -1 when it is no readable PDF.
int Paginas(const QString &path)
{
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    if (p.exitCode() != 0)
        return -1;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith("Pages:"))
            return l.mid(6).trimmed().toInt();
    return -1;
}

QStringList Log(const QDir &d)
{
    QFile f(d.filePath("export_log.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Runs the posted steps until the export ends or pauses.
void Executa(TBIGridPdfChunkExport &e)
{
    QSignalSpy fim(&e, &TBIGridPdfChunkExport::finished);
    QSignalSpy pausa(&e, &TBIGridPdfChunkExport::paused);
    ASSERT_TRUE(e.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fim.count() + pausa.count() > 0; }, 120000));
}

} // namespace

TEST(GridPdfChunks, ChunkSizes)
{
    struct Caso { int linhas, tamanho, partes; };
    for (const Caso c : {Caso {1, 1, 1}, Caso {1000, 1000, 1}, Caso {1001, 101, 10},
                         Caso {12345, 1235, 10}}) {
        QTemporaryDir dir;
        Grade g(c.linhas);
        TBIGridPdfChunkExport e(&g.view, dir.filePath("t.pdf"), false, false);
        ASSERT_TRUE(e.Start()); // the first step is posted, never run: e goes first
        EXPECT_EQ(e.ChunkSize(), c.tamanho) << c.linhas;
        EXPECT_EQ(e.NumChunks(), c.partes) << c.linhas;
        EXPECT_EQ(e.NextChunk(), 1);
    }
    Grade vazia(0);
    QTemporaryDir dir;
    EXPECT_FALSE(TBIGridPdfChunkExport(&vazia.view, dir.filePath("t.pdf"), false, false).Start());
    EXPECT_FALSE(QDir(dir.path()).exists("export_log.txt"));
}

TEST(GridPdfChunks, SmallGridIsOneChunk)
{
    QTemporaryDir dir;
    Grade g(800, true);
    TBIGridPdfChunkExport e(&g.view, dir.filePath("vendas.pdf"), true, true);
    QStringList mensagens, abertos;
    e.OnMessage = [&](const QString &m) { mensagens << m; };
    e.OnOpenFile = [&](const QString &f) { abertos << f; };
    Executa(e);
    EXPECT_EQ(e.ChunkSize(), 800);
    EXPECT_EQ(e.NumChunks(), 1);
    const QDir d(dir.path());
    EXPECT_GE(Paginas(d.filePath("vendas_01.pdf")), 2);
    EXPECT_FALSE(d.exists("vendas_02.pdf"));
    EXPECT_EQ(Log(d), (QStringList {"--- INICIANDO EXPORTACAO CHUNK 1 ---",
                                    "Processando Arquivo 1 de 1",
                                    "--- EXPORTACAO TOTAL CONCLUIDA ---"}));
    EXPECT_EQ(mensagens, QStringList {TBIGridPdfChunkExport::kFinished});
    EXPECT_EQ(abertos, QStringList {d.filePath("vendas_01.pdf")});
    EXPECT_FALSE(d.exists("ExportState.ini"));
    // The grid shows every row again.
    EXPECT_TRUE(g.view.footerVisible());
}

TEST(GridPdfChunks, PausesAfterFiveChunksAndResumes)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    Grade g(2500);
    {
        TBIGridPdfChunkExport e(&g.view, dir.filePath("big.pdf"), false, false);
        int pausas = 0;
        e.OnPause = [&] { ++pausas; };
        QStringList mensagens;
        e.OnMessage = [&](const QString &m) { mensagens << m; };
        Executa(e);
        EXPECT_EQ(e.ChunkSize(), 251);
        EXPECT_EQ(e.NumChunks(), 10);
        EXPECT_EQ(pausas, 1);
        EXPECT_EQ(mensagens, QStringList {TBIGridPdfChunkExport::kPause});
        for (int i = 1; i <= 5; ++i)
            EXPECT_GE(Paginas(d.filePath(QString("big_%1.pdf").arg(i, 2, 10, QChar('0')))), 1);
        EXPECT_FALSE(d.exists("big_06.pdf"));
        QSettings ini(d.filePath("ExportState.ini"), QSettings::IniFormat);
        EXPECT_EQ(ini.value("Estado/ProximoChunk").toInt(), 6);
    }
    // A chunk that cannot be written is logged and the others go on.
    ASSERT_TRUE(d.mkpath("big_07.pdf"));
    {
        TBIGridPdfChunkExport e(&g.view, dir.filePath("big.pdf"), false, false);
        Executa(e);
        EXPECT_EQ(e.NextChunk(), 11);
    }
    for (int i : {6, 8, 9, 10})
        EXPECT_GE(Paginas(d.filePath(QString("big_%1.pdf").arg(i, 2, 10, QChar('0')))), 1) << i;
    EXPECT_FALSE(d.exists("ExportState.ini"));
    const QStringList log = Log(d);
    ASSERT_EQ(log.size(), 1 + 5 + 1 + 5 + 1 + 1);
    EXPECT_EQ(log[0], "--- INICIANDO EXPORTACAO CHUNK 1 ---");
    EXPECT_EQ(log[5], "Processando Arquivo 5 de 10");
    EXPECT_EQ(log[6], "--- INICIANDO EXPORTACAO CHUNK 6 ---");
    EXPECT_EQ(log[7], "Processando Arquivo 6 de 10");
    EXPECT_EQ(log[8], "Processando Arquivo 7 de 10");
    EXPECT_TRUE(log[9].startsWith("   -> [ERRO IGNORADO] ")) << log[9].toStdString();
    EXPECT_EQ(log.last(), "--- EXPORTACAO TOTAL CONCLUIDA ---");
}

TEST(GridPdfChunks, ChunkHoldsOnlyItsRecords)
{
    QTemporaryDir dir;
    Grade g(1500);
    TBIGridPdfChunkExport e(&g.view, dir.filePath("x.pdf"), false, false);
    Executa(e);
    // 1,500 rows in chunks of 151: the fifth (the last before the pause) holds records 604 to 754.
    const QDir d(dir.path());
    QProcess p;
    p.start("pdftotext", {d.filePath("x_05.pdf"), "-"});
    p.waitForFinished(30000);
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    auto tem = [&](int id) {
        return texto.contains(QRegularExpression(QString("\\b%1\\b").arg(id)));
    };
    EXPECT_TRUE(tem(604));
    EXPECT_TRUE(tem(754));
    EXPECT_FALSE(tem(603));
    EXPECT_FALSE(tem(755));
}
