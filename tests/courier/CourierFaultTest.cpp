/*
 * Runs three platform operations through every fault that serviceFaults builds from each one's
 * healthy reply, then through refused and silent servers, then through a 20 MB reply. The
 * operations are the company profile lookup, the delivery estimate and opening a delivery. For
 * each fault the test checks the returned text, a time bound, that the rows the operation may
 * write are unchanged, and that the same client then succeeds against a healthy reply. Each fault
 * gets its own HttpsFake, and release() frees any reply still pending before the retry. The
 * fixture seeds one company row and one order, so the final checks can see what the healthy calls
 * wrote.
 */
#include "CourierFixture.h"
#include "support/Orders.h"
#include "support/PeakMemory.h"
#include "support/ServiceFaults.h"
#include "support/SilentListener.h"

#include <QElapsedTimer>
#include <functional>
#include <iostream>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Fixture settings with the fault time-outs swapped in, so the elapsed-time bounds below follow
// FaultTimeouts.
CourierSettings faultSettings(const QString &baseUrl)
{
    CourierSettings s = settingsFor(baseUrl);
    s.timeouts = FaultTimeouts::requests();
    return s;
}

// One platform operation, the reply it gets when all is well, and the rows it may write.
struct Operation
{
    const char *what;
    QByteArray method;
    QByteArray path;
    FakeReply healthy;
    // Calls the operation with the given client and database and returns its result text; "TRUE"
    // means success.
    std::function<QString(const CourierClient &, Database &, qint64 orderId)> call;
    // Rows snapshotted before and after a faulty call; for AbrirEntrega this is PEDIDOS, although
    // AbrirEntrega itself gets no database.
    const char *written; // the rows to compare before and after
};

QList<Operation> operations()
{
    // Healthy company profile; its id 4711 is what the final check expects in EMPRESA.IDMACHINE.
    const QByteArray profile =
        R"({"response":{"id":4711,"nome":"Bom Sabor","endereco":"Rua A, 10","bairro":"Centro","cidade":"Maringa",)"
        R"("uf":"PR","cep":"87000-000","lat":"-23.42","lng":"-51.93","status_empresa":"A","telefone":"44",)"
        R"("documento":"1","tipos_pagamento":["F","X"],"categorias":[{"nome":"Moto"}]}})";
    return {
        {"ConsultaEmpresa", "GET", "/api/integracao/empresa", FakeReply::json(profile),
         [](const CourierClient &c, Database &db, qint64) {
             return c.ConsultaEmpresa(platformKey, companyEmail, companyPassword, db, true);
         },
         "SELECT * FROM EMPRESA"},
        {"EstimarEntrega", "GET", "/api/integracao/estimarEntrega",
         FakeReply::json(
             R"({"response":{"estimativa_valor":"9.90","desejado":{"lat":"-23.4","lng":"-51.9"}}})"),
         [](const CourierClient &c, Database &db, qint64 orderId) {
             EstimateQuery q;
             q.enderecoDesejado = QStringLiteral("Rua B, 20");
             q.comRetorno = QStringLiteral("false");
             return c.EstimarEntrega(platformKey, companyEmail, companyPassword, q, QString::number(orderId),
                                     db);
         },
         "SELECT * FROM PEDIDOS ORDER BY ID"},
        {"AbrirEntrega", "POST", "/api/integracao/abrirEntrega",
         FakeReply::json(R"({"response":{"id_mch":17}})"),
         [](const CourierClient &c, Database &, qint64) {
             return c.AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral(R"({"x":1})"));
         },
         "SELECT * FROM PEDIDOS ORDER BY ID"},
    };
}

// Connection-level faults give the noConnection prefix followed by the fault's own text, and a
// dripping body must be cut off by a time-out. Every other fault yields one exact text.
void expectResultOf(const ServiceFault &fault, const QString &result)
{
    switch (fault.kind) {
    case ServiceFault::Kind::ResetMidBody:
    case ServiceFault::Kind::NeverAnswers:
    case ServiceFault::Kind::Drips:
        EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
        EXPECT_GT(result.size(), noConnection.size()) << "the fault's own text follows";
        if (fault.kind == ServiceFault::Kind::Drips) {
            EXPECT_TRUE(result.contains(QStringLiteral("timed out"))) << result.toStdString();
        }
        break;
    case ServiceFault::Kind::HtmlErrorPage:
        // An HTML error page comes back as the page text itself.
        EXPECT_EQ(result, QString::fromUtf8(htmlErrorPage));
        break;
    case ServiceFault::Kind::TruncatedJson:
        // A truncated JSON success yields only its status code, 200, as text.
        EXPECT_EQ(result, u"200");
        break;
    case ServiceFault::Kind::InvalidUtf8Error:
        // Invalid UTF-8 bytes in the error body become U+FFFD replacement characters, and the rest
        // of the text is kept.
        EXPECT_EQ(result, QStringLiteral(u"Servi\uFFFDo indispon\uFFFDvel \uFFFD"));
        break;
    }
}

} // namespace

class CourierFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Trusts the fake's certificate authority so HTTPS requests to it are accepted.
        HttpClient::setExtraCaFile(HttpsFake::caFile());
        db().execute(
            "INSERT INTO EMPRESA (IDMACHINE, NOME, EMAIL, SENHA) VALUES ('1', 'Antiga', 'a@x', 'pw')");
        orderId =
            insertOrder(db(), {.IDPEDIDO = QStringLiteral("A1"), .TAXAENTREGA = QStringLiteral("old fee")});
    }

    Database &db() { return database.db(); }

    TestDatabase database;
    qint64 orderId = 0;
};

