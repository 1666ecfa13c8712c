#pragma once

// An XLS file read back by python3-xlrd, for the writer's and the grid's export tests.

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace xlstest {

// Dumps every sheet as "sheet!row,col:type:value" lines; dates as their format's date tuple.
inline const char *const kDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=False)
for sh in book.sheets():
    print('sheet', sh.name, sh.nrows, sh.ncols)
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else sh.nrows
    for r in range(min(sh.nrows, limit)):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            if cell.ctype == xlrd.XL_CELL_DATE:
                v = xlrd.xldate_as_tuple(cell.value, book.datemode)
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                v = repr(cell.value) if len(cell.value) < 60 else 'len%d:%s' % (len(cell.value), cell.value[-3:])
            else:
                v = repr(cell.value)
            print('%s!%d,%d:%d:%s' % (sh.name, r, c, cell.ctype, v))
)";

inline QStringList dump(const QString &path, int limit = -1)
{
    QProcess p;
    QStringList args {QStringLiteral("-c"), QString::fromLatin1(kDump), path};
    if (limit >= 0)
        args << QString::number(limit);
    p.start(QStringLiteral("/usr/bin/python3"), args); // the Debian package's interpreter
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Dumps the first sheet with its formatting: "merged r0,r1,c0,c1", "row R height=twips",
// "col C width=1/256" lines, then one line per cell:
// "r,c:type:value xf=N font=name/twips/b/i/u/s/RRGGBB fmt=code fill=RRGGBB|- border=l,t,r,b
//  align=h,v,wrap[ indent=N]" where each border is style/RRGGBB and colours come from the palette.
inline const char *const kFormatDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
def rgb(i):
    c = book.colour_map.get(i)
    return '%02X%02X%02X' % c if c else 'auto'
for m in sh.merged_cells:
    print('merged %d,%d,%d,%d' % m)
for r in sorted(sh.rowinfo_map):
    ri = sh.rowinfo_map[r]
    if not ri.has_default_height:
        print('row %d height=%d' % (r, ri.height))
for c in sorted(sh.colinfo_map):
    print('col %d width=%d' % (c, sh.colinfo_map[c].width))
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        v = xlrd.xldate_as_tuple(cell.value, book.datemode) if cell.ctype == xlrd.XL_CELL_DATE else cell.value
        xf = book.xf_list[cell.xf_index]
        f = book.font_list[xf.font_index]
        font = '%s/%d/%d/%d/%d/%d/%s' % (f.name, f.height, f.bold, f.italic, f.underline_type, f.struck_out, rgb(f.colour_index))
        fmt = book.format_map[xf.format_key].format_str
        bg = xf.background
        fill = rgb(bg.pattern_colour_index) if bg.fill_pattern == 1 else '-'
        b = xf.border
        border = ','.join('%d/%s' % (s, rgb(ci) if s else '-') for s, ci in (
            (b.left_line_style, b.left_colour_index), (b.top_line_style, b.top_colour_index),
            (b.right_line_style, b.right_colour_index), (b.bottom_line_style, b.bottom_colour_index)))
        a = xf.alignment
        print('%d,%d:%d:%r xf=%d font=%s fmt=%s fill=%s border=%s align=%d,%d,%d%s' % (
            r, c, cell.ctype, v, cell.xf_index, font, fmt, fill, border, a.hor_align, a.vert_align, a.text_wrapped,
            ' indent=%d' % a.indent_level if a.indent_level else ''))
)";

inline QStringList formatDump(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(kFormatDump), path});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace xlstest
