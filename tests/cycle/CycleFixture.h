/*
 * Shared fixture for the cycle tests. Each test gets two HTTPS fakes, one answering as the
 * marketplace and one as the courier platform, plus a schema-built database with one company row,
 * a settable clock and an event recorder. SetUp registers the fakes' certificate authority with
 * HttpClient and installs default replies: a token grant, an empty order search and an accepted
 * booking. Tests override these per path before calling check(). Because check() builds a new
 * MarketplaceCheck over the same database, settings and clock, runs share state only through the
 * database and the fakes. The helpers insert orders and read back marks, counts and the courier
 * documents that were posted.
 */
#pragma once

#include "common/HttpClient.h"
#include "cycle/MarketplaceCheck.h"
#include "support/HttpsFake.h"
#include "support/Orders.h"
#include "support/ServiceFaults.h"
#include "support/SettableClock.h"
#include "support/SyncCountingVfs.h"
#include "support/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace brisfold::test {

// Remembers what a check reported, in order.
class RecordingEvents final : public CheckEvents
{
public:
    // The text is recorded before the hook runs, so a hook that looks at status already sees the
    // line that triggered it.
    void statusText(const QString &text) override
    {
        status << text;
        if (onStatus)
            onStatus(text);
    }
    void showNotice(const QString &text) override { notices << text; }
    // Hiding is logged as a marker entry in the same list, so tests can tell a hidden notice apart
    // from a notice that was never touched.
    void hideNotice() override { notices << QStringLiteral("<hidden>"); }
    void credentialsRefused() override { ++refused; }
    void paymentTypeMissing(const QString &message) override { payment << message; }
    // Tests set loggedIn to false to see dispatch book nothing.
    bool signedIn() const override { return loggedIn; }
    void orderCancelled(const WatchedOrder &order) override { cancelled << order.IDPEDIDO; }

    QStringList status;
    QStringList notices;
    QStringList payment;
    int refused = 0;
    bool loggedIn = true;
    QStringList cancelled;
    // This runs synchronously inside statusText, on the check's own call stack, so whatever it
    // does to the database lands between two steps of the check. Tests use it to take a lock or
    // mark an order mid-run.
    std::function<void(const QString &)> onStatus;
};

