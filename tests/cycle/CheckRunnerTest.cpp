/*
 * Drives CheckRunner against fake marketplace and courier servers. The runner runs one check at a
 * time off this thread and reports back through statusText, noticeShown, bookingOutcomeUnknown,
 * credentialsRefused and finished. The tests hold replies with HangBeforeReply and free them with
 * release() from another thread. Meanwhile a 10 ms timer on this thread records the longest gap
 * between ticks, which shows whether the event loop kept turning. The tests check that start
 * refuses a second check while one runs, that destroying the runner waits for its worker, that
 * time-outs end a check against a stalled or dripping service, and that dispatch settings handed
 * over during a check are the ones the booking uses.
 */
#include "cycle/CheckRunner.h"

#include "CycleFixture.h"
#include "support/SilentListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace brisfold;
using namespace brisfold::test;

TEST_F(CycleTest, OneCheckAtATimeAndTheUiKeepsServing)
{
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
    // The token reply is held until release(), so the check is still running when the second start
    // is tried and while the stall is measured.
    FakeReply hang = FakeReply::json(R"({"data":{"access_token":"tok","expires_in":3600}})");
    hang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    marketplace.setReply("POST", "/alfredo/auth/token", hang);
    const qint64 order = addOrder(QStringLiteral("A1"));

    CheckRunner runner(db(), marketplaceSettings(), courierSettings(), clock);
    runner.setSignedIn(true);
    QStringList status;
    QStringList sequence;
    QObject::connect(&runner, &CheckRunner::statusText, [&](const QString &t) {
        status << t;
        sequence << t;
    });
    QObject::connect(&runner, &CheckRunner::finished, [&] { sequence << QStringLiteral("<finished>"); });

    ASSERT_TRUE(runner.start(dispatchOn()));
    // A second start is refused while the first check has not finished.
    EXPECT_FALSE(runner.start(dispatchOn()));

    // The marketplace answers after a while; meanwhile the event loop keeps turning.
    std::thread releaser([&] {
        // The release comes from another thread, because this thread is inside loop.exec() until
        // finished arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        marketplace.release();
    });
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    // Each tick stores the time since the previous tick, so a check that blocked this thread would
    // push longestStall past 500 ms.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    ticker.start(10);
    sinceTick.start();
    QEventLoop loop;
    QObject::connect(&runner, &CheckRunner::finished, &loop, &QEventLoop::quit);
    // The 15 s cap makes a check that never finishes fail the assertions instead of hanging the
    // test.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    releaser.join();

    EXPECT_FALSE(runner.isRunning());
    EXPECT_LT(longestStall, 500);
    // finished is the last thing seen, after every statusText.
    EXPECT_EQ(sequence.last(), u"<finished>");
    EXPECT_TRUE(status.contains(QStringLiteral("Verificando token")));
    EXPECT_EQ(status.last(), u"Aiqfome conectado");
    // MACHINE on the order shows that the automatic dispatch booked it during this check.
    EXPECT_EQ(markOf(order), u"MACHINE");

    // A 401 on the token route must raise credentialsRefused in a check started with default
    // input.
    marketplace.setReply("POST", "/alfredo/auth/token", FakeReply::json(R"({"x":1})", 401));
    bool refused = false;
    QObject::connect(&runner, &CheckRunner::credentialsRefused, [&] { refused = true; });
    ASSERT_TRUE(runner.start(CheckInput{}));
    QEventLoop second;
    QObject::connect(&runner, &CheckRunner::finished, &second, &QEventLoop::quit);
    QTimer::singleShot(15000, &second, &QEventLoop::quit);
    second.exec();
    EXPECT_TRUE(refused);
}

TEST_F(CycleTest, RunnerWaitsForItsCheckWhenDestroyed)
{
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
    FakeReply hang = FakeReply::json(R"({"data":{"access_token":"late","expires_in":60}})");
    hang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    marketplace.setReply("POST", "/alfredo/auth/token", hang);
    // Declared outside the block so that the thread outlives the runner and can still be joined.
    std::thread releaser;
    {
        CheckRunner runner(db(), marketplaceSettings(), courierSettings(), clock);
        ASSERT_TRUE(runner.start(CheckInput{}));
        // The reply is released only after the block's end has started destroying the runner, so
        // its destructor must wait for the worker.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            marketplace.release();
        });
    }
    releaser.join();
    // The worker finished its token row before the runner let go of the database.
    EXPECT_EQ(db().query("SELECT TOKEN FROM CONFIGDELIVERY").text(0, u"TOKEN"), u"late");
    // Turns the event loop once, so anything the worker queued for this thread is handled within
    // the test.
    QCoreApplication::processEvents();
}

