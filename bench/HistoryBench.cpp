// The 90 days of orders kept beside the board: the day's report of a busy day, read and made and
// shown in its window; the search over the 90 days; the board's tick and the database file's size
// with them present; and the checks while their watch asks the marketplace about the orders it may
// still cancel: the UI thread's longest stall and the checks' processor time.
#include "bench/BenchServices.h"
#include "common/HttpClient.h"
#include "cycle/CheckRunner.h"
#include "report/DayReport.h"
#include "report/DayReportWindow.h"
#include "store/Database.h"
#include "store/ExtraTables.h"
#include "store/HistoryStore.h"
#include "tests/support/SettableClock.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace brisfold;
using namespace brisfold::bench;
using brisfold::test::SettableClock;

namespace {

// The busy day measured, today; yesterday was as busy. The brief run of the test command uses a
// small day and a history to match.
constexpr int busyDay = 500;
constexpr int briefDay = 10;
// Orders kept for each order of the busy day: 30,000 for 500, about 330 on the other 88 days.
constexpr int keptPerBusyOrder = 60;
constexpr int watchedOrders = 30;
constexpr int watchChecks = 100;
constexpr int briefWatched = 5;
constexpr int briefChecks = 6;
// A signed-in counter checks the marketplace every 30 s.
constexpr int checkIntervalSeconds = 30;

// The customers' and couriers' texts, as the import keeps them (the marketplace's reply is
// transliterated to ASCII before it is read).
constexpr std::array firstNames = {
    "Ana",     "Bruno",    "Camila",   "Diego",   "Eduarda", "Felipe",   "Gabriela", "Henrique",
    "Isabela", "Joao",     "Larissa",  "Lucas",   "Mariana", "Matheus",  "Natalia",  "Otavio",
    "Paula",   "Rafael",   "Sabrina",  "Thiago",  "Vitoria", "Amanda",   "Beatriz",  "Carlos",
    "Daniela", "Fernanda", "Gustavo",  "Jessica", "Juliana", "Leonardo", "Marcelo",  "Patricia",
    "Renata",  "Rodrigo",  "Vinicius", "Aline",   "Andre",   "Claudia",  "Fabio",    "Leticia"};
constexpr std::array surnames = {
    "Silva",      "Santos",  "Oliveira",   "Souza",     "Pereira",  "Costa",   "Rodrigues", "Almeida",
    "Nascimento", "Lima",    "Araujo",     "Fernandes", "Carvalho", "Gomes",   "Martins",   "Rocha",
    "Ribeiro",    "Barbosa", "Alves",      "Monteiro",  "Mendes",   "Barros",  "Freitas",   "Cardoso",
    "Teixeira",   "Correia", "Cavalcanti", "Dias",      "Castro",   "Campos",  "Moreira",   "Nunes",
    "Vieira",     "Moura",   "Pinto",      "Ramos",     "Batista",  "Rezende", "Machado",   "Lopes",
    "Azevedo",    "Duarte",  "Farias",     "Tavares",   "Sales",    "Peixoto", "Guimaraes", "Andrade"};
// A few families are rare: a search for one of their names finds fewer orders than a page of
// results, so it reads the whole history.
constexpr std::array rareSurnames = {"Vasconcelos", "Bittencourt", "Magalhaes", "Figueiredo",
                                     "Brandao",     "Siqueira",    "Valadares", "Albuquerque"};
constexpr std::array streets = {"Avenida Brasil",
                                "Avenida Herval",
                                "Rua Neo Alves Martins",
                                "Avenida Tiradentes",
                                "Rua Santos Dumont",
                                "Avenida XV de Novembro",
                                "Rua Joubert de Carvalho",
                                "Avenida Cerro Azul",
                                "Avenida Mandacaru",
                                "Avenida Colombo",
                                "Rua Arthur Thomas",
                                "Avenida Pedro Taques",
                                "Rua Vereador Basilio Sautchuk",
                                "Rua Marcilio Dias",
                                "Avenida Sao Paulo",
                                "Rua Pioneiro Joao Batista",
                                "Avenida Morangueira",
                                "Rua das Azaleias"};
constexpr std::array complements = {"Apto 12", "Casa 2", "Bloco B apto 304", "Sala 5", "", "", "Fundos"};
constexpr std::array references = {
    "Proximo a praca",       "Em frente a padaria", "Portao azul", "Ao lado do mercado", "",
    "Esquina com a farmacia"};
constexpr std::array cancelReasons = {"Nenhum entregador aceitou", "Cancelada pelo estabelecimento",
                                      "Endereco fora da area de entrega", "Entregador teve um problema"};
constexpr std::array motorbikes = {"Honda CG 160", "Yamaha Factor 150", "Honda Biz 125", "Honda Pop 110i"};
constexpr std::array cars = {"Fiat Uno", "VW Gol", "Chevrolet Onix"};

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// One statement of the seeding, bound by position; aborts on a failure.
class Statement final
{
public:
    Statement(sqlite3 *db, const char *sql)
        : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // An empty text is kept as NULL, as the program binds a missing value.
    Statement &bind(int index, const QString &text)
    {
        if (text.isEmpty()) {
            sqlite3_bind_null(statement_, index);
        } else {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement &bind(int index, std::optional<int> value)
    {
        if (value)
            sqlite3_bind_int64(statement_, index, *value);
        else
            sqlite3_bind_null(statement_, index);
        return *this;
    }
    void run()
    {
        if (sqlite3_step(statement_) != SQLITE_DONE)
            fail();
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    [[noreturn]] void fail()
    {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        std::abort();
    }

    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
};

void runSql(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        std::abort();
    }
}

struct Customer
{
    QString name, phone, address, latitude, longitude;
    double km = 0;
};

struct Courier
{
    QString name, phone, plate;
};

// A booking as ENTREGAS keeps it: what the booking wrote, then what the follow-up last heard.
struct Booking
{
    qint64 order = 0;
    QString IDPEDIDO, bookingId, requestedUtc, scheduledDate, scheduledTime, category, payment;
    bool automatic = false;
    QString estimate;
    QString stage, code, courierName, courierPhone, plate, model, acceptedAt;
    std::optional<int> pickupEta;
    QString atCounterAt, leftAt, deliveredAt, finalValue, cancelledAt, cancelReason, cancelledBy, checkedUtc;
};

// What the four searches look for: words of one regular customer as the user types them, and
// the number of an order of six weeks ago.
struct SearchTerms
{
    QString nameWord, phoneFragment, orderNumber, twoWordName;
};

struct SeededHistory
{
    QDate today;
    qint64 lastId = 0; // the newest order's PEDIDOS.ID
    SearchTerms terms;
};

// Fills a database made from the schema with the orders of the last 90 days (HistoryStore's
// table, ENTREGAS, PEDIDOS_CANCELADOS): `busy` orders today and yesterday, about 0.66 × `busy` on
// each other day, 60 × `busy` in all. Most orders have one booking, a few a second one after the
// platform cancelled the first; some were delivered without a courier, refused, left without an
// answer or cancelled by the marketplace. With `board`, PEDIDOS holds the newest 2 × `busy` (two
// busy days) under the same IDs, dated over the last twelve hours by the engine's clock so the
// board shows all of them. One transaction through the SQLite C API, with the columns the program
// writes; the tables and indexes are the program's own.
SeededHistory seedHistory(const QString &databasePath, const QDate &today, int busy, bool board)
{
    {
        Database db;
        db.open(databasePath);
        ensureExtraTables(db);
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(databasePath.toUtf8().constData(), &db) != SQLITE_OK)
        std::abort();
    std::mt19937 random(20261213);
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto chance = [&random](double p) { return std::uniform_real_distribution<double>()(random) < p; };
    const auto pick = [&between](const auto &items) -> const char * {
        return items[size_t(between(0, int(items.size()) - 1))];
    };
    const auto digits = [&between](int count) {
        QString out;
        for (int i = 0; i < count; ++i)
            out += QChar(u'0' + between(0, 9));
        return out;
    };

    // Half the orders come from regulars, the others from customers seen a few times in 90 days.
    const int regulars = std::max(3, busy * 3 / 5);
    std::vector<Customer> customers(size_t(regulars + busy * 10));
    for (size_t i = 0; i < customers.size(); ++i) {
        Customer &c = customers[i];
        c.name = QString::fromLatin1(pick(firstNames)) + u' ' + QString::fromLatin1(pick(surnames));
        if (i == 7)
            c.name += QStringLiteral(" Vasconcelos"); // the one the searches look for
        else if (chance(0.02))
            c.name += u' ' + QString::fromLatin1(pick(rareSurnames));
        else if (chance(0.4))
            c.name += u' ' + QString::fromLatin1(pick(surnames));
        c.phone = QStringLiteral("(44) 9") + digits(4) + u'-' + digits(4);
        const QString complement = QString::fromLatin1(pick(complements));
        c.address = QString::fromLatin1(pick(streets)) + u' ' + QString::number(between(10, 4999)) +
                    QStringLiteral(", ") + complement + u' ' + QString::fromLatin1(pick(references)) +
                    QStringLiteral(" - Maringa PR");
        c.km = between(5, 60) / 10.0;
        const double bearing = between(0, 359) * 3.14159265 / 180;
        c.latitude = QString::number(-23.4253 + c.km * std::cos(bearing) / 111.32, 'f', 7);
        c.longitude = QString::number(-51.9386 + c.km * std::sin(bearing) / 102.1, 'f', 7);
    }
    std::vector<Courier> couriers(40);
    for (Courier &c : couriers) {
        c.name = QString::fromLatin1(pick(firstNames)) + u' ' + QString::fromLatin1(pick(surnames));
        c.phone = QStringLiteral("(44) 9") + digits(4) + u'-' + digits(4);
        c.plate = QString(QChar(u'A' + between(0, 25))) + QChar(u'A' + between(0, 25)) +
                  QChar(u'A' + between(0, 25)) + digits(1) + QChar(u'A' + between(0, 9)) + digits(2);
    }

    runSql(db, "BEGIN");
    Statement history(db, "INSERT INTO HISTORICO_PEDIDOS (PEDIDO, IDPEDIDO, CLIENTE, TELEFONE, ENDERECO, "
                          "LATITUDE, LONGITUDE, DATAHORA, BUSCA, SEM_ENTREGADOR, RECUSAS, SEM_RESPOSTA) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    Statement booked(db,
                     "INSERT INTO ENTREGAS (PEDIDO, IDPEDIDO, ID_MCH, SOLICITADA_EM, AGENDADA_DATA, "
                     "AGENDADA_HORA, CATEGORIA, PAGAMENTO, RETORNO, AUTOMATICA, ESTIMATIVA, ETAPA) VALUES "
                     "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'Não', ?9, ?10, 'procurando')");
    Statement followed(db, "UPDATE ENTREGAS SET ETAPA = ?1, CODIGO = ?2, ENTREGADOR = ?3, TELEFONE = ?4, "
                           "PLACA = ?5, MODELO = ?6, ACEITA_EM = ?7, PREVISAO_COLETA = ?8, NO_LOCAL_EM = ?9, "
                           "SAIU_EM = ?10, ENTREGUE_EM = ?11, VALOR_FINAL = ?12, CANCELADA_EM = ?13, "
                           "MOTIVO_CANCELAMENTO = ?14, CANCELADA_POR = ?15, NAO_ENCONTRADA = 0, "
                           "VERIFICADA_EM = ?16 WHERE ID = ?17");
    Statement cancelled(
        db, "INSERT INTO PEDIDOS_CANCELADOS (PEDIDO, IDPEDIDO, CANCELADO_EM) VALUES (?1, ?2, ?3)");
    Statement onBoard(db, "INSERT INTO PEDIDOS (ID, ORIGEM, DATAHORA, IDPEDIDO, VALUE, CLIENTE, TELEFONE, "
                          "ENDERECO, LATITUDE, LONGITUDE, ID_MCH, TAXAENTREGA, LATITUDEMCH, LONGITUDEMCH) "
                          "VALUES (?1, 1, strftime('%Y-%m-%d %H:%M:%S', 'now', ?2), ?3, '', ?4, ?5, ?6, ?7, "
                          "?8, ?9, ?10, ?11, ?12)");

    const int keptDays = HistoryStore::keptDays;
    const int total = keptPerBusyOrder * busy;
    const int quietDays = keptDays - 2;
    const int quietOrders = total - 2 * busy;
    qint64 id = 0;
    qint64 marketplaceNumber = 41'000'000;
    qint64 bookingNumber = 735'201;
    const int boardOrders = board ? 2 * busy : 0;
    const qint64 firstOnBoard = total - boardOrders + 1;
    SeededHistory seeded;
    seeded.today = today;

    const auto local = [](const QDateTime &at) { return at.toString(timeFormat); };
    const auto utc = [](const QDateTime &at) { return at.toUTC().toString(timeFormat); };

    for (int ago = keptDays - 1; ago >= 0; --ago) {
        const QDate day = today.addDays(-ago);
        const int quietIndex = keptDays - 1 - ago;
        const int count =
            ago <= 1 ? busy : quietOrders / quietDays + (quietIndex < quietOrders % quietDays ? 1 : 0);
        // Lunch and dinner.
        std::vector<int> seconds(static_cast<size_t>(count));
        for (int &s : seconds)
            s = chance(0.35) ? between(11 * 3600, 14 * 3600 + 1800) : between(18 * 3600, 23 * 3600 + 1800);
        std::sort(seconds.begin(), seconds.end());

        std::vector<Booking> bookings;
        for (const int second : seconds) {
            ++id;
            marketplaceNumber += between(1, 37);
            const QString number = QString::number(marketplaceNumber);
            const Customer &customer = customers[size_t(
                chance(0.5) ? between(0, regulars - 1) : between(regulars, int(customers.size()) - 1))];
            const QDateTime arrival(day, QTime(0, 0).addSecs(second));
            if (id == total / 2)
                seeded.terms.orderNumber = number;

            const double outcome = std::uniform_real_distribution<double>()(random);
            const bool cancelledByMarketplace = outcome < 0.03;
            const bool withoutCourier = !cancelledByMarketplace && outcome < 0.08;
            int refusals = !cancelledByMarketplace && !withoutCourier && outcome < 0.10 ? between(1, 2) : 0;
            const bool unknown = outcome >= 0.10 && outcome < 0.105;
            const bool bookedOrder = outcome >= 0.105 || (cancelledByMarketplace && chance(1.0 / 3));
            if (bookedOrder && chance(0.01))
                refusals = 1;

            history.bind(1, id)
                .bind(2, number)
                .bind(3, customer.name)
                .bind(4, customer.phone)
                .bind(5, customer.address)
                .bind(6, customer.latitude)
                .bind(7, customer.longitude)
                .bind(8, local(arrival))
                .bind(9, HistoryStore::searchText(number, customer.name, customer.phone))
                .bind(10, qint64(withoutCourier ? 1 : 0))
                .bind(11, qint64(refusals))
                .bind(12, qint64(unknown ? 1 : 0))
                .run();
            if (cancelledByMarketplace)
                cancelled.bind(1, id).bind(2, number).bind(3, utc(arrival.addSecs(between(300, 1200)))).run();

            bool manualOnBoard = false;
            QString estimateOnBoard;
            const int bookingCount = !bookedOrder ? 0 : chance(0.03) ? 2 : 1;
            QDateTime after = arrival;
            for (int b = 0; b < bookingCount; ++b) {
                Booking k;
                k.order = id;
                k.IDPEDIDO = number;
                k.bookingId = QString::number(bookingNumber++);
                // The automatic dispatch books at the next check; a second courier is asked by hand.
                k.automatic = b == 0 && chance(0.7);
                const QDateTime requested = after.addSecs(k.automatic ? between(20, 90) : between(120, 900));
                k.requestedUtc = utc(requested);
                const QDateTime scheduled = requested.addSecs(30 * 60);
                k.scheduledDate = scheduled.toString(QStringLiteral("dd/MM/yyyy"));
                k.scheduledTime = scheduled.toString(QStringLiteral("HH:mm"));
                const int kind = k.automatic ? 0 : between(0, 19);
                k.category = kind < 15   ? QStringLiteral("Moto")
                             : kind < 19 ? QStringLiteral("Carro")
                                         : QStringLiteral("Bike");
                k.payment = k.automatic ? QStringLiteral("F") : QString(QChar(u"FDBCX"[between(0, 4)]));
                const double fee = kind < 15   ? 7.0 + 1.8 * customer.km
                                   : kind < 19 ? 12.0 + 2.6 * customer.km
                                               : 5.0 + 1.5 * customer.km;
                // The dispatch dialog keeps the estimate it showed; the automatic dispatch none.
                if (!k.automatic) {
                    k.estimate = QString::number(fee, 'f', 2).replace(u'.', u',');
                    manualOnBoard = true;
                    estimateOnBoard = k.estimate;
                }

                const bool platformCancelled =
                    (b == 0 && bookingCount == 2) || cancelledByMarketplace || chance(0.01);
                const Courier &courier = couriers[size_t(between(0, int(couriers.size()) - 1))];
                const auto namedCourier = [&](const QDateTime &accepted) {
                    k.courierName = courier.name;
                    k.courierPhone = courier.phone;
                    k.plate = courier.plate;
                    k.model = QString::fromLatin1(k.category == u"Carro"  ? pick(cars)
                                                  : k.category == u"Bike" ? "Caloi Elite"
                                                                          : pick(motorbikes));
                    k.acceptedAt = local(accepted);
                    k.pickupEta = between(300, 900);
                };
                QDateTime last = requested;
                if (platformCancelled) {
                    if (chance(0.3)) {
                        last = requested.addSecs(between(60, 600));
                        namedCourier(last);
                    }
                    last = last.addSecs(between(300, 1500));
                    k.stage = QStringLiteral("cancelada");
                    k.code = QStringLiteral("REQUEST_CANCELLED");
                    k.cancelledAt = local(last);
                    k.cancelReason = QString::fromLatin1(pick(cancelReasons));
                    k.cancelledBy =
                        chance(0.5) ? QStringLiteral("Trevant") : QStringLiteral("Estabelecimento");
                } else {
                    // Today some are still on their way; the days before, all were delivered.
                    int reached = 4;
                    if (ago == 0) {
                        const int p = between(0, 99);
                        reached = p < 3 ? 0 : p < 6 ? 1 : p < 10 ? 2 : p < 15 ? 3 : 4;
                    }
                    static constexpr std::array stages = {"procurando", "aceita", "no local", "saiu",
                                                          "entregue"};
                    static constexpr std::array codes = {"SEARCHING_DRIVER", "DRIVER_ACCEPTED",
                                                         "DRIVER_AT_PICKUP", "TRIP_STARTED",
                                                         "REQUEST_FINISHED"};
                    k.stage = QString::fromLatin1(stages[size_t(reached)]);
                    k.code = QString::fromLatin1(codes[size_t(reached)]);
                    if (reached >= 1) {
                        last = requested.addSecs(chance(0.05) ? between(600, 1800) : between(60, 600));
                        namedCourier(last);
                    }
                    if (reached >= 2) {
                        last = last.addSecs(between(240, 900));
                        k.atCounterAt = local(last);
                    }
                    if (reached >= 3) {
                        last = last.addSecs(between(60, 300));
                        k.leftAt = local(last);
                    }
                    if (reached >= 4) {
                        last = last.addSecs(between(420, 1500));
                        k.deliveredAt = local(last);
                        k.finalValue =
                            QString::number(std::round((fee + between(0, 150) / 100.0) * 100) / 100, 'f',
                                            QLocale::FloatingPointShortest);
                    }
                }
                k.checkedUtc = utc(last.addSecs(between(1, 30)));
                after = last;
                bookings.push_back(std::move(k));
            }

            if (id >= firstOnBoard) {
                // Oldest first, the newest now.
                const QString age = QStringLiteral("-%1 seconds").arg((total - id) * 43200 / boardOrders);
                onBoard.bind(1, id)
                    .bind(2, age)
                    .bind(3, number)
                    .bind(4, customer.name)
                    .bind(5, customer.phone)
                    .bind(6, customer.address)
                    .bind(7, customer.latitude)
                    .bind(8, customer.longitude)
                    .bind(9, bookingCount > 0 ? QStringLiteral("MACHINE")
                             : withoutCourier ? QStringLiteral("JA ENTREGUE")
                                              : QString())
                    .bind(10, manualOnBoard ? estimateOnBoard : QString())
                    .bind(11, manualOnBoard ? customer.latitude : QString())
                    .bind(12, manualOnBoard ? customer.longitude : QString())
                    .run();
            }
        }

        // A day's bookings are written as the booking writes them, then completed as the
        // follow-up hears of them, so their rows grow in place as the program's do.
        std::vector<qint64> rowIds;
        rowIds.reserve(bookings.size());
        for (const Booking &k : bookings) {
            booked.bind(1, k.order)
                .bind(2, k.IDPEDIDO)
                .bind(3, k.bookingId)
                .bind(4, k.requestedUtc)
                .bind(5, k.scheduledDate)
                .bind(6, k.scheduledTime)
                .bind(7, k.category)
                .bind(8, k.payment)
                .bind(9, qint64(k.automatic ? 1 : 0))
                .bind(10, k.estimate)
                .run();
            rowIds.push_back(sqlite3_last_insert_rowid(db));
        }
        for (size_t i = 0; i < bookings.size(); ++i) {
            const Booking &k = bookings[i];
            followed.bind(1, k.stage)
                .bind(2, k.code)
                .bind(3, k.courierName)
                .bind(4, k.courierPhone)
                .bind(5, k.plate)
                .bind(6, k.model)
                .bind(7, k.acceptedAt)
                .bind(8, k.pickupEta)
                .bind(9, k.atCounterAt)
                .bind(10, k.leftAt)
                .bind(11, k.deliveredAt)
                .bind(12, k.finalValue)
                .bind(13, k.cancelledAt)
                .bind(14, k.cancelReason)
                .bind(15, k.cancelledBy)
                .bind(16, k.checkedUtc)
                .bind(17, rowIds[i])
                .run();
        }
    }
    // Orders imported from now on take the numbers after these, as after a purge.
    Statement sequence(db, "UPDATE sqlite_sequence SET seq = MAX(seq, ?1) WHERE name = 'PEDIDOS'");
    sequence.bind(1, id).run();
    if (sqlite3_changes(db) == 0) {
        Statement first(db, "INSERT INTO sqlite_sequence (name, seq) VALUES ('PEDIDOS', ?1)");
        first.bind(1, id).run();
    }
    runSql(db, "COMMIT");
    sqlite3_close(db);

    const Customer &searched = customers[7];
    const QStringList words = searched.name.split(u' ');
    seeded.terms.nameWord = words.back();
    seeded.terms.twoWordName = words.front() + u' ' + words.back();
    seeded.terms.phoneFragment = searched.phone.right(9); // "1234-5678"
    seeded.lastId = id;
    return seeded;
}

// The processor time this thread has used, in milliseconds.
double threadProcessorMs()
{
#ifdef RUSAGE_THREAD
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return 0;
#endif
}

// Checks through CheckRunner, one after the other, with the clock moved on 30 s before each, against
// the fakes in a child process, while the UI thread runs a 1 ms probe timer. The database holds the
// 90 days (`range(2)` busy) and the `range(0)` orders the marketplace has; a first check, not
// measured, imports and books them. Each later check finds nothing new and nobody to book, and its
// watch asks the marketplace about a quarter of the orders (each every two minutes). Reports the
// longest gap between probe ticks (and without the UI thread's waits for a processor), the
// watch's requests, and the processor time of one check (getrusage, the probe and the support log
// included, as the follow-up's figure) as a share of the 30 s between two checks; beside it the
// same without the UI thread's own time.
void BM_WatchChecks(benchmark::State &state)
{
    const int watched = int(state.range(0));
    const int checks = int(state.range(1));
    double longestMs = 0, longestOwnMs = 0, idlePercent = 0, workerPercent = 0, checkMs = 0;
    int watchRequests = 0;
    for (auto _ : state) {
        const std::unique_ptr<Fakes> fakes = Fakes::inChildProcess();
        for (int i = 0; i < watched; ++i)
            fakes->addOrder();
        // After the fakes' child process: the log starts a writer thread.
        LogOn log;
        SignedInFolder signedIn;
        seedHistory(signedIn.folder.databasePath(), QDate::currentDate(), int(state.range(2)), false);
        SettableClock clock(QDateTime::currentDateTime());
        CheckRunner runner(signedIn.db, fakes->marketplaceSettings(), fakes->courierSettings(), clock);
        runner.setSignedIn(true);
        const CheckInput input = fakes->input();

        QEventLoop loop;
        QObject::connect(&runner, &CheckRunner::finished, &loop, &QEventLoop::quit);
        runner.start(input);
        loop.exec();
        const qint64 booked = signedIn.db
                                  .query("SELECT COUNT(*) AS N FROM PEDIDOS WHERE ID_MCH = 'MACHINE' AND "
                                         "ID IN (SELECT PEDIDO FROM ENTREGAS)")
                                  .integer(0, u"N");
        if (booked != watched) {
            state.SkipWithError(("imported and booked " + std::to_string(booked)).c_str());
            break;
        }
        const int askedBefore = fakes->detailRequests();

        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QElapsedTimer sinceTick, took;
        qint64 waitedAtTick = 0, longestNs = 0, longestOwnNs = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.nsecsElapsed();
            const qint64 waited = runQueueWaitNs();
            longestNs = std::max(longestNs, gap);
            longestOwnNs = std::max(longestOwnNs, gap - (waited - waitedAtTick));
            sinceTick.restart();
            waitedAtTick = waited;
        });
        int ended = 0;
        QObject::disconnect(&runner, &CheckRunner::finished, &loop, &QEventLoop::quit);
        QObject::connect(&runner, &CheckRunner::finished, &loop, [&] {
            if (++ended == checks) {
                loop.quit();
                return;
            }
            clock.advance(checkIntervalSeconds);
            QTimer::singleShot(0, &runner, [&] { runner.start(input); });
        });
        const double processorAtStart = processorMs();
        const double uiAtStart = threadProcessorMs();
        took.start();
        sinceTick.start();
        waitedAtTick = runQueueWaitNs();
        probe.start();
        clock.advance(checkIntervalSeconds);
        runner.start(input);
        loop.exec();
        probe.stop();
        const double processor = processorMs() - processorAtStart;
        const double ui = threadProcessorMs() - uiAtStart;
        checkMs = double(took.nsecsElapsed()) / 1e6 / checks;
        idlePercent = processor / checks / (checkIntervalSeconds * 1000.0) * 100.0;
        workerPercent = (processor - ui) / checks / (checkIntervalSeconds * 1000.0) * 100.0;
        longestMs = double(longestNs) / 1e6;
        longestOwnMs = double(longestOwnNs) / 1e6;
        watchRequests = fakes->detailRequests() - askedBefore;
        // Every order once in four checks, from two minutes after the import, which counts as the
        // first ask.
        if (watchRequests * 4 < (checks - 4) * watched * 9 / 10)
            state.SkipWithError(("the watch asked " + std::to_string(watchRequests) + " times").c_str());
        if (log.failed())
            state.SkipWithError("the support log stopped writing");
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["longest_own_stall_ms"] = longestOwnMs;
    state.counters["idle_percent"] = idlePercent;
    state.counters["checks_only_percent"] = workerPercent;
    state.counters["check_ms"] = checkMs;
    state.counters["watch_requests"] = watchRequests;
}
// First: the fakes' child process is forked before any benchmark has started a thread.
BENCHMARK(BM_WatchChecks)
    ->Args({watchedOrders, watchChecks, busyDay})
    ->Args({briefWatched, briefChecks, briefDay})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One folder per size of the busy day, seeded once for the whole run.
struct HistoryFolder
{
    BenchFolder folder;
    SeededHistory seeded;
};

const HistoryFolder &historyFolder(int busy)
{
    static std::map<int, std::unique_ptr<HistoryFolder>> folders;
    auto &folder = folders[busy];
    if (!folder) {
        folder = std::make_unique<HistoryFolder>();
        folder->seeded = seedHistory(folder->folder.databasePath(), QDate::currentDate(), busy, true);
        // A copy to look into with sqlite3 afterwards.
        const QString keep = qEnvironmentVariable("BRISFOLD_BENCH_KEEP_HISTORY");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(folder->folder.databasePath(), keep);
        }
    }
    return *folder;
}

// HistoryStore::day and DayReports::make for the busy day, through the program's one writing
// connection (the window reads through it). Beside it, the first read on a fresh connection.
void BM_DayReport(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0)));
    const QDate today = history.seeded.today;
    QElapsedTimer first;
    first.start();
    Database db;
    db.open(history.folder.databasePath());
    DayReport report = DayReports::make(today, HistoryStore(db).day(today));
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        report = DayReports::make(today, HistoryStore(db).day(today));
        benchmark::DoNotOptimize(report);
    }
    if (report.imported != state.range(0))
        state.SkipWithError(("the report has " + std::to_string(report.imported) + " orders").c_str());
    state.counters["first_ms"] = firstMs;
    state.counters["bookings"] = double(report.fees.bookings);
}
BENCHMARK(BM_DayReport)->Arg(busyDay)->Arg(briefDay)->Unit(benchmark::kMillisecond);