// A marketplace fake and a courier fake, a database from the schema with a company row, and a
// clock at 14:20:45 on 15 March 2024.
class CycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any check builds a client, so that requests to the fakes' self-issued
        // certificates succeed.
        HttpClient::setExtraCaFile(HttpsFake::caFile());
        // This is the single company row. Follow-up tests expect its EMAIL and SENHA in the
        // courier's basic authorization, and they expect deleting the row to stop all follow-up
        // requests.
        db().execute(
            "INSERT INTO EMPRESA (IDMACHINE, ENDERECO, BAIRRO, CIDADE, UF, LAT, LNG, EMAIL, SENHA) VALUES "
            "('77', 'Av. Brasil 100', 'Centro', 'Maringa', 'PR', '-23.42', '-51.93', 'loja@x.com', 'pw')");
        // The default courier answer books with id 9. Tests see that 9 kept in ENTREGAS.ID_MCH,
        // while the order itself is marked MACHINE.
        courier.setReply("POST", "/api/integracao/abrirEntrega",
                         FakeReply::json(R"({"response":{"id_mch":"9"}})"));
        marketplace.setReply("POST", "/alfredo/auth/token",
                             FakeReply::json(R"({"data":{"access_token":"tok","expires_in":3600}})"));
        // The search is empty by default, so a check that signs in imports nothing unless a test
        // replaces this reply.
        marketplace.setReply("GET", "/alfredo/orders/search", FakeReply::json(R"({"data":[]})"));
    }

    Database &db() { return database.db(); }

    MarketplaceSettings marketplaceSettings() const
    {
        MarketplaceSettings s;
        s.baseUrl = marketplace.baseUrl();
        s.clientId = QStringLiteral("tarsio-sistemas");
        s.clientSecret = QStringLiteral("0123456789abcdefABCDEF0123456789");
        s.contact = QStringLiteral("integracao@exemplo.com.br");
        // The short read time-out keeps runs against a fake that never answers brief, while the
        // overall limit bounds each whole request.
        s.timeouts.read = std::chrono::seconds(2);
        s.timeouts.overall = std::chrono::seconds(20);
        return s;
    }
    CourierSettings courierSettings() const
    {
        CourierSettings s;
        s.baseUrl = courier.baseUrl();
        s.timeouts.read = std::chrono::seconds(2);
        s.timeouts.overall = std::chrono::seconds(20);
        return s;
    }
    MarketplaceCheck check()
    {
        // A new check is built per call, so each run starts from what the database and the fakes
        // hold.
        return MarketplaceCheck(db(), marketplaceSettings(), courierSettings(), clock);
    }

    static CheckInput dispatchOn()
    {
        CheckInput input;
        input.courierKey = QStringLiteral("key");
        // The posted bookings are expected an hour after the clock, so 14:20 gives a booking time
        // of 15:20.
        input.dispatch = {true, QStringLiteral("60"), QStringLiteral("Pix"), QStringLiteral("Moto"),
                          QStringLiteral("Não")};
        return input;
    }

    // An order whose DATAHORA lies `hoursAgo` behind the database's own clock.
    qint64 addOrder(const QString &idPedido, int hoursAgo = 1, const char *mark = nullptr)
    {
        // hoursAgo 12 becomes the modifier "-12 hours". A null mark leaves ID_MCH NULL, while ""
        // stores empty text, so tests can cover both unmarked forms.
        return insertOrder(db(), {.IDPEDIDO = idPedido,
                                  .CLIENTE = QStringLiteral("Ana"),
                                  .TELEFONE = QStringLiteral("44"),
                                  .ENDERECO = QStringLiteral("Rua A 1"),
                                  .LATITUDE = QStringLiteral("-23.4"),
                                  .LONGITUDE = QStringLiteral("-51.9"),
                                  .ID_MCH = mark ? std::optional(QString::fromUtf8(mark)) : std::nullopt,
                                  .age = QStringLiteral("-%1 hours").arg(hoursAgo)});
    }
    // How many rows hold this marketplace order.
    qint64 storedCount(QStringView idPedido)
    {
        // ORIGEM = 1 limits the count to marketplace imports and leaves out rows that another
        // writer inserts with ORIGEM 2.
        return db()
            .query("SELECT COUNT(*) AS N FROM PEDIDOS WHERE ORIGEM = 1 AND IDPEDIDO = :ID",
                   {{":ID", idPedido.toString()}})
            .integer(0, u"N");
    }
    QString markOf(qint64 id)
    {
        // Reads the mark by row ID. Tests that must tell NULL apart from empty text use isNull
        // instead.
        return db().query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", id}}).text(0, u"ID_MCH");
    }

    // The order numbers of the posted delivery documents, in order.
    QStringList postedOrders() const
    {
        QStringList ids;
        // Takes the id_externo of the first stop in each posted body, in the order in which the
        // courier fake received the requests.
        for (const QJsonObject &d : posted())
            ids << d.value(QStringLiteral("paradas"))
                       .toArray()
                       .first()
                       .toObject()
                       .value(QStringLiteral("id_externo"))
                       .toString();
        return ids;
    }
    // The posted delivery documents, in order.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> documents;
        // Each recorded courier request body is parsed as JSON. A body that is not a JSON object
        // yields an empty object.
        for (const RecordedRequest &r : courier.requests())
            documents << QJsonDocument::fromJson(r.body).object();
        return documents;
    }

    // First, so that the database below is opened through it.
    SyncCountingVfs syncs;
    HttpsFake marketplace;
    HttpsFake courier;
    TestDatabase database;
    // Checks read time from here, so the hours in posted bookings and in the overdue checks stay
    // the same whenever the tests run.
    SettableClock clock{QDateTime(QDate(2024, 3, 15), QTime(14, 20, 45))};
    // Tests assign a fresh recorder before each further run, so last() and the counts reflect only
    // that run.
    RecordingEvents events;
};

} // namespace brisfold::test
