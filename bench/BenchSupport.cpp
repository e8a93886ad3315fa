/*
 * Builds throwaway program folders whose database is created from the schema file, and fills
 * PEDIDOS with synthetic orders. It also holds benchmark bodies that read the board's rows either
 * through bare SQLite or through readOrderRows, each checking the row count it expects. The
 * remaining helpers read the process's own figures: resident memory from /proc/self/status, user
 * plus system processor time from getrusage, and the calling thread's run-queue wait from
 * schedstat. Setup failures abort the whole program.
 */
#include "bench/BenchSupport.h"

#include "board/OrderCard.h"
#include "store/BoardQuery.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace brisfold::bench {

namespace {

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file when it does not exist, which is how BenchFolder makes a new
    // database.
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.toUtf8().constData());
        std::abort();
    }
    return db;
}

void run(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    // sqlite3_exec runs each statement in the string in turn, so a whole schema file goes in with
    // one call; the first error aborts with SQLite's message.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        std::abort();
    }
}

} // namespace

BenchFolder::BenchFolder()
{
    // The BD folder must exist first, because SQLite creates the database file but not its
    // directory.
    QDir(dir_.path()).mkpath(QStringLiteral("BD"));
    QFile schema(QStringLiteral(BRISFOLD_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        std::abort();
    sqlite3 *db = openFile(databasePath());
    run(db, schema.readAll().constData());
    sqlite3_close(db);
}

QString BenchFolder::databasePath() const
{
    return dir_.path() + QStringLiteral("/BD/BANCO.db");
}

void addOrders(const QString &databasePath, int count, bool allUnmarked)
{
    sqlite3 *db = openFile(databasePath);
    // All inserts share one transaction, so the rows are committed together at COMMIT.
    run(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    // ?1 is the id, reused in the name and the address; ?2 fills ID_MCH; ?3 is the age modifier
    // given to strftime.
    sqlite3_prepare_v2(db,
                       "INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, CLIENTE, ENDERECO, TELEFONE, LATITUDE, "
                       "LONGITUDE, ID_MCH, DATAHORA, VALUE) VALUES (1, ?1, 'Cliente ' || ?1, "
                       "'Rua das Flores, ' || ?1 || ' - Centro', '44999990000', '-23.42', '-51.93', ?2, "
                       "strftime('%Y-%m-%d %H:%M:%S', 'now', ?3), '42.50')",
                       -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QByteArray::number(100000 + i);
        // Spread over the last twelve hours, so every order is inside the board's window.
        const QByteArray age = "-" + QByteArray::number((i * 43200LL) / (count > 0 ? count : 1)) + " seconds";
        // SQLITE_TRANSIENT makes SQLite copy the loop's local buffers, while the literal "MACHINE"
        // can be bound as static.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // Unless allUnmarked is set, every fourth order, starting with the first, gets "MACHINE"
        // in ID_MCH; all the others get NULL.
        if (!allUnmarked && i % 4 == 0)
            sqlite3_bind_text(insert, 2, "MACHINE", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(insert, 2);
        sqlite3_bind_text(insert, 3, age.constData(), int(age.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    run(db, "COMMIT");
    sqlite3_close(db);
}

void execSql(const QString &databasePath, const char *sql)
{
    sqlite3 *db = openFile(databasePath);
    run(db, sql);
    sqlite3_close(db);
}

void bareBoardSelect(benchmark::State &state, const QString &databasePath, qint64 remembered, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *statement = nullptr;
    // Prepared once, outside the timed loop, so each iteration measures only stepping and reading.
    sqlite3_prepare_v2(db, FDQueryPedidosSql, -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    for (auto _ : state) {
        int stepped = 0, found = -1;
        size_t bytes = 0;
        // found ends as the index of the last row whose first column equals remembered, or -1.
        // Every other column is read as text so that its conversion is counted.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (sqlite3_column_int64(statement, 0) == remembered)
                found = stepped;
            for (int c = 1; c < columns; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                bytes += size_t(sqlite3_column_bytes(statement, c));
            }
            ++stepped;
        }
        // Rewinds the statement so the next iteration reads the same rows again.
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(found);
        if (stepped != rows)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void boardTickData(benchmark::State &state, const QString &databasePath, qint64 rememberedId, int rows)
{
    Database db;
    db.open(databasePath);
    for (auto _ : state) {
        // The same read through the program's own Database and readOrderRows, plus the count
        // line's text, to compare with the bare select.
        std::vector<OrderRow> read = readOrderRows(db);
        const int count = int(read.size());
        QString line = countLineText(count);
        const auto found = std::find_if(
            read.begin(), read.end(), [rememberedId](const OrderRow &row) { return row.ID == rememberedId; });
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(line);
        if (count != rows)
            state.SkipWithError("wrong row count");
    }
}

int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Returns 1 when any argument is left that the benchmark library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const qsizetype length = qsizetype(std::strlen(field));
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon check stops a field from matching a longer name that starts with it. For
        // example, "VmRSS:   12345 kB" gives 12345, and a field that is not there gives -1.
        if (line.startsWith(field) && line.size() > length && line.at(length) == ':')
            return line.mid(length + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double processorMs()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // For example, 1 s and 250000 µs give 1250 ms. User and system time are summed for the whole
    // process.
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return 0;
#endif
}

qint64 runQueueWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The second field of this thread's schedstat is the time, in nanoseconds, spent waiting on a
    // run queue; an unreadable file gives 0.
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

} // namespace brisfold::bench
