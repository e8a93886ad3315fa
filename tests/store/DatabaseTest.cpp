/*
 * Tests the Database wrapper over a real SQLite file. They cover failed opens, how values are
 * bound, error text, transaction rollback, one connection shared by two threads, and sharing the
 * file with other connections and with a process holding the lock. They also check the
 * write-ahead-log settings, statements reused between calls, busy time-outs, and a read-only
 * connection reading while a writer is stalled. SyncGate registers itself as the default file
 * layer, so only connections opened while it lives route their log syncs through it. readWhileHeld
 * pairs with it: it reads on another thread and then releases the held writer, so a blocked read
 * cannot hang the test.
 */
#include "store/BoardQuery.h"
#include "support/SqliteShell.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using brisfold::Database;
using brisfold::DatabaseError;
using brisfold::test::SqliteShell;
using brisfold::test::TestDatabase;
using namespace std::chrono_literals;

namespace {

// Named parameters. The kept-statement test runs this same text with only some values bound, to
// check that a failed use leaves no bindings behind.
const char *insertOrderSql =
    "INSERT INTO PEDIDOS (ORIGEM,DATAHORA,IDPEDIDO,VALUE,CLIENTE,TELEFONE,ENDERECO,LATITUDE,LONGITUDE)\n"
    " VALUES (:ORIGEM,:DATAHORA,:IDPEDIDO,:VALUE,:CLIENTE,:TELEFONE,:ENDERECO,:LATITUDE,:LONGITUDE) ";

// Every order gets the same customer, and ORIGEM is bound as an integer. The id is bound as text,
// so "00123" keeps its leading zeros.
void insert(Database &db, const QString &id)
{
    db.execute(insertOrderSql,
               {{":ORIGEM", qint64(1)},
                // Now, so the board's last-13-hours window holds it on any day.
                {":DATAHORA", QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss")},
                {":IDPEDIDO", id},
                {":VALUE", QString()},
                {":CLIENTE", QStringLiteral("Ana Souza")},
                {":TELEFONE", QStringLiteral("44999990000")},
                {":ENDERECO", QStringLiteral("Rua São João, 12")},
                {":LATITUDE", QStringLiteral("-23.4")},
                {":LONGITUDE", QStringLiteral("-51.9")}});
}

// The board's rows, as the refresh reads them.
std::vector<brisfold::OrderRow> board(Database &db)
{
    return brisfold::readOrderRows(db);
}

// The system's file layer with one change: a sync of a write-ahead log, once armed, stops until
// released, as a commit on a slow disk does. Connections opened while it exists use it.
class SyncGate final
{
public:
    // Copies the default file layer, renames the copy, and replaces only xOpen. The static
    // callbacks reach this object through instance_, so only one gate may exist at a time.
    SyncGate()
        : real_(sqlite3_vfs_find(nullptr))
    {
        instance_ = this;
        vfs_ = *real_;
        vfs_.zName = "sync-gate";
        // Each open file gets a File header with the real layer's own file storage straight after
        // it. open() points File::real at own + 1, into that trailing space.
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = open;
        // The second argument makes the gate the default. Connections opened afterwards without a
        // layer name use it, while ones opened earlier keep the real layer.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Releases first so that a sync still held returns. Then it restores the real layer as the
    // default before dropping its own. Any connection opened through the gate must be closed
    // before this runs, because its syncs read instance_.
    ~SyncGate()
    {
        release();
        sqlite3_vfs_register(real_, 1);
        sqlite3_vfs_unregister(&vfs_);
        instance_ = nullptr;
    }
    SyncGate(const SyncGate &) = delete;
    SyncGate &operator=(const SyncGate &) = delete;

    // Only syncs that begin after this call are held; ones already past the check run on.
    void arm()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Until a log sync has begun and is held.
    bool waitUntilHeld(std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex_);
        // The predicate checks held_ itself, so a sync that was held before this wait began is
        // still seen. Returns false if nothing is held within the time-out.
        return changed_.wait_for(lock, timeout, [this] { return held_.load(); });
    }
    // Clearing armed_ under the mutex and then notifying wakes the sync waiting in sync(). It is
    // also called by the destructor, where it does nothing if the gate is not armed.
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
        }
        changed_.notify_all();
    }

private:
    // base must stay the first member: SQLite hands the callbacks a pointer to base, and they cast
    // it back to File.
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real;
        bool log;
    };

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *own = reinterpret_cast<File *>(file);
        own->real = reinterpret_cast<sqlite3_file *>(own + 1);
        // Only the write-ahead log is marked; the main file and the shared-memory file pass
        // straight through.
        own->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = instance_->real_->xOpen(instance_->real_, name, own->real, flags, outFlags);
        // The gate's methods are installed only if the real open set its own. SQLite calls xClose
        // only on a file whose pMethods is non-null.
        own->base.pMethods = own->real->pMethods ? &methods : nullptr;
        return rc;
    }

    // Stalls a log sync while the gate is armed. It sets held_ and wakes waitUntilHeld, then waits
    // for release(). Only after that does the real sync run, so the commit has not reached the
    // disk while it is held.
    static int sync(sqlite3_file *file, int flags)
    {
        if (reinterpret_cast<File *>(file)->log) {
            std::unique_lock lock(instance_->mutex_);
            if (instance_->armed_) {
                instance_->held_ = true;
                instance_->changed_.notify_all();
                instance_->changed_.wait(lock, [] { return !instance_->armed_.load(); });
                instance_->held_ = false;
            }
        }
        return real(file)->pMethods->xSync(real(file), flags);
    }

    // A version-3 table in which every entry forwards to the real file's method, so sync is the
    // only behaviour that changes. The shared-memory and fetch entries belong to version 3, and
    // the write-ahead log uses the shared-memory ones.
    static constexpr sqlite3_io_methods methods = {
        3,
        [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        },
        [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file *f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
        sync,
        [](sqlite3_file *f, sqlite3_int64 *n) { return real(f)->pMethods->xFileSize(real(f), n); },
        [](sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
        [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file *f, int p, int s, int e, void volatile **m) {
            return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
        },
        [](sqlite3_file *f, int o, int n, int l) { return real(f)->pMethods->xShmLock(real(f), o, n, l); },
        [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) {
            return real(f)->pMethods->xFetch(real(f), o, n, p);
        },
        [](sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };

    // Static because the C callbacks get no user pointer. It is null whenever no gate exists.
    static inline SyncGate *instance_ = nullptr;
    // The default layer found at construction; the destructor makes it the default again.
    sqlite3_vfs *real_;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    // Atomic as well as guarded: the thread sanitizer does not see the hand-over inside the
    // library's condition-variable wait, and would report these flags otherwise.
    std::atomic<bool> armed_ = false;
    std::atomic<bool> held_ = false;
};

// The orders of the board, in its order.
QString boardIds(Database &db)
{
    QStringList ids;
    for (const auto &row : board(db))
        ids << row.IDPEDIDO;
    // Comma-joined IDPEDIDO values in board order. In the tests below the latest insert comes
    // first, as in "transacao,antes".
    return ids.join(u',');
}

// Reads the board on another thread while a writer is held, then lets the writer go: the
// orders read, in board order, or what kept the read from them. A read still waiting after a
// minute is long past any wait the engine would give up on.
QString readWhileHeld(Database &db, const std::function<void()> &letWriterGo)
{
    // std::launch::async forces a separate thread, so a read blocked by the writer cannot stall
    // this one. A DatabaseError becomes the text "failed: ..." so that the caller compares a
    // single string.
    auto read = std::async(std::launch::async, [&db] {
        try {
            return boardIds(db);
        } catch (const DatabaseError &e) {
            return QStringLiteral("failed: ") + e.text();
        }
    });
    const bool done = read.wait_for(60s) == std::future_status::ready;
    // Must come before get(): a read still waiting on the writer would otherwise never return.
    letWriterGo();
    const QString result = read.get();
    // A read that finished only after the writer was let go is reported as waiting, even though
    // get() still produced rows.
    return done ? result : QStringLiteral("waited for the writer");
}

// Run by the other process while it holds the lock. DATAHORA is the engine's UTC now, so the order
// falls inside the board's window.
const QString otherProcessOrder =
    QStringLiteral("INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, DATAHORA) "
                   "VALUES (1, 'outro', strftime('%Y-%m-%d %H:%M:%S', 'now'));");

} // namespace

// Both open modes, on a path whose folder does not exist and on a file that is not a database.
// Each must fail with a non-empty text and leave the connection closed. Any later statement then
// throws with that same text.
TEST(Database, OpeningFailsWithTheEnginesTextAndStatementsThenFail)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QString path;
    };
    QFile garbage(dir.filePath(QStringLiteral("garbage.db")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' cannot be a valid SQLite header.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const Case cases[] = {{"missing file", dir.filePath(QStringLiteral("BD/BANCO.db"))},
                          {"not a database", garbage.fileName()}};
    for (const Case &c : cases) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(readOnly ? "read-only" : "read-write");
            Database db;
            QString error;
            EXPECT_FALSE(readOnly ? db.openReadOnly(c.path, &error) : db.open(c.path, &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(db.isOpen());
            try {
                db.query("SELECT * FROM EMPRESA");
                ADD_FAILURE() << "a statement on a closed connection must fail";
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.text(), error);
            }
        }
    }
    // The path's parent folder does not exist either, so neither open mode may create folders or
    // files.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("BD/BANCO.db"))))
        << "opening must not create a file";
}