// "Relatório do dia" on the offscreen platform: from showToday() until reportShown, the table of
// the day's orders filled. The window is made and shown once, with the first opening; every
// iteration opens today's report again in it, as the menu does, the window painted in between as
// on screen. Reports the first opening and the slowest of all.
void BM_DayReportWindow(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0)));
    Database db;
    db.open(history.folder.databasePath());
    SilentMessages messages;
    const SettableClock clock(QDateTime(history.seeded.today, QTime::currentTime()));
    bool shown = false;
    QEventLoop loop;
    const auto waitShown = [&] {
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        giveUp.start(120000);
        if (!shown)
            loop.exec();
        return std::exchange(shown, false);
    };

    QElapsedTimer first;
    first.start();
    DayReportWindow window(db, messages, clock);
    QObject::connect(&window, &DayReportWindow::reportShown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    window.showToday();
    if (!waitShown()) {
        state.SkipWithError("the first report was not shown");
        return;
    }
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    double worstMs = firstMs;
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        window.showToday();
        if (!waitShown()) {
            state.SkipWithError("the report was not shown");
            break;
        }
        const double ms = double(took.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        QApplication::processEvents();
    }
    const auto *table = window.findChild<QTableWidget *>(QStringLiteral("PedidosDoDia"));
    const int rows = table ? table->rowCount() : int(window.report().lines.size());
    if (rows != state.range(0) || window.report().imported != state.range(0))
        state.SkipWithError(("the table has " + std::to_string(rows) + " rows").c_str());
    state.counters["first_open_ms"] = firstMs;
    state.counters["worst_open_ms"] = worstMs;
    window.close();
}
// A few openings: each is slow or not in the same way.
BENCHMARK(BM_DayReportWindow)
    ->Arg(busyDay)
    ->Arg(briefDay)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// HistoryStore::search over the 90 days, as the search box asks it: 0 a word of a customer's name,
