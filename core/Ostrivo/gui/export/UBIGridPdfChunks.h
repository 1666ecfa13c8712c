#pragma once

// The grid's PDF export in chunks: the rows are cut into numbered files (base_01.pdf, ...), one
// file per step, each step posted after the last so the window stays responsive. After five
// chunks in one run the export pauses: the next chunk goes to "ExportState.ini" in the folder and
// the program restarts to free its memory; an export to the same folder then resumes there.
// "export_log.txt" in the folder tells what was done.

#include <QObject>
#include <QString>

#include <functional>

class QTextStream;

namespace platform::grid {
class BandedGridView;
}

namespace ostrivo {

// The message that runs one chunk (a queued call stands in for the posted message).
inline constexpr int WM_EXPORT_CHUNK = 1125;

class TBIGridPdfChunkExport : public QObject
{
    Q_OBJECT
public:
    // The grid is borrowed; its rows must all be fetched before Start.
    TBIGridPdfChunkExport(platform::grid::BandedGridView *AGrid, const QString &AFileName,
                          bool AExpandir, bool AAutoOpen, QObject *AParent = nullptr);
    ~TBIGridPdfChunkExport() override;

    // What the user is told (end of the export, the pause); none: nothing is shown.
    std::function<void(const QString &)> OnMessage;
    // Runs at the pause, after the state is saved: the viewer saves its configuration and
    // restarts the program (RestartProgram). None: the export just stops there.
    std::function<void()> OnPause;
    // Opens the first file at the end when auto-open was asked; none: the desktop's opener.
    std::function<void(const QString &)> OnOpenFile;

    // Prepares the grid, reads the resume point and posts the first chunk. False when the grid
    // holds no record (nothing is written).
    bool Start();
    // One step (the message handler): a chunk, the pause or the end.
    void WMExportChunk();

    int TotalRecs() const { return FExpTotalRecs; }
    int ChunkSize() const { return FExpChunkSize; }
    int NumChunks() const { return FExpNumChunks; }
    int NextChunk() const { return FExpChunk; }
    QString ChunkFileName(int AChunk) const;
    QString StateFile() const;
    QString LogFile() const;

    // Starts the program again with its own arguments and ends this process with exit code 0.
    [[noreturn]] static void RestartProgram();

    static const QString kFinished;
    static const QString kPause;

signals:
    void finished();
    void paused();

private:
    void Post();
    void AppendLog(const QString &ALine, bool ARewrite = false);
    void RestoreGrid();
    void WriteChunk(const QString &APath);
    bool GridFilterChunk(int64_t ARecord) const;

    platform::grid::BandedGridView *FGrid;
    int FExpTotalRecs = 0;
    int FExpChunkSize = 0;
    int FExpNumChunks = 0;
    int FExpChunk = 1;
    QString FExpBaseDir;
    QString FExpBaseName;
    QString FExpExt;
    bool FExpExpandir = false;
    bool FExpAutoOpen = false;
    bool FExpSaveGridFooter = true;
    int64_t FChunkStart = 0;
    int64_t FChunkEnd = -1;
    int FChunksThisRun = 0;
    bool FActive = false;
};

} // namespace ostrivo
