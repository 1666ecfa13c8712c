#pragma once

// Data sets over CSV files, for rpt-dump, tests and benchmarks. The first line names the fields;
// ";" separates when the header holds one, else ",". Empty cells are null; integers, "."-decimal
// numbers and yyyy-mm-dd[ hh:mm:ss] dates are typed.

#include <memory>

#include <QString>

#include "platform/report/DataSet.h"

namespace rpt {

// Reads the whole file; throws std::runtime_error naming the file when it cannot be read.
std::shared_ptr<DataSet> csvDataSet(const QString &name, const QString &path);

} // namespace rpt