// 1 a piece of a phone number as typed, 2 an order's number, 3 a first name and a surname.
void BM_Search(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0)));
    const SearchTerms &terms = history.seeded.terms;
    const std::array<QString, 4> texts = {terms.nameWord, terms.phoneFragment, terms.orderNumber,
                                          terms.twoWordName};
    const QString text = texts[size_t(state.range(1))];
    state.SetLabel(text.toStdString());
    Database db;
    db.open(history.folder.databasePath());
    size_t found = 0, bookings = 0;
    for (auto _ : state) {
        const std::vector<HistoryOrder> orders = HistoryStore(db).search(text);
        found = orders.size();
        bookings = 0;
        for (const HistoryOrder &order : orders)
            bookings += order.bookings.size();
    }
    if (found == 0)
        state.SkipWithError("nothing found");
    state.counters["found"] = double(found);
    state.counters["bookings"] = double(bookings);
}
BENCHMARK(BM_Search)->ArgsProduct({{busyDay, briefDay}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The same searches typed into the window's search box, from Enter until searchAnswered, the
// results listed; the window on its search tab and painted between two searches, as on screen.
// Reports the slowest.
void BM_SearchWindow(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0)));
    const SearchTerms &terms = history.seeded.terms;
    const std::array<QString, 4> texts = {terms.nameWord, terms.phoneFragment, terms.orderNumber,
                                          terms.twoWordName};
    Database db;
    db.open(history.folder.databasePath());
    SilentMessages messages;
    const SettableClock clock(QDateTime(history.seeded.today, QTime::currentTime()));
    DayReportWindow window(db, messages, clock);
    auto *box = window.findChild<QLineEdit *>(QStringLiteral("Busca"));
    if (!box) {
        state.SkipWithError("no search box");
        return;
    }
    bool answered = false;
    QEventLoop loop;
    QObject::connect(&window, &DayReportWindow::searchAnswered, &loop, [&] {
        answered = true;
        loop.quit();
    });
    // On the search's tab, as the user is when he types.
    if (auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("Abas")))
        tabs->setCurrentIndex(1);
    window.show();
    QApplication::processEvents();
    double worstMs = 0;
    size_t next = 0, found = 0;
    for (auto _ : state) {
        // Each twice in a row: Enter pressed again, or a search refined to as many orders.
        box->setText(texts[(next++ / 2) % texts.size()]);
        QElapsedTimer took;
        took.start();
        emit box->returnPressed();
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        giveUp.start(120000);
        if (!answered)
            loop.exec();
        if (!std::exchange(answered, false)) {
            state.SkipWithError("the search was not answered");
            break;
        }
        const double ms = double(took.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        found = std::max(found, window.found().size());
        QApplication::processEvents();
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["most_found"] = double(found);
    window.close();
}
BENCHMARK(BM_SearchWindow)
    ->Arg(busyDay)
    ->Arg(briefDay)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The board's tick with the history in the same file: BoardBench's BM_BareSelect and BM_TickData
// over the 2 × busy orders in PEDIDOS, the current order in the middle.
void BM_BareSelectWithHistory(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0) / 2));
    bareBoardSelect(state, history.folder.databasePath(), history.seeded.lastId - state.range(0) / 2,
                    int(state.range(0)));
}
BENCHMARK(BM_BareSelectWithHistory)->Arg(2 * busyDay)->Arg(2 * briefDay)->Unit(benchmark::kMicrosecond);