// A qint64 binds as an integer and a QString as text. The ID key reads back as an integer, and a
// null column reads as an empty QString while isNull() stays true. Asking for an unknown column
// throws.
TEST(Database, BindsTextAsTextAndKeysAsIntegers)
{
    TestDatabase t;
    insert(t.db(), QStringLiteral("00123"));
    const auto rows =
        t.db().query("SELECT typeof(ORIGEM) AS O, typeof(IDPEDIDO) AS I, IDPEDIDO, ID_MCH, CLIENTE, "
                     "typeof(ID) AS K FROM PEDIDOS WHERE ORIGEM = 1 AND IDPEDIDO = :IDPEDIDO",
                     {{":IDPEDIDO", QStringLiteral("00123")}});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.text(0, u"O"), QStringLiteral("integer"));
    EXPECT_EQ(rows.text(0, u"I"), QStringLiteral("text"));
    EXPECT_EQ(rows.text(0, u"K"), QStringLiteral("integer"));
    EXPECT_EQ(rows.text(0, u"IDPEDIDO"), QStringLiteral("00123")) << "leading zeros kept";
    EXPECT_TRUE(rows.isNull(0, u"ID_MCH")) << "an imported order starts open";
    EXPECT_EQ(rows.text(0, u"ID_MCH"), QString());
    EXPECT_EQ(rows.text(0, u"CLIENTE"), QStringLiteral("Ana Souza"));
    EXPECT_THROW(rows.text(0, u"NAOEXISTE"), DatabaseError);
}