namespace {

// What the window saw of one check run through the runner, and how long its event loop was stuck.
struct Observed
{
    // Every statusText in order of arrival.
    QStringList status;
    // Every noticeShown text.
    QStringList notices;
    // Order ids reported by bookingOutcomeUnknown.
    QList<qint64> unknownBookings;
    // Longest gap in ms between probe ticks on this thread.
    qint64 longestStall = 0;
    // Time in ms from just before start until the loop ends.
    qint64 elapsed = 0;
    // Set only by finished; it stays false if start was refused or the 30 s cap ended the loop.
    bool finished = false;
};

Observed observe(CheckRunner &runner, const CheckInput &input)
{
    Observed seen;
    // Every connection takes this context, so all are dropped when observe returns and no lambda
    // outlives `seen` or `loop`.
    QObject context;
    QObject::connect(&runner, &CheckRunner::statusText, &context,
                     [&](const QString &t) { seen.status << t; });
    QObject::connect(&runner, &CheckRunner::noticeShown, &context,
                     [&](const QString &t) { seen.notices << t; });
    QObject::connect(&runner, &CheckRunner::bookingOutcomeUnknown, &context,
                     [&](qint64 id, const QString &) { seen.unknownBookings << id; });
    QEventLoop loop;
    QObject::connect(&runner, &CheckRunner::finished, &context, [&] {
        seen.finished = true;
        loop.quit();
    });
    // A probe on this, the UI, thread: a check that blocked it would stall the probe.
    QElapsedTimer sinceTick;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &context,
                     [&] { seen.longestStall = std::max(seen.longestStall, sinceTick.restart()); });
    QElapsedTimer total;
    total.start();
    // A refused start returns with finished false, which callers assert.
    if (!runner.start(input))
        return seen;
    probe.start(10);
    sinceTick.start();
    // The 30 s cap keeps a check that never ends from hanging the test.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    seen.elapsed = total.elapsed();
    return seen;
}

} // namespace

