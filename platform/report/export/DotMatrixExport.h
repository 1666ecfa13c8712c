#pragma once

#include <functional>

#include "platform/report/export/Exporter.h"

namespace rpt {

// Matrix-printer bytes: one character per 9.6-unit cell, one line per 17-unit row, lines ending
// in CR LF. The output ends with exactly one page-end line (FF CR LF), so a host that drops the
// last line loses no data.
class DotMatrixExporter : public Exporter
{
public:
    struct Settings
    {
        // 0: plain text. 1: the common matrix-printer codes: ESC E / ESC F bold, ESC 4 / ESC 5
        // italic, ESC - 1 / ESC - 0 underline.
        int escapeModel = 0;
        bool graphicFrames = false; // lines drawn with box-drawing characters instead of - | +
        bool oemConvert = false; // CP850 instead of Windows-1252
        bool pageBreaks = true; // a page-end line after every page, not only the last
        bool dataOnly = false; // only the texts of data bands
        // Called with every line before it is encoded; may change it.
        std::function<void(QString &)> onTranslate;
    };

    DotMatrixExporter() = default;
    explicit DotMatrixExporter(Settings settings) : m_settings(std::move(settings)) { }

    const Settings &settings() const { return m_settings; }

    // A report without pages gives an empty file.
    int write(const PreparedReport &report, QIODevice &out,
              const PageSelection &pages = {}) const override;

private:
    Settings m_settings;
};

// Code page 850 (the DOS Latin-1 code page of matrix printers); characters without a byte
// become '?'.
QByteArray toCp850(QStringView text);

} // namespace rpt