TEST(Database, AFailingStatementRaisesTheEnginesMessage)
{
    TestDatabase t;
    try {
        t.db().execute("DELETE FROM TABELA_QUE_NAO_EXISTE");
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("no such table"))) << e.what();
    }
}

// The DELETE inside the failed transaction is undone, so the one row remains. A second transaction
// then succeeds, which shows the failed one left no transaction open.
TEST(Database, ATransactionThatFailsLeavesTheTableAsItWas)
{
    TestDatabase t;
    t.db().execute("INSERT INTO CONFIGURACAO (NOME,SOLICITACAOAUTOMATICO) VALUES ('PADRAO',1)");
    EXPECT_THROW(t.db().transaction([&] {
        t.db().execute("DELETE FROM CONFIGURACAO");
        t.db().execute("INSERT INTO CONFIGURACAO (COLUNA_QUE_NAO_EXISTE) VALUES (1)");
    }),
                 DatabaseError);
    EXPECT_EQ(t.db().query("SELECT * FROM CONFIGURACAO").rowCount(), 1);
    // The connection is usable afterwards.
    t.db().transaction([&] { t.db().execute("DELETE FROM CONFIGURACAO"); });
    EXPECT_TRUE(t.db().query("SELECT * FROM CONFIGURACAO").isEmpty());
}