void BM_TickDataWithHistory(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0) / 2));
    boardTickData(state, history.folder.databasePath(), history.seeded.lastId - state.range(0) / 2,
                  int(state.range(0)));
}
BENCHMARK(BM_TickDataWithHistory)->Arg(2 * busyDay)->Arg(2 * briefDay)->Unit(benchmark::kMicrosecond);

qint64 pagesOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    qint64 bytes = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        bytes = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return bytes;
}

// The database file with the 90 days and two days of orders in PEDIDOS, after a checkpoint of the
// write-ahead log; and where its pages go, where the engine can tell (dbstat).
void BM_FileSize(benchmark::State &state)
{
    const HistoryFolder &history = historyFolder(int(state.range(0)));
    const QString path = history.folder.databasePath();
    double fileMb = 0, walMb = 0;
    std::map<std::string, double> parts;
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        runSql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        fileMb = double(QFileInfo(path).size()) / 1e6;
        walMb = double(QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6;
        for (const auto &[name, sql] : std::map<std::string, const char *>{
                 {"history_mb", "SELECT SUM(pgsize) FROM dbstat WHERE name = 'HISTORICO_PEDIDOS'"},
                 {"history_index_mb",
                  "SELECT SUM(pgsize) FROM dbstat WHERE name = 'HISTORICO_PEDIDOS_DATAHORA'"},
                 {"bookings_mb", "SELECT SUM(pgsize) FROM dbstat WHERE name = 'ENTREGAS'"},
                 {"bookings_indexes_mb", "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'ENTREGAS_%'"},
                 {"orders_mb", "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'PEDIDOS%' AND name NOT LIKE "
                               "'PEDIDOS_CANCELADOS%'"},
                 {"free_mb",
                  "SELECT freelist_count * page_size FROM pragma_freelist_count, pragma_page_size"}}) {
            const qint64 bytes = pagesOf(db, sql);
            if (bytes >= 0)
                parts[name] = double(bytes) / 1e6;
        }
        sqlite3_close(db);
    }
    state.counters["file_mb"] = fileMb;
    state.counters["wal_mb"] = walMb;
    for (const auto &[name, mb] : parts)
        state.counters[name] = mb;
    state.counters["kept_orders"] = double(keptPerBusyOrder * state.range(0));
}
BENCHMARK(BM_FileSize)->Arg(busyDay)->Arg(briefDay)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    applyTabletDark(application);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    HttpClient::setExtraCaFile(QStringLiteral(BRISFOLD_SANDBOX_CA_FILE));
    return runBenchmarks(argc, argv);
}