TEST_F(CourierFaultTest, EveryFaultOfEveryOperationEndsInItsTextWritesNothingAndTheNextCallWorks)
{
    for (const Operation &op : operations()) {
        for (const ServiceFault &fault : serviceFaults(op.healthy)) {
            SCOPED_TRACE(std::string(op.what) + ": " + fault.what);
            // A fake of its own, since a reply that never comes holds one of the fake's threads.
            HttpsFake platform;
            platform.setReply(op.method, op.path, fault.reply);
            const CourierClient client(faultSettings(platform.baseUrl()));
            const QStringList before = TestDatabase::contents(db(), op.written);

            QElapsedTimer timer;
            timer.start();
            const QString result = op.call(client, db(), orderId);
            // The call must end within the overall time-out plus three seconds, even for a reply
            // that never comes or one that drips.
            EXPECT_LT(timer.elapsed(), FaultTimeouts::overall.count() + 3000);
            expectResultOf(fault, result);
            EXPECT_EQ(TestDatabase::contents(db(), op.written), before);

            // Before the retry, serve the healthy reply and let go of any reply still held, so the
            // retry depends on the client and not on a busy fake.
            platform.setReply(op.method, op.path, op.healthy);
            platform.release();
            // The same client object must work right after a fault.
            EXPECT_EQ(op.call(client, db(), orderId), u"TRUE");
            EXPECT_NE(TestDatabase::contents(db(), "SELECT * FROM EMPRESA"), QStringList())
                << "the company row is never lost";
        }
    }
    // After the healthy ConsultaEmpresa calls, EMPRESA holds exactly one row with the profile id:
    // the seeded row is updated, not duplicated.
    EXPECT_EQ(TestDatabase::contents(db(), "SELECT IDMACHINE FROM EMPRESA"),
              QStringList{QStringLiteral("4711")});
    // One order row, whose fee is the estimate from the healthy reply.
    EXPECT_EQ(TestDatabase::contents(db(), "SELECT TAXAENTREGA FROM PEDIDOS"),
              QStringList{QStringLiteral("9.90")});
}

TEST_F(CourierFaultTest, AnUnreachablePlatformEndsByItsTimeOutsAndTheNextCallWorks)
{
    QString refusing;
    {
        // The fake is destroyed when this block ends, so its URL points at a closed port that
        // refuses connections.
        HttpsFake gone;
        refusing = gone.baseUrl();
    }
    // Accepts connections but never answers, so only the time-outs end the call.
    SilentListener silent;
    HttpsFake healthy;
    const struct
    {
        const char *what;
        QString url;
    } cases[] = {{"connection refused", refusing}, {"accepts and never answers", silent.baseUrl()}};
    for (const auto &c : cases) {
        for (const Operation &op : operations()) {
            SCOPED_TRACE(std::string(c.what) + ": " + op.what);
            // The healthy fake serves the retry that follows each unreachable attempt.
            healthy.setReply(op.method, op.path, op.healthy);
            const QStringList before = TestDatabase::contents(db(), op.written);

            QElapsedTimer timer;
            timer.start();
            // A new client for each call, so the failure comes from the URL alone.
            const QString result = op.call(CourierClient(faultSettings(c.url)), db(), orderId);
            EXPECT_LT(timer.elapsed(), FaultTimeouts::overall.count() + 2000);
            EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
            EXPECT_GT(result.size(), noConnection.size());
            EXPECT_EQ(TestDatabase::contents(db(), op.written), before);

            // A client pointed at the healthy fake must still succeed after the unreachable
            // attempt.
            EXPECT_EQ(op.call(CourierClient(faultSettings(healthy.baseUrl())), db(), orderId), u"TRUE");
        }
    }
}

TEST_F(CourierFaultTest, TwentyMegabyteRepliesAreHandled)
{
    // 20,000,000 bytes of padding added to each healthy reply.
    constexpr qint64 padding = 20 * 1000 * 1000;
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.what);
        HttpsFake platform;
        FakeReply large = op.healthy;
        large.padding = padding;
        platform.setReply(op.method, op.path, large);

        // reset() reports whether peak memory can be measured here; if it cannot, only the result
        // is checked.
        const bool measured = PeakMemory::reset();
        const qint64 before = PeakMemory::currentBytes();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(op.call(CourierClient(settingsFor(platform.baseUrl())), db(), orderId), u"TRUE");
        const qint64 elapsed = timer.elapsed();
        if (measured) {
            // Growth is counted from the memory in use just before the call, so the bound of 10 ×
            // 20 MB = 200 MB covers only what the call adds.
            const qint64 growth = PeakMemory::peakBytes() - before;
            // Printed in the style of the test runner's own lines, in whole MiB, with the elapsed
            // milliseconds.
            std::cout << "[ figure   ] 20 MB " << op.what << " reply: peak memory +" << growth / (1024 * 1024)
                      << " MiB, " << elapsed << " ms\n";
            // A handful of copies of the body at most, not one per character or per step of growth.
            EXPECT_LT(growth, 10 * padding);
        }
    }
}