// Both threads use the same Database with no locking of their own. The last statement run overall
// is some thread's final query, which follows all 2 × 300 = 600 inserts, so the larger of the two
// counts must be 600.
TEST(Database, TwoThreadsShareTheConnectionOneStatementAtATime)
{
    TestDatabase t;
    constexpr int perThread = 300;
    auto work = [&](const QString &prefix, int *seen) {
        for (int i = 0; i < perThread; ++i) {
            insert(t.db(), prefix + QString::number(i));
            *seen = t.db().query("SELECT * FROM PEDIDOS").rowCount();
        }
    };
    int seenA = 0;
    int seenB = 0;
    std::thread a(work, QStringLiteral("A"), &seenA);
    std::thread b(work, QStringLiteral("B"), &seenB);
    a.join();
    b.join();
    EXPECT_EQ(t.db().query("SELECT * FROM PEDIDOS").rowCount(), 2 * perThread);
    EXPECT_EQ(std::max(seenA, seenB), 2 * perThread);
}

// Another connection writes between our statements and our next read sees it, so the connection
// holds no snapshot or write lock while idle.
TEST(Database, OtherProcessesMayUseTheFileBetweenStatements)
{
    TestDatabase t;
    insert(t.db(), QStringLiteral("1"));
    // Normal locking: a second connection (as another process would) writes while ours is open.
    SQLite::Database other(t.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE PEDIDOS SET ID_MCH = 'MACHINE'");
    EXPECT_EQ(t.db().query("SELECT ID_MCH FROM PEDIDOS").text(0, u"ID_MCH"), QStringLiteral("MACHINE"));
}

TEST(Database, CommitsGoToAWriteAheadLogSyncedAtEveryCommitAndAsPrivateAsTheFile)
{
    TestDatabase t;
    // The file is restricted to its owner before it is reopened. The -wal and -shm files made by
    // the reopen must then carry the same permissions.
    QFile::setPermissions(t.path(), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(t.db().open(t.path()));
    insert(t.db(), QStringLiteral("1"));

    EXPECT_EQ(t.db().query("PRAGMA journal_mode").text(0, u"journal_mode"), QStringLiteral("wal"));
    // FULL: a courier mark, once written, survives a power cut.
    EXPECT_EQ(t.db().query("PRAGMA synchronous").integer(0, u"synchronous"), 2);
    for (const char *suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString path = t.path() + QLatin1String(suffix);
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFile::permissions(path), QFile::permissions(t.path()));
    }
}

// hasRow() leaves its statement stepped past one row of two. The other connection's update must
// still be seen by the next query, so the half-used statement holds no read snapshot.
TEST(Database, KeptStatementsHoldNeitherASnapshotNorAFailureBetweenUses)
{
    TestDatabase t;
    insert(t.db(), QStringLiteral("1"));
    insert(t.db(), QStringLiteral("2"));
    const char *anyOrder = "SELECT * FROM PEDIDOS";
    // Stops after the first of two rows, leaving the statement mid-way.
    EXPECT_TRUE(t.db().hasRow(anyOrder));

    SQLite::Database other(t.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE PEDIDOS SET ID_MCH = 'MACHINE'");
    EXPECT_EQ(t.db().query("SELECT * FROM PEDIDOS WHERE ID_MCH = 'MACHINE'").rowCount(), 2)
        << "a later read sees the other connection's write";

    // The same statement used again while in use further up the stack.
    int outer = 0;
    int inner = 0;
    // The outer read is still stepping anyOrder when the query inside runs the same text. Both
    // must see all 2 rows without disturbing each other.
    t.db().read(anyOrder, {}, [&](brisfold::Rows &rows) {
        while (rows.next()) {
            ++outer;
            inner = t.db().query(anyOrder).rowCount();
        }
    });
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 2);

    // A statement that failed runs afresh with the next values.
    EXPECT_THROW(
        t.db().execute(insertOrderSql, {{":ORIGEM", std::monostate()}, {":IDPEDIDO", QStringLiteral("x")}}),
        DatabaseError)
        << "ORIGEM is not null";
    // With only ORIGEM bound, IDPEDIDO is null again rather than the "x" of the failed use, and
    // the insert fails.
    EXPECT_THROW(t.db().execute(insertOrderSql, {{":ORIGEM", qint64(1)}}), DatabaseError)
        << "the failed use's IDPEDIDO is not kept";
    insert(t.db(), QStringLiteral("3"));
    EXPECT_EQ(t.db().query(anyOrder).rowCount(), 3);
}

// The shell process holds the write lock for 3 s after writing 'outro'. Reads go on from the last
// commit, while our insert waits at least 2 s for the lock.
TEST(Database, AnotherProcessHoldingTheLockForSecondsIsWaitedFor)
{
    TestDatabase t;
    const auto shell = SqliteShell::holdLock(t.path(), 3s, otherProcessOrder);

    QElapsedTimer timer;
    timer.start();
    // A reader is not held up by the other process's write: it sees what was committed.
    EXPECT_TRUE(board(t.db()).empty());
    insert(t.db(), QStringLiteral("nosso"));

    EXPECT_GE(timer.elapsed(), 2000) << "the write waited for the lock";
    EXPECT_TRUE(shell->finish()) << shell->errors().toStdString();
    const auto rows = board(t.db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().IDPEDIDO, QStringLiteral("outro"));
    // 'nosso' was written after the shell committed 'outro', and it comes first on the board.
    EXPECT_EQ(rows.front().IDPEDIDO, QStringLiteral("nosso"));
}

// With a 1 s busy time-out against a 3 s lock, the insert gives up after about a second, between
// 900 and 2900 ms, with the engine's own text. After the lock is gone the IDs run antes, outro,
// depois, which shows the failed insert left no row behind.
TEST(Database, ALockHeldPastTheBusyTimeOutFailsWithTheEnginesTextAndLosesNothing)
{
    TestDatabase t;
    t.db().setBusyTimeout(1s);
    insert(t.db(), QStringLiteral("antes"));
    const auto shell = SqliteShell::holdLock(t.path(), 3s, otherProcessOrder);

    QElapsedTimer timer;
    timer.start();
    try {
        insert(t.db(), QStringLiteral("durante"));
        ADD_FAILURE() << "the insert must give up after the busy time-out";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("database is locked"));
    }
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 2900) << "the statement waits its busy time-out, not for the lock";
    const auto rows = board(t.db());
    ASSERT_EQ(rows.size(), 1u) << "the board still reads what was committed";
    EXPECT_EQ(rows.front().IDPEDIDO, QStringLiteral("antes"));

    ASSERT_TRUE(shell->finish()) << shell->errors().toStdString();
    insert(t.db(), QStringLiteral("depois"));
    EXPECT_NO_THROW(board(t.db()));
    const auto ids = t.db().query("SELECT IDPEDIDO FROM PEDIDOS ORDER BY ID");
    ASSERT_EQ(ids.rowCount(), 3);
    EXPECT_EQ(ids.text(0, u"IDPEDIDO"), QStringLiteral("antes"));
    EXPECT_EQ(ids.text(1, u"IDPEDIDO"), QStringLiteral("outro"));
    EXPECT_EQ(ids.text(2, u"IDPEDIDO"), QStringLiteral("depois"));
}

