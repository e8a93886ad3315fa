/*
 * Tests how readDeliveryStatus turns the platform's status reply into a DeliveryStatus, how stage
 * words convert both ways, and how CourierClient::requestDetails builds its request and sorts its
 * failures. The reader accepts the object bare or under "data" or "response", and takes numbers
 * written either as text or as numbers. It converts times using their offsets, and it picks the
 * stage from which times are present, not from the codes. requestDetails is checked against the
 * fixture's fake for path, headers and escaping. It is then checked against a fresh fake for each
 * failure, and no failure text may carry the password or the platform key.
 */
#include "CourierFixture.h"

#include <functional>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// The driver's CPF as it appears in the reply below; no text field of the result may contain it,
// formatted or as bare digits.
const QString cpf = QStringLiteral("529.982.247-25");

// A delivered request with every section, numbers written both ways and the driver's CPF.
const QByteArray delivered =
    R"({"request_id":"735201","external_id":"aiqfome 48120417","full_code":"REQUEST_FINISHED",)"
    R"("short_code":"finished","requested_at":"2026-12-13T11:00:00Z","return_trip":false,"category":"Moto",)"
    R"("driver":{"id":88,"name":"Jo\u00e3o Pereira","phone":44998761234,"vehicle_plate":"BRA2E19",)"
    R"("vehicle_model":"Honda CG 160","cpf":"529.982.247-25"},)"
    R"("progress":{"accepted_at":"2026-12-13T11:00:30Z","accept_eta_seconds":"240","estimated_value":12.50,)"
    R"("pickup_arrival":"2026-12-13T08:02:30-03:00","arrival_at_surroundings":"2026-12-13T11:12:00.250Z",)"
    R"("start_trip":"2026-12-13T11:03:30Z","pending_at":null},)"
    R"("finished":{"finished_at":"2026-12-13T11:13:30Z","final_value":"14,00"},"cancellation":[]})";

// Builds a time on the reply's date in UTC, to compare with parsed times.
QDateTime utc(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second, ms), Qt::UTC);
}

// Wraps progress members into a minimal reply; extra members follow progress, so "more" must start
// with a comma.
QByteArray withProgress(const QByteArray &progress, const QByteArray &more = {})
{
    return R"({"request_id":"1","progress":{)" + progress + "}" + more + "}";
}

} // namespace

TEST(DeliveryStatusTest, StageWordsGoBothWays)
{
    const DeliveryStage stages[] = {DeliveryStage::Searching, DeliveryStage::Accepted,
                                    DeliveryStage::AtCounter, DeliveryStage::OnTheWay,
                                    DeliveryStage::Delivered, DeliveryStage::Cancelled};
    QStringList words;
    for (DeliveryStage stage : stages) {
        words << stageText(stage);
        // Every stage's word must read back as the same stage.
        EXPECT_EQ(stageFromText(stageText(stage)), stage);
    }
    EXPECT_EQ(words.join(u'|'), u"procurando|aceita|no local|saiu|entregue|cancelada");
    // A word outside the six, or an empty one, yields no stage.
    EXPECT_EQ(stageFromText(QStringLiteral("chegou")), std::nullopt);
    EXPECT_EQ(stageFromText(QString()), std::nullopt);
}

