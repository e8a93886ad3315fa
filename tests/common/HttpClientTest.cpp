// The shared web-request layer as a client uses it: through the courier client, against the
// courier tests' HTTPS fake (tests/courier/CourierFixture.h).
#include "courier/CourierFixture.h"

#include <QElapsedTimer>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// The exact browser-style User-Agent every platform request must carry, compared whole.
const QByteArray userAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/58.0.3029.96 Safari/537.36";
// A delivery reply with id_mch inside response, which AbrirEntrega reports as TRUE.
const QByteArray okDelivery = R"({"response":{"id_mch":17}})";

// Shared checks for GET and POST. Each header must appear exactly once with this value, and the
// Basic credential is the base64 of email, colon and password.
void expectPlatformHeaders(const RecordedRequest &r)
{
    EXPECT_EQ(r.headerValues("Content-Type"), QList<QByteArray>{"application/json; charset=UTF-8"});
    EXPECT_EQ(r.headerValues("Connection"), QList<QByteArray>{"Keep-Alive"});
    EXPECT_EQ(r.headerValues("User-Agent"), QList<QByteArray>{userAgent});
    EXPECT_EQ(r.headerValues("api-key"), QList<QByteArray>{platformKey.toUtf8()});
    EXPECT_EQ(r.headerValues("Authorization"),
              QList<QByteArray>{"Basic " + (companyEmail + u':' + companyPassword).toUtf8().toBase64()});
    // With no Expect header, the body is sent without waiting for a 100-continue answer.
    EXPECT_TRUE(r.headerValues("Expect").isEmpty());
}

} // namespace

TEST_F(CourierTest, GetCarriesThePlatformHeadersAndCredentialsOnTheFirstRequest)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json("[]"));
    client().ConsultaEmpresa(platformKey, companyEmail, companyPassword, db(), true);

    // One request: the credentials went with it, not after a challenge.
    ASSERT_EQ(fake.requests().size(), 1);
    const RecordedRequest r = fake.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/integracao/empresa");
    // A GET carries neither query nor body.
    EXPECT_EQ(r.query, "");
    EXPECT_EQ(r.body, "");
    expectPlatformHeaders(r);
}

TEST_F(CourierTest, PostSendsTheDocumentAsUtf8Bytes)
{
    fake.setReply("POST", "/api/integracao/abrirEntrega", FakeReply::json(okDelivery));
    // The accented letter and the euro sign show whether the body goes out as UTF-8 or converted.
    const QString document = QStringLiteral(R"({"nome_cliente_parada":"João","x":"€"})");

    EXPECT_EQ(client().AbrirEntrega(platformKey, companyEmail, companyPassword, document), u"TRUE");

    const RecordedRequest r = fake.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/integracao/abrirEntrega");
    EXPECT_EQ(r.body, document.toUtf8());
    // Content-Length counts UTF-8 bytes, which here exceed the character count.
    EXPECT_EQ(r.header("Content-Length"), QByteArray::number(document.toUtf8().size()));
    expectPlatformHeaders(r);
}

TEST_F(CourierTest, RedirectsAreFollowed)
{
    // A 302 sends the POST to a new path. The follow-up arrives as a GET, so the fake answers
    // there with the delivery reply.
    FakeReply moved = FakeReply::json("", 302);
    moved.headers = {{"Location", (fake.baseUrl() + QStringLiteral("/novo/empresa")).toUtf8()}};
    fake.setReply("POST", "/api/integracao/abrirEntrega", moved);
    fake.setReply("GET", "/novo/empresa", FakeReply::json(okDelivery));

    EXPECT_EQ(client().AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}")),
              u"TRUE");
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(1).path, "/novo/empresa");
}

