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


} // namespace xlstest