TEST(DeliveryStatusTest, ReadsTheWholeReplyBareOrWrapped)
{
    for (const QByteArray &body :
         {delivered, R"({"success":true,"data":)" + delivered + "}", R"({"response":)" + delivered + "}"}) {
        SCOPED_TRACE(body.left(30).constData());
        const std::optional<DeliveryStatus> s = readDeliveryStatus(body);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->requestId, u"735201");
        EXPECT_EQ(s->externalId, u"aiqfome 48120417");
        EXPECT_EQ(s->fullCode, u"REQUEST_FINISHED");
        EXPECT_EQ(s->shortCode, u"finished");
        EXPECT_EQ(s->category, u"Moto");
        EXPECT_EQ(s->stage, DeliveryStage::Delivered);
        EXPECT_EQ(s->driverName, QStringLiteral("João Pereira"));
        // The phone arrives as a JSON number and is kept as its digits.
        EXPECT_EQ(s->driverPhone, u"44998761234");
        EXPECT_EQ(s->vehiclePlate, u"BRA2E19");
        EXPECT_EQ(s->vehicleModel, u"Honda CG 160");
        EXPECT_EQ(s->requestedAt, utc(11, 0, 0));
        EXPECT_EQ(s->acceptedAt, utc(11, 0, 30));
        // 08:02:30 at -03:00 is 11:02:30 UTC.
        EXPECT_EQ(s->pickupArrival, utc(11, 2, 30)) << "the -03:00 offset";
        EXPECT_EQ(s->arrivalAtSurroundings, utc(11, 12, 0, 250));
        EXPECT_EQ(s->startTrip, utc(11, 3, 30));
        EXPECT_EQ(s->finishedAt, utc(11, 13, 30));
        // The time is held as local time; QDateTime equality compares instants, so it still equals
        // the UTC value above.
        EXPECT_EQ(s->finishedAt.timeSpec(), Qt::LocalTime);
        EXPECT_FALSE(s->cancelledAt.isValid());
        // "240" arrives as text and is read as a number.
        EXPECT_EQ(s->acceptEtaSeconds, 240);
        // 12.50 loses its trailing zero, and the comma decimal "14,00" becomes 14.
        EXPECT_EQ(s->estimatedValue, u"12.5");
        EXPECT_EQ(s->finalValue, u"14");
        EXPECT_TRUE(s->cancelledReason.isEmpty() && s->cancelledBy.isEmpty() && s->cancelledByName.isEmpty());

        // Every text field of the result, each checked below for the CPF.
        const QString texts[] = {s->requestId,    s->externalId,     s->fullCode,    s->shortCode,
                                 s->category,     s->driverName,     s->driverPhone, s->vehiclePlate,
                                 s->vehicleModel, s->estimatedValue, s->finalValue,  s->cancelledReason,
                                 s->cancelledBy,  s->cancelledByName};
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(cpf) || text.contains(u"52998224725")) << text.toStdString();
    }
}

