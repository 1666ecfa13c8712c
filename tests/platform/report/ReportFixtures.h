#pragma once

// Shared helpers of the report engine tests: fixture files, golden dumps and data sets over
// fixed rows.

#include <memory>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "platform/report/DataSet.h"
#include "platform/report/Layout.h"
#include "support/TestSupport.h"

namespace reporttest {

inline QString fixturePath(const QString &name)
{
    return testsupport::sourcePath(QStringLiteral("tests/platform/report/fixtures/") + name);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray fixture(const QString &name)
{
    return readFile(fixturePath(name));
}

// Compares with fixtures/<name>; UPDATE_GOLDEN=1 rewrites the file instead.
inline void expectGolden(const QString &name, const QString &actual)
{
    const QString path = fixturePath(name);
    if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual.toUtf8());
        return;
    }
    EXPECT_EQ(actual, QString::fromUtf8(readFile(path)))
        << "golden " << name.toStdString() << " (UPDATE_GOLDEN=1 rewrites it)";
}

// The message of a layout that fails to load, or "<loaded>".
inline QString layoutLoadError(const QByteArray &xml)
{
    try {
        rpt::Layout::fromXml(xml);
    } catch (const rpt::LayoutError &e) {
        return e.text();
    }
    return QStringLiteral("<loaded>");
}

// "Class:Name" of each object, to compare lists of objects in one go.
template<class T> QStringList classesAndNames(const std::vector<T *> &objects)
{
    QStringList out;
    for (const rpt::Object *o : objects)
        out << QString::fromLatin1(o->classInfo().name.data(),
                                   qsizetype(o->classInfo().name.size()))
                + u':' + o->name();
    return out;
}

// A data set over fixed rows.
inline std::shared_ptr<rpt::UserDataSet> rows(const QString &name, QStringList fields,
                                              std::vector<std::vector<rpt::Value>> data)
{
    auto ds = std::make_shared<rpt::UserDataSet>(name, fields);
    auto pos = std::make_shared<size_t>(0);
    auto shared = std::make_shared<std::vector<std::vector<rpt::Value>>>(std::move(data));
    ds->onFirst = [pos] {
        *pos = 0;
    };
    ds->onNext = [pos] {
        ++*pos;
    };
    ds->onEof = [pos, shared] {
        return *pos >= shared->size();
    };
    ds->onValue = [pos, shared, fields](const QString &f) {
        return (*shared)[*pos][size_t(fields.indexOf(f))];
    };
    return ds;
}

// The rows of the bank-file fixtures: "Rows" with account "001"... and amounts alternating
// "1,50" and "Ñandú".
inline std::shared_ptr<rpt::UserDataSet> bankRows(int rowCount)
{
    std::vector<std::vector<rpt::Value>> data;
    for (int i = 0; i < rowCount; ++i)
        data.push_back({QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                        i % 2 ? QString::fromUtf8("Ñandú") : QStringLiteral("1,50")});
    return rows(QStringLiteral("Rows"), {QStringLiteral("Acc"), QStringLiteral("Amt")}, data);
}

} // namespace reporttest
