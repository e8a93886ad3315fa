/*
 * Checks that the open-delivery call (AbrirEntrega) works from several threads on one shared
 * client and leaves the orders table untouched. It also checks how bookCourier turns each kind of
 * platform reply into a booking result, an ID_MCH mark and a pending-request row. The first two
 * tests use the fixture's shared fake. The table test starts a fresh HttpsFake for each case, so a
 * reply that hangs in one case cannot hold up the next. Each case claims the order, books inside
 * the claim's scope, and checks the database only after the claim is gone and the fake is
 * released.
 */
#include "CourierFixture.h"
#include "dispatch/CourierBooking.h"
#include "store/DispatchClaim.h"
#include "support/Orders.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace brisfold;
using namespace brisfold::test;

// The dispatch dialog and the automatic dispatch may post at the same moment.
TEST_F(CourierTest, AbrirEntregaRunsOnSeveralThreadsAtOnce)
{
    FakeReply slow = FakeReply::json(R"({"response":{"id_mch":"1"}})");
    fake.setReply("POST", "/api/integracao/abrirEntrega", slow);
    // One const client is shared by every worker, so AbrirEntrega must be callable concurrently on
    // the same object.
    const CourierClient shared = client();

    constexpr int threads = 4;
    constexpr int callsEach = 5;
    // Atomic because all four workers increment it; the expected total is 4 × 5 = 20.
    std::atomic<int> accepted = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < callsEach; ++i) {
                // Each call gets a distinct document, for example t=2 and i=3 give "...2-3", so
                // the fake should record 20 different bodies.
                const QString document = QStringLiteral(R"({"id_externo":"aiqfome %1-%2"})").arg(t).arg(i);
                if (shared.AbrirEntrega(platformKey, companyEmail, companyPassword, document) == u"TRUE")
                    ++accepted;
            }
        });
    }
    for (std::thread &w : workers)
        w.join();

    EXPECT_EQ(accepted, threads * callsEach);
    QSet<QByteArray> bodies;
    for (const RecordedRequest &r : fake.requests())
        bodies.insert(r.body);
    // Twenty distinct recorded bodies mean no post was lost and no body was mixed with another
    // thread's.
    EXPECT_EQ(bodies.size(), threads * callsEach);
}

TEST_F(CourierTest, AbrirEntregaWritesNothing)
{
    insertOrder(db(), {.IDPEDIDO = QStringLiteral("A1")});
    fake.setReply("POST", "/api/integracao/abrirEntrega", FakeReply::json(R"({"response":{"id_mch":"77"}})"));

    // AbrirEntrega is given no database, and even this TRUE result with id_mch 77 leaves ID_MCH
    // null; the mark is written only on the booking path tested below.
    ASSERT_EQ(client().AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}")),
              u"TRUE");
    EXPECT_TRUE(db().query("SELECT ID_MCH FROM PEDIDOS").isNull(0, u"ID_MCH"));
}

// A booking's post is recorded before it goes out; what the platform's reply (or its absence)
// means for that record decides whether the order may be posted again without asking.
TEST_F(CourierTest, ABookingKeepsItsPostingRecordOnlyWhenThePlatformMayHaveIt)
{
    FakeReply hang = FakeReply::json(R"({"response":{"id_mch":"9"}})");
    hang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    FakeReply html = FakeReply::json("<html><body>Internal Server Error</body></html>", 500);
    html.contentType = "text/html";
    // Each case names the reply to serve (none means the URL points where nothing listens) and
    // whether the booking succeeded. It also gives whether the outcome is unknown, whether it
    // counts as a connection failure, the expected ID_MCH text, and whether the pending request
    // row should remain.
    const struct
    {
        const char *what;
        std::optional<FakeReply> reply; // none: nothing listens
        bool booked;
        bool unknown;
        bool unreached;
        QString mark;
        bool recordLeft;
    } cases[] = {
        {"booked", FakeReply::json(R"({"response":{"id_mch":"9"}})"), true, false, false,
         QStringLiteral("MACHINE"), false},
        {"refused", FakeReply::json(R"({"response":{"erros":["Saldo insuficiente"]}})"), false, false, false,
         QString(), false},
        {"refused with a client error",
         FakeReply::json(R"({"response":{"erros":["Endereço inválido"]}})", 422), false, false, false,
         QString(), false},
        // The request arrived; a server error or a success that cannot be read may hide a booking.
        {"a server error page", html, false, true, false, QString(), true},
        {"a server error as JSON", FakeReply::json(R"({"errors":[{"message":"falhou"}]})", 500), false, true,
         false, QString(), true},
        {"a gateway error without a body", FakeReply::json("", 502), false, true, false, QString(), true},
        {"a truncated answer", FakeReply::json(R"({"response":{"id_m)"), false, true, false, QString(), true},
        {"an answer without id_mch or erros", FakeReply::json(R"({"response":{}})"), false, true, true,
         QString(), true},
        {"no reply after the post", hang, false, true, true, QString(), true},
        {"nobody listening", std::nullopt, false, false, true, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing PEDIDOS leaves a single order row, so the unfiltered ID_MCH query below reads
        // this case's order.
        db().execute("DELETE FROM PEDIDOS");
        const qint64 id = insertOrder(db(), {.IDPEDIDO = QStringLiteral("A1")});
        HttpsFake platform;
        QString url = platform.baseUrl();
        if (c.reply)
            platform.setReply("POST", "/api/integracao/abrirEntrega", *c.reply);
        else
            url = QStringLiteral("https://127.0.0.1:1");

        BookingResult result;
        {
            DispatchClaim claim(db(), id);
            ASSERT_TRUE(claim.held());
            BookingRequest request;
            request.order.ID = id;
            request.order.IDPEDIDO = QStringLiteral("A1");
            request.company.EMAIL = companyEmail;
            request.company.SENHA = companyPassword;
            request.courierKey = platformKey;
            request.how = QStringLiteral("manual");
            result = bookCourier(CourierClient(settingsFor(url)), claim, request);
        }
        // Lets go of a reply still held by the hanging case, so the fake can shut down.
        platform.release();
        EXPECT_EQ(result.booked(), c.booked) << result.text.toStdString();
        EXPECT_EQ(result.outcomeUnknown, c.unknown);
        EXPECT_EQ(result.connectionFailure, c.unreached);
        EXPECT_EQ(db().query("SELECT ID_MCH FROM PEDIDOS").text(0, u"ID_MCH"), c.mark);
        // The row is left exactly when the request went out and the reply could hide a booking:
        // server errors, a truncated or unreadable success, and a hang. A success, a refusal and a
        // refused connection remove it.
        EXPECT_EQ(db().hasRow("SELECT ID FROM SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", id}}),
                  c.recordLeft);
        DispatchClaim next(db(), id);
        // The leftover record is what makes the next claim report an unknown outcome, so the order
        // is not posted again without asking.
        EXPECT_EQ(next.outcomeUnknown(), c.recordLeft) << "as the next claim finds it";
    }
}