TEST(CourierTls, ServersTheClientCannotTrustOrSpeakToAreRefused)
{
    // The fake's authority is added so any refusal comes from the TLS version or the certificate,
    // not from an unknown issuer.
    HttpClient::setExtraCaFile(HttpsFake::caFile());
    struct Case
    {
        const char *what;
        HttpsFake::Options options;
    };
    // Each case must end before any request reaches the fake, with the no-connection text followed
    // by further detail.
    for (const Case &c : {Case{"only TLS 1.3", {.tls13Only = true}},
                          Case{"untrusted certificate", {.untrustedCertificate = true}}}) {
        SCOPED_TRACE(c.what);
        HttpsFake fake(c.options);
        fake.setDefaultReply(FakeReply::json(okDelivery));
        const QString result =
            CourierClient(settingsFor(fake.baseUrl()))
                .AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}"));
        EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
        EXPECT_GT(result.size(), noConnection.size());
        EXPECT_TRUE(fake.requests().isEmpty());
    }
}

TEST(CourierTls, WithoutTheExtraAuthorityOurOwnServerIsNotTrusted)
{
    HttpsFake fake;
    fake.setDefaultReply(FakeReply::json(okDelivery));
    const CourierClient client(settingsFor(fake.baseUrl()));

    // The extra authority is process-wide, so it is restored before any assertion can end the test
    // early.
    HttpClient::setExtraCaFile(QString());
    const QString refused =
        client.AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}"));
    HttpClient::setExtraCaFile(HttpsFake::caFile());

    EXPECT_TRUE(refused.startsWith(noConnection)) << refused.toStdString();
    // The same client succeeds once the authority is back, so the refusal came from trust alone.
    EXPECT_EQ(client.AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}")), u"TRUE");
}

TEST(CourierTransport, NoListenerGivesTheNoConnectionTextWithTheNetworkError)
{
    HttpClient::setExtraCaFile(HttpsFake::caFile());
    QString url;
    {
        // The fake is destroyed at the end of this block, leaving a URL on which nothing listens.
        HttpsFake gone;
        url = gone.baseUrl();
    }
    const QString result =
        CourierClient(settingsFor(url))
            .AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}"));
    EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
    EXPECT_GT(result.size(), noConnection.size());
}

TEST_F(CourierTest, AServerThatStopsAnsweringEndsInTheNoConnectionText)
{
    for (const auto behaviour : {FakeReply::Behaviour::HangBeforeReply, FakeReply::Behaviour::StallMidBody,
                                 FakeReply::Behaviour::ResetMidBody}) {
        SCOPED_TRACE(int(behaviour));
        FakeReply reply =
            FakeReply::json(R"({"response":{"id_mch":1,"pad":")" + QByteArray(4000, 'x') + "\"}}");
        reply.behaviour = behaviour;
        fake.setDefaultReply(reply);

        QElapsedTimer timer;
        timer.start();
        const QString result =
            client().AbrirEntrega(platformKey, companyEmail, companyPassword, QStringLiteral("{}"));
        EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
        EXPECT_LT(timer.elapsed(), 10000); // the read time-out, not the overall deadline
    }
}

TEST_F(CourierTest, TheOverallDeadlineEndsARequestEvenWhileTheReadTimeOutWaits)
{
    FakeReply reply = FakeReply::json(okDelivery);
    reply.behaviour = FakeReply::Behaviour::HangBeforeReply;
    fake.setDefaultReply(reply);
    CourierSettings settings = settingsFor(fake.baseUrl());
    // A 30-second read time-out would outlast the limit checked below, so only the one-second
    // overall deadline can end the request in time.
    settings.timeouts.read = std::chrono::seconds(30);
    settings.timeouts.overall = std::chrono::seconds(1);

    QElapsedTimer timer;
    timer.start();
    const QString result = CourierClient(settings).AbrirEntrega(platformKey, companyEmail, companyPassword,
                                                                QStringLiteral("{}"));
    EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
    EXPECT_LT(timer.elapsed(), 15000);
}

TEST_F(CourierTest, AReplyBeyondTheSizeLimitIsAFault)
{
    // An id_mch of 3000 characters makes the reply exceed the 1000-byte limit set below.
    fake.setDefaultReply(FakeReply::json(R"({"response":{"id_mch":")" + QByteArray(3000, 'x') + "\"}}"));
    CourierSettings settings = settingsFor(fake.baseUrl());
    settings.maxReplyBytes = 1000;

    const QString result = CourierClient(settings).AbrirEntrega(platformKey, companyEmail, companyPassword,
                                                                QStringLiteral("{}"));
    EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
}