TEST_F(CycleTest, AFaultyServiceEndsTheCheckByItsTimeOutsWhileTheUiKeepsServing)
{
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
    const QByteArray search =
        R"({"data":[{"order_id":"M1","created_at":"2024-03-15 13:30:00","is_read":true,)"
        R"("is_ready":false,"order_is_pickup":false}]})";
    const QByteArray detail =
        R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,"is_delivered":false,)"
        R"("created_at":"2024-03-15 13:30:00","user":{"name":"Ana","surname":"S","address":{"street_name":"R",)"
        R"("number":"1","complement":"","reference":"","phone":"44","mobile_phone":"","city_name":"C",)"
        R"("state_uf":"PR","latitude":"-23","longitude":"-51"}}}})";
    const QByteArray token = R"({"data":{"access_token":"tok","expires_in":3600}})";
    const QByteArray booked = R"({"response":{"id_mch":"9"}})";
    // Time-outs of 2 s to connect, 2 s to read and 3 s overall, so each faulty case should end
    // well inside the 10 s asserted below.
    const auto timeouts = [](auto settings) {
        settings.timeouts.connect = std::chrono::seconds(2);
        settings.timeouts.read = std::chrono::seconds(2);
        settings.timeouts.overall = std::chrono::seconds(3);
        return settings;
    };
    enum class Service
    {
        Marketplace,
        Courier,
        MutePort
    };
    FakeReply hang = FakeReply::json(token);
    hang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    FakeReply drip = FakeReply::json(search);
    drip.behaviour = FakeReply::Behaviour::Drip;
    // Pieces 300 ms apart keep each gap shorter than the 2 s read time-out.
    drip.dripInterval = std::chrono::milliseconds(300);
    FakeReply courierHang = FakeReply::json(booked);
    courierHang.behaviour = FakeReply::Behaviour::HangBeforeReply;
    const struct
    {
        const char *what;
        Service service;
        QByteArray method;
        QByteArray path;
        FakeReply reply;
        QString lastStatus; // the second panel's last text starts with this
    } cases[] = {
        {"token never answered", Service::Marketplace, "POST", "/alfredo/auth/token", hang, noConnection},
        {"search drips", Service::Marketplace, "GET", "/alfredo/orders/search", drip, noConnection},
        {"marketplace port accepts and never answers", Service::MutePort, "", "", {}, noConnection},
        {"booking never answered", Service::Courier, "POST", "/api/integracao/abrirEntrega", courierHang,
         QStringLiteral("Erro: ") + noConnection},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty PEDIDOS holding one waiting order, W1.
        db().execute("DELETE FROM PEDIDOS");
        const qint64 waiting = addOrder(QStringLiteral("W1"));
        HttpsFake market;
        HttpsFake platform;
        SilentListener mute;
        market.setReply("POST", "/alfredo/auth/token", FakeReply::json(token));
        market.setReply("GET", "/alfredo/orders/search", FakeReply::json(search));
        market.setReply("GET", "/alfredo/orders/M1", FakeReply::json(detail));
        platform.setReply("POST", "/api/integracao/abrirEntrega", FakeReply::json(booked));
        // For MutePort this picks the market fake but leaves it healthy; the fault is pointing
        // marketSettings at the silent listener instead.
        HttpsFake &faulty = c.service == Service::Courier ? platform : market;
        if (c.service != Service::MutePort)
            faulty.setReply(c.method, c.path, c.reply);
        MarketplaceSettings marketSettings = timeouts(marketplaceSettings());
        marketSettings.baseUrl = c.service == Service::MutePort ? mute.baseUrl() : market.baseUrl();
        CourierSettings courierSettings = timeouts(this->courierSettings());
        courierSettings.baseUrl = platform.baseUrl();

        CheckRunner runner(db(), marketSettings, courierSettings, clock);
        runner.setSignedIn(true);
        const Observed faulty_ = observe(runner, dispatchOn());

        ASSERT_TRUE(faulty_.finished) << "the check ends by itself";
        EXPECT_LT(faulty_.elapsed, 10000);
        EXPECT_LT(faulty_.longestStall, 1000) << "the UI thread waited on the check";
        ASSERT_FALSE(faulty_.status.isEmpty());
        EXPECT_TRUE(faulty_.status.last().startsWith(c.lastStatus)) << faulty_.status.last().toStdString();
        // A stalled booking still stores the imported M1, leaves W1 without a mark and reports W1
        // as a booking with an unknown outcome.
        if (c.service == Service::Courier) {
            EXPECT_EQ(storedCount(u"M1"), 1);
            EXPECT_EQ(markOf(waiting), u"") << "a booking that got no answer leaves the order open";
            EXPECT_EQ(faulty_.unknownBookings, QList<qint64>{waiting}) << "and asks about it";
        } else {
            // A marketplace fault stores no M1 and shows its last status as a notice, but the
            // dispatch against the healthy courier fake still books W1.
            EXPECT_EQ(storedCount(u"M1"), 0);
            EXPECT_EQ(faulty_.notices.last(), faulty_.status.last());
            EXPECT_EQ(markOf(waiting), u"MACHINE") << "automatic dispatch still ran";
        }

        // The next check, against healthy services.
        faulty.setReply(c.method, c.path,
                        c.service == Service::Courier ? FakeReply::json(booked)
                        : c.method == "POST"          ? FakeReply::json(token)
                                                      : FakeReply::json(search));
        faulty.release();
        // Points MutePort's case back at the market fake for the healthy check.
        marketSettings.baseUrl = market.baseUrl();
        CheckRunner healthy(db(), marketSettings, courierSettings, clock);
        healthy.setSignedIn(true);
        const Observed next = observe(healthy, dispatchOn());
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.status.last(), u"Aiqfome conectado");
        EXPECT_EQ(storedCount(u"M1"), 1);
        if (c.service == Service::Courier) {
            // The platform may hold the first post: no second one without the user's word.
            const auto posts = platform.requests();
            // Exactly one post for W1 across both checks.
            EXPECT_EQ(std::count_if(posts.begin(), posts.end(),
                                    [](const auto &r) { return r.body.contains("aiqfome W1"); }),
                      1);
            EXPECT_EQ(markOf(waiting), u"");
            // The healthy check reports W1's unknown outcome again instead of booking it.
            EXPECT_EQ(next.unknownBookings, QList<qint64>{waiting});
        } else {
            EXPECT_EQ(markOf(waiting), u"MACHINE");
        }
    }
}