// Whatever the codes say, the times that are present decide the stage.
TEST(DeliveryStatusTest, StageComesFromWhatIsPresent)
{
    // Two cancellations; the second, at 11:05 -03:00, is 14:05 UTC, and since it is last it is the
    // one kept.
    const QByteArray cancelledTwice =
        R"(,"cancellation":[{"cancelled_at":"2026-12-13T11:01:00Z","cancelled_reason":"Cliente desistiu",)"
        R"("cancelled_by":"company","cancelled_by_name":"Cantina"},{"cancelled_at":"2026-12-13T11:05:00-03:00",)"
        R"("cancelled_reason":"Entregador não encontrado","cancelled_by":"platform","cancelled_by_name":"Trevant"}])";
    const struct
    {
        const char *what;
        QByteArray body;
        DeliveryStage stage;
        std::function<void(const DeliveryStatus &)> check;
    } cases[] = {
        {"nothing but the id", R"({"request_id":1})", DeliveryStage::Searching,
         [](const DeliveryStatus &s) {
             // A numeric request_id becomes its text.
             EXPECT_EQ(s.requestId, u"1");
             EXPECT_TRUE(s.driverName.isEmpty() && s.estimatedValue.isEmpty() && s.finalValue.isEmpty());
             EXPECT_FALSE(s.requestedAt.isValid() || s.acceptedAt.isValid() || s.finishedAt.isValid());
             EXPECT_EQ(s.acceptEtaSeconds, std::nullopt);
         }},
        {"every section null",
         R"({"request_id":null,"full_code":null,"driver":null,"progress":null,"finished":null,"cancellation":null})",
         DeliveryStage::Searching, [](const DeliveryStatus &s) { EXPECT_TRUE(s.requestId.isEmpty()); }},
        {"null members",
         withProgress(R"("accepted_at":null,"accept_eta_seconds":null,"estimated_value":null)",
                      R"(,"driver":{"name":null,"phone":null},"finished":{"finished_at":null})"),
         DeliveryStage::Searching,
         [](const DeliveryStatus &s) {
             // Null members count as absent, not as the text "null".
             EXPECT_TRUE(s.driverName.isEmpty() && s.driverPhone.isEmpty() && s.estimatedValue.isEmpty());
             EXPECT_EQ(s.acceptEtaSeconds, std::nullopt);
         }},
        {"accepted, numbers as text and text as numbers",
         withProgress(R"("accepted_at":"2026-12-13T08:00:30-03:00","accept_eta_seconds":180.0,)"
                      R"("estimated_value":"9,90")",
                      R"(,"external_id":98765,"driver":{"name":"Ana","phone":"(44) 99123-4567"})"),
         DeliveryStage::Accepted,
         [](const DeliveryStatus &s) {
             // A numeric external_id becomes its text.
             EXPECT_EQ(s.externalId, u"98765");
             // 08:00:30 at -03:00 gives 11:00:30 UTC.
             EXPECT_EQ(s.acceptedAt, utc(11, 0, 30));
             // 180.0 becomes the whole number 180.
             EXPECT_EQ(s.acceptEtaSeconds, 180);
             // The comma decimal 9,90 becomes 9.9.
             EXPECT_EQ(s.estimatedValue, u"9.9");
             EXPECT_EQ(s.driverPhone, u"(44) 99123-4567");
         }},
        {"unreadable numbers", withProgress(R"("accept_eta_seconds":"logo","estimated_value":"R$ dez")"),
         DeliveryStage::Searching,
         [](const DeliveryStatus &s) {
             // Text that is no number leaves the wait unset and the value empty.
             EXPECT_EQ(s.acceptEtaSeconds, std::nullopt);
             EXPECT_TRUE(s.estimatedValue.isEmpty());
         }},
        {"at the counter under an unknown code",
         withProgress(R"("accepted_at":"2026-12-13T11:00:30Z","pickup_arrival":"2026-12-13T11:02:30Z")",
                      R"(,"full_code":"SOMETHING_NEW_9")"),
         DeliveryStage::AtCounter,
         [](const DeliveryStatus &s) { EXPECT_EQ(s.fullCode, u"SOMETHING_NEW_9"); }},
        {"an unreadable time counts as missing",
         withProgress(R"("pickup_arrival":"2026-12-13T11:02:30Z","start_trip":"daqui a pouco")"),
         DeliveryStage::AtCounter, [](const DeliveryStatus &s) { EXPECT_FALSE(s.startTrip.isValid()); }},
        {"a time without offset is local time", withProgress(R"("start_trip":"2026-12-13T08:03:30")"),
         DeliveryStage::OnTheWay,
         [](const DeliveryStatus &s) {
             // Without an offset the time is taken as local, so it equals a plain local QDateTime.
             EXPECT_EQ(s.startTrip, QDateTime(QDate(2026, 12, 13), QTime(8, 3, 30)));
         }},
        {"cancelled after being accepted, twice: the last one counts",
         withProgress(R"("accepted_at":"2026-12-13T11:00:30Z")",
                      R"(,"finished":{"finished_at":"2026-12-13T11:09:00Z"})" + cancelledTwice),
         DeliveryStage::Cancelled,
         [](const DeliveryStatus &s) {
             // Cancelled wins over accepted and finished, and the second cancellation's time,
             // reason and parties are the ones kept.
             EXPECT_EQ(s.cancelledAt, utc(14, 5, 0));
             EXPECT_EQ(s.cancelledReason, QStringLiteral("Entregador não encontrado"));
             EXPECT_EQ(s.cancelledBy, u"platform");
             EXPECT_EQ(s.cancelledByName, u"Trevant");
             // finishedAt is still read, even though the stage is Cancelled.
             EXPECT_TRUE(s.finishedAt.isValid());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DeliveryStatus> s = readDeliveryStatus(c.body);
        ASSERT_TRUE(s) << c.body.constData();
        EXPECT_EQ(stageText(s->stage), stageText(c.stage));
        c.check(*s);
    }
}

TEST(DeliveryStatusTest, NothingWhenTheReplyIsNoObject)
{
    // Covers an empty body, an array, null, a string, a cut-off object, "data" holding an array or
    // null, and "response" holding a string.
    for (const QByteArray body : {"", "[]", "null", "\"entregue\"", "{\"request_id\":", R"({"data":[1]})",
                                  R"({"response":"ok"})", R"({"data":null})"}) {
        EXPECT_EQ(readDeliveryStatus(body), std::nullopt) << body.constData();
    }
}

TEST_F(CourierTest, RequestDetailsAsksForTheBookingWithThePlatformCredentials)
{
    // Only this path answers; the id forms the last path segment.
    fake.setReply("GET", "/api/integracao/v1/request/735201", FakeReply::json(delivered));

    const DeliveryLookup found =
        client().requestDetails(platformKey, companyEmail, companyPassword, QStringLiteral("735201"));

    ASSERT_EQ(found.outcome, DeliveryLookup::Outcome::Found) << found.text.toStdString();
    EXPECT_EQ(found.status.stage, DeliveryStage::Delivered);
    EXPECT_EQ(found.status.driverName, QStringLiteral("João Pereira"));
    const RecordedRequest r = fake.lastRequest();
    EXPECT_EQ(r.method, "GET");
    // A GET with no body.
    EXPECT_EQ(r.body, "");
    // Exactly one api-key header, holding the platform key.
    EXPECT_EQ(r.headerValues("api-key"), QList<QByteArray>{platformKey.toUtf8()});
    EXPECT_EQ(r.headerValues("Authorization"),
              QList<QByteArray>{"Basic " + (companyEmail + u':' + companyPassword).toUtf8().toBase64()});

    // An id stays one segment of the path: no other resource, no dot segment, no query.
    const struct
    {
        QString id;
        QByteArray path;
    } ids[] = {
        {QStringLiteral(".."), "/api/integracao/v1/request/%2E%2E"},
        {QStringLiteral("12/../empresa?x=1#y"),
         "/api/integracao/v1/request/12%2F%2E%2E%2Fempresa%3Fx%3D1%23y"},
        {QStringLiteral("a b+ç"), "/api/integracao/v1/request/a%20b%2B%C3%A7"},
    };
    for (const auto &id : ids) {
        client().requestDetails(platformKey, companyEmail, companyPassword, id.id);
        // Each id is escaped whole. ".." becomes %2E%2E, so it is no dot segment. Slash, ?, = and
        // # are escaped, so no other path, query or fragment forms. A space, + and ç become %20,
        // %2B and the UTF-8 bytes %C3%A7.
        EXPECT_EQ(fake.lastRequest().path, id.path);
        // Nothing in the id may spill into the query string.
        EXPECT_EQ(fake.lastRequest().query, "");
    }
}

TEST_F(CourierTest, RequestDetailsSortsItsFailures)
{
    using Outcome = DeliveryLookup::Outcome;
    // An HTML page with status 500, served as text/html.
    FakeReply page = FakeReply::json("<html><body>Internal Server Error</body></html>", 500);
    page.contentType = "text/html";
    FakeReply hang = FakeReply::json(delivered);
    hang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    const struct
    {
        const char *what;
        std::optional<FakeReply> reply; // none: nothing listens
        Outcome outcome;
        const char *inText;
    } cases[] = {
        {"not found", FakeReply::json(R"({"success":false,"errors":[{"message":"Not found"}]})", 404),
         Outcome::NotFound, "735201"},
        {"a server error page", page, Outcome::Failed, "500"},
        {"refused", FakeReply::json(R"({"errors":[{"message":"Sem permissão"}]})", 403), Outcome::Failed,
         "Sem permissão"},
        {"errors under a success status", FakeReply::json(R"({"success":false,"errors":["Falhou"]})"),
         Outcome::Failed, "Falhou"},
        {"not an object", FakeReply::json("[]"), Outcome::Failed, "[]"},
        {"cut short", FakeReply::json(delivered.left(40)), Outcome::Failed, "inválida"},
        {"no reply", hang, Outcome::Unreachable, "Sem Conexão"},
        {"nobody listening", std::nullopt, Outcome::Unreachable, "Sem Conexão"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HttpsFake platform;
        QString url = platform.baseUrl();
        if (c.reply)
            platform.setReply("GET", "/api/integracao/v1/request/735201", *c.reply);
        else
            url = QStringLiteral("https://127.0.0.1:1");

        const DeliveryLookup lookup =
            CourierClient(settingsFor(url))
                .requestDetails(platformKey, companyEmail, companyPassword, QStringLiteral("735201"));
        // Lets go of the hanging reply so the fake can be destroyed.
        platform.release();
        EXPECT_EQ(lookup.outcome, c.outcome) << lookup.text.toStdString();
        EXPECT_TRUE(lookup.text.contains(QString::fromUtf8(c.inText))) << lookup.text.toStdString();
        // No failure text may reveal the password or the platform key.
        EXPECT_FALSE(lookup.text.contains(companyPassword) || lookup.text.contains(platformKey));
    }
}