// First the writer thread holds an open transaction, and the reader sees only what was committed
// before it. Then a commit is stalled inside its log sync, and the reader still sees only the
// earlier commits. A write through the read-only connection must fail.
TEST(Database, AReadOnlyConnectionReadsWhileTheWriterHoldsATransactionOrSyncsACommit)
{
    TestDatabase t;
    insert(t.db(), QStringLiteral("antes"));
    Database reader;
    ASSERT_TRUE(reader.openReadOnly(t.path()));
    EXPECT_EQ(reader.query("PRAGMA journal_mode").text(0, u"journal_mode"), QStringLiteral("wal"))
        << "the writer switched the file to the log";

    {
        SCOPED_TRACE("a write transaction held open");
        std::promise<void> begun, commit;
        std::thread writer([&] {
            t.db().transaction([&] {
                insert(t.db(), QStringLiteral("transacao"));
                // Signalled only after the insert, so the read below starts while that row is
                // uncommitted.
                begun.set_value();
                commit.get_future().wait();
            });
        });
        begun.get_future().wait();
        EXPECT_EQ(readWhileHeld(reader, [&] { commit.set_value(); }), QStringLiteral("antes"));
        writer.join();
    }
    {
        SCOPED_TRACE("a commit being synced");
        // Declared before the writer so that the writer is opened through the gate and closed
        // before the gate goes. t.db() was opened earlier and keeps the real file layer.
        SyncGate gate;
        Database writer;
        ASSERT_TRUE(writer.open(t.path()));
        // Armed after the open, so that only the commit's sync is held.
        gate.arm();
        std::thread commit([&] { insert(writer, QStringLiteral("sincronizando")); });
        const bool held = gate.waitUntilHeld(60s);
        EXPECT_TRUE(held) << "the commit syncs its log";
        // The stalled commit's row is not yet visible; the transaction block's row now is.
        EXPECT_EQ(readWhileHeld(reader, [&] { gate.release(); }), QStringLiteral("transacao,antes"));
        commit.join();
    }
    EXPECT_EQ(boardIds(reader), QStringLiteral("sincronizando,transacao,antes"));

    try {
        insert(reader, QStringLiteral("pelo leitor"));
        ADD_FAILURE() << "a write through the read-only connection must fail";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("readonly"))) << e.what();
    }
    EXPECT_EQ(t.db().query("SELECT * FROM PEDIDOS").rowCount(), 3);
}