// The user changes the board while the check waits on a slow search: automatic dispatch books
// with what the board shows when it begins, not with what it showed when the check started.
TEST_F(CycleTest, AutomaticDispatchReadsTheBoardWhenItBegins)
{
    db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
    FakeReply slowSearch = FakeReply::json(R"({"data":[]})");
    slowSearch.behaviour = FakeReply::Behaviour::HangBeforeReply;
    const struct
    {
        const char *what;
        // Applied to the board when "Verificando pedidos" arrives; categoriesPosted is what must
        // reach the courier fake.
        std::function<void(AutoDispatchSettings &)> change;
        QStringList categoriesPosted;
    } cases[] = {
        {"switch turned off", [](AutoDispatchSettings &s) { s.enabled = false; }, {}},
        {"switch left on, category changed",
         [](AutoDispatchSettings &s) { s.category = QStringLiteral("Carro"); },
         {QStringLiteral("Carro")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute("DELETE FROM PEDIDOS");
        const qint64 order = addOrder(QStringLiteral("S1"));
        HttpsFake market;
        market.setReply("POST", "/alfredo/auth/token",
                        FakeReply::json(R"({"data":{"access_token":"tok","expires_in":3600}})"));
        market.setReply("GET", "/alfredo/orders/search", slowSearch);
        HttpsFake platform;
        platform.setReply("POST", "/api/integracao/abrirEntrega",
                          FakeReply::json(R"({"response":{"id_mch":"9"}})"));
        MarketplaceSettings marketSettings = marketplaceSettings();
        marketSettings.baseUrl = market.baseUrl();
        CourierSettings platformSettings = courierSettings();
        platformSettings.baseUrl = platform.baseUrl();

        // The runner and start both begin from dispatchOn(), so only the change handed over during
        // the check can make the outcome differ.
        AutoDispatchSettings board = dispatchOn().dispatch;
        CheckRunner runner(db(), marketSettings, platformSettings, clock);
        runner.setSignedIn(true);
        runner.setDispatchSettings(board);
        QObject::connect(&runner, &CheckRunner::statusText, [&](const QString &text) {
            if (text == u"Verificando pedidos") {
                // The window hands every change over as it happens.
                c.change(board);
                runner.setDispatchSettings(board);
                // The search is released only after the new settings are handed over, so the
                // dispatch begins after the change.
                market.release();
            }
        });
        QEventLoop loop;
        QObject::connect(&runner, &CheckRunner::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        ASSERT_TRUE(runner.start(dispatchOn()));
        loop.exec();

        ASSERT_FALSE(runner.isRunning());
        QStringList categories;
        // Collects categoria_nome from every booking post; the list stays empty when the switch is
        // off.
        for (const RecordedRequest &r : platform.requests())
            categories << QJsonDocument::fromJson(r.body)
                              .object()
                              .value(QStringLiteral("categoria_nome"))
                              .toString();
        EXPECT_EQ(categories, c.categoriesPosted);
        // The order is marked MACHINE only when it was booked.
        EXPECT_EQ(markOf(order), c.categoriesPosted.isEmpty() ? QString() : QStringLiteral("MACHINE"));
    }
}

// The worker reads the settings handed over without waiting for this thread: the booking goes out
// while this thread turns no event loop at all.
TEST_F(CycleTest, TheWorkerBooksWithTheSettingsHandedOverWithoutWaitingForThisThread)
{
    const qint64 order = addOrder(QStringLiteral("D1"));
    CheckRunner runner(db(), marketplaceSettings(), courierSettings(), clock);
    runner.setSignedIn(true);
    AutoDispatchSettings moto = dispatchOn().dispatch;
    moto.category = QStringLiteral("Moto");
    runner.setDispatchSettings(moto);
    CheckInput started = dispatchOn();
    // start gets Carro while the hand-over says Moto, so a Moto booking shows that the hand-over
    // wins over the start input.
    started.dispatch.category = QStringLiteral("Carro"); // older than the hand-over
    ASSERT_TRUE(runner.start(started));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Waits by sleeping rather than turning an event loop, so a worker that needed this thread to
    // read its settings would miss the deadline.
    while (courier.requests().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(courier.requests().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(courier.requests().front().body)
                  .object()
                  .value(QStringLiteral("categoria_nome"))
                  .toString(),
              QStringLiteral("Moto"));
    QEventLoop loop;
    QObject::connect(&runner, &CheckRunner::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // Waits for finished only while the check still runs, then reads the order's mark.
    if (runner.isRunning())
        loop.exec();
    EXPECT_EQ(markOf(order), QStringLiteral("MACHINE"));
}
