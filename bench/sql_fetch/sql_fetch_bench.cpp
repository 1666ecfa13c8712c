// Reads 1,000,000 rows of ten mixed columns from the cluster through platform/sql with typed
// field access, writes them as ';' CSV, then times psql's "\copy (same query) to file csv" in the
// same run. Prints the figures last, "copy_ratio" (ours / psql) on the last line.
//
// Usage: sql_fetch_bench [output-folder]   (PGHOST, PGPORT, OSTRIVO_BI_USER, OSTRIVO_BI_PASSWORD)

#include "platform/sql/Connection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/TextDecoding.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

using namespace platform::sql;

namespace {

const char *const kQuery
    = "SELECT g AS id, g % 1000 AS grp, g::bigint * 7919 AS big, 'customer ' || g AS name, "
      "md5(g::text) AS hash, (g * 1.25)::numeric(14,2) AS amount, g / 3.0::float8 AS ratio, "
      "timestamp '2024-01-01 08:00:00' + g * interval '1 second' AS ts, "
      "date '2024-01-01' + (g % 365) AS day, (g % 2 = 0) AS flag "
      "FROM generate_series(1, 1000000) g";

class CsvWriter
{
public:
    explicit CsvWriter(const std::string &path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        m_buf.reserve(1 << 20);
    }
    ~CsvWriter() { close(); }
    bool ok() const { return m_file != nullptr; }
    void close()
    {
        if (m_file) {
            flush();
            std::fclose(m_file);
            m_file = nullptr;
        }
    }
    void sep() { m_buf.push_back(';'); }
    void endRow()
    {
        m_buf.push_back('\n');
        if (m_buf.size() > (1 << 20) - 4096)
            flush();
    }
    void integer(int64_t v)
    {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        m_buf.append(tmp, r.ptr);
    }
    void number(double v)
    {
        char tmp[32];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        m_buf.append(tmp, r.ptr);
    }
    void text(std::string_view s)
    {
        if (s.find_first_of(";\"\n\r") == std::string_view::npos) {
            m_buf.append(s);
            return;
        }
        m_buf.push_back('"');
        for (char c : s) {
            if (c == '"')
                m_buf.push_back('"');
            m_buf.push_back(c);
        }
        m_buf.push_back('"');
    }
    void dateTime(double serial, bool withTime)
    {
        const text::CivilDateTime dt = text::fromSerial(serial);
        char tmp[40];
        const int n = withTime
            ? std::snprintf(tmp, sizeof tmp, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month,
                            dt.day, dt.hour, dt.minute, dt.second)
            : std::snprintf(tmp, sizeof tmp, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
        m_buf.append(tmp, size_t(n));
    }

private:
    void flush()
    {
        std::fwrite(m_buf.data(), 1, m_buf.size(), m_file);
        m_buf.clear();
    }
    std::FILE *m_file;
    std::string m_buf;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString host = qEnvironmentVariable("PGHOST");
    const QString port = qEnvironmentVariable("PGPORT");
    const QString user = qEnvironmentVariable("OSTRIVO_BI_USER", QStringLiteral("bi"));
    const QString password = qEnvironmentVariable("OSTRIVO_BI_PASSWORD");
    if (host.isEmpty() || port.isEmpty()) {
        std::fprintf(stderr, "PGHOST/PGPORT are not set (source build/pg/env)\n");
        return 2;
    }
    DefinitionRegistry::instance().setup(QStringLiteral("BENCH"), [&](ConnectionDefinition &d) {
        d.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
        d.setParam(QStringLiteral("Database"), QStringLiteral("bi"));
        d.setParam(QStringLiteral("Server"), host);
        d.setParam(QStringLiteral("Port"), port);
        d.setParam(QStringLiteral("ConnSettings"),
                   QStringLiteral("SET datestyle='ISO, DMY';SET timezone='America/Asuncion'"));
        d.setParam(QStringLiteral("User_Name"), user);
        d.setParam(QStringLiteral("Password"), password);
        d.setParam(QStringLiteral("CommandTimeout"), QStringLiteral("600"));
        d.setParam(QStringLiteral("Pooled"), QStringLiteral("True"));
    });
    const std::string oursPath
        = QDir(folder).filePath(QStringLiteral("sql_fetch_ours.csv")).toStdString();
    const QString psqlPath = QDir(folder).filePath(QStringLiteral("sql_fetch_psql.csv"));

    double ours = 0;
    int64_t rows = 0;
    try {
        Connection warm = Connection::open(QStringLiteral("BENCH")); // connect outside the timing
        warm.close();
        const auto start = std::chrono::steady_clock::now();
        Connection c = Connection::open(QStringLiteral("BENCH"));
        CsvWriter out(oursPath);
        if (!out.ok()) {
            std::fprintf(stderr, "cannot write %s\n", oursPath.c_str());
            return 1;
        }
        Cursor cur = c.query(QString::fromLatin1(kQuery));
        Field &id = cur.field(0), &grp = cur.field(1), &big = cur.field(2), &name = cur.field(3),
              &hash = cur.field(4), &amount = cur.field(5), &ratio = cur.field(6),
              &ts = cur.field(7), &day = cur.field(8), &flag = cur.field(9);
        while (cur.next()) {
            out.integer(id.asInt64());
            out.sep();
            out.integer(grp.asInt64());
            out.sep();
            out.integer(big.asInt64());
            out.sep();
            out.text(name.asUtf8());
            out.sep();
            out.text(hash.asUtf8());
            out.sep();
            out.number(amount.asDouble());
            out.sep();
            out.number(ratio.asDouble());
            out.sep();
            out.dateTime(ts.asDateTime(), true);
            out.sep();
            out.dateTime(day.asDateTime(), false);
            out.sep();
            out.text(flag.asBool() ? "t" : "f");
            out.endRow();
            ++rows;
        }
        out.close();
        ours = seconds(start);
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password);
    psql.setProcessEnvironment(env);
    const QString copy
        = QStringLiteral("\\copy (%1) to '%2' csv").arg(QString::fromLatin1(kQuery), psqlPath);
    const auto start = std::chrono::steady_clock::now();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), host,
                QStringLiteral("-p"), port, QStringLiteral("-U"), user, QStringLiteral("-d"),
                QStringLiteral("bi"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-c"), copy});
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0) {
        std::fprintf(stderr, "psql failed: %s\n", psql.readAllStandardError().constData());
        return 1;
    }
    const double reference = seconds(start);

    std::printf("rows: %lld\n", static_cast<long long>(rows));
    std::printf("ours_seconds: %.3f\n", ours);
    std::printf("psql_copy_seconds: %.3f\n", reference);
    std::printf("copy_ratio: %.3f\n", ours / reference);
    return 0;
}