// A connection is kept all day: reading a table larger than its page cache leaves it holding no
// more than the cache, whether it writes or only reads.
TEST(Database, AConnectionKeepsLittleOfALargeFileInMemory)
{
    TestDatabase t;
    t.db().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
                   "INSERT INTO PEDIDOS (ORIGEM,IDPEDIDO,CLIENTE,DATAHORA)\n"
                   " SELECT 1, i, hex(randomblob(500)), '2026-12-13 10:00:00' FROM n");
    Database reader;
    ASSERT_TRUE(reader.openReadOnly(t.path()));
    // The writer keeps a quarter of a megabyte; the board's reader, whose cache every commit
    // empties, a sixteenth.
    for (const auto &[db, limit] : {std::pair{&t.db(), 384 * 1024}, std::pair{&reader, 128 * 1024}}) {
        const sqlite3_int64 before = sqlite3_memory_used();
        // Every page of the table, about 3.4 MB.
        EXPECT_EQ(db->query("SELECT sum(length(CLIENTE)) FROM PEDIDOS").integer(0, u"sum(length(CLIENTE))"),
                  3000 * 1000);
        const sqlite3_int64 grown = sqlite3_memory_used() - before;
        EXPECT_LT(grown, limit) << grown << " bytes kept by "
                                << (db == &reader ? "the reader" : "the writer");
    }
}
