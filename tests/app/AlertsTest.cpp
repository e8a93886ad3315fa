// The counter's alerts as the main window drives them: real checks against the HTTPS fakes, the
// sound through the platform, the acknowledgement by a click or a key, and the question about a
// booking whose outcome is unknown.
#include "alerts/AlertCenter.h"
#include "alerts/TrayIcon.h"
#include "app/CheckSchedule.h"
#include "board/OrderBoard.h"
#include "board/OrderGrid.h"
#include "common/HttpClient.h"
#include "cycle/FollowUpRunner.h"
#include "store/DeliveriesStore.h"
#include "store/PreferencesStore.h"
#include "support/FakeServices.h"
#include "support/HttpsFake.h"
#include "support/MainWindowHarness.h"
#include "support/Orders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// The marketplace's sign-in reply: a token valid for 3600 seconds.
const QByteArray token = R"({"data":{"access_token":"tok","expires_in":3600}})";
// The courier platform's reply to a booking post, carrying id_mch "9".
const QByteArray booked = R"({"response":{"id_mch":"9"}})";

class Alerts : public ::testing::Test
{
protected:
    Alerts()
    {
        // Seeds a marketplace credentials row and a company row, so checks sign in and bookings
        // can be posted.
        h.db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
        h.db().execute("INSERT INTO EMPRESA (IDMACHINE, NOME, EMAIL, SENHA, LAT, LNG, STATUS) "
                       "VALUES ('5', 'Cantina', 'loja@exemplo.com.br', 'pw', '-23', '-51', 'A')");
        // By default the marketplace search returns no orders; offerOneOrder replaces this reply.
        marketplace.setReply("POST", "/alfredo/auth/token", FakeReply::json(token));
        marketplace.setReply("GET", "/alfredo/orders/search", FakeReply::json(R"({"data":[]})"));
        courier.setReply("POST", "/api/integracao/abrirEntrega", FakeReply::json(booked));
        // One category and one payment option, so the form has values to send in a booking.
        h.find<QComboBox>("ComboBoxCategorias")->addItems({QStringLiteral("Moto")});
        h.find<QComboBox>("ComboBoxPagamentos")->addItems({QStringLiteral("Faturado")});
        h.form().show();
        h.signInFace();
    }

    // One marketplace order "M1" created now, as the search and the detail give it.
    void offerOneOrder()
    {
        // The order is created at the real current time, in the same format the fake's other
        // fields use.
        const QByteArray now =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        marketplace.setReply(
            "GET", "/alfredo/orders/search",
            FakeReply::json(R"({"data":[{"order_id":"M1","created_at":")" + now +
                            R"(","is_read":true,"is_ready":false,"order_is_pickup":false}]})"));
        marketplace.setReply(
            "GET", "/alfredo/orders/M1",
            FakeReply::json(
                R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,"is_delivered":false,)"
                R"("created_at":")" +
                now +
                R"(","user":{"name":"Maria","surname":"Silva","address":{"street_name":"R","number":"1",)"
                R"("complement":"","reference":"","phone":"44","mobile_phone":"","city_name":"C","state_uf":"PR",)"
                R"("latitude":"-23","longitude":"-51"}}}})"));
    }

    bool runCheck()
    {
        // Calls the check timer's slot directly, then waits up to 15 seconds for the check to end;
        // false means it did not end in time.
        h.form().checkSchedule().TimerDeliveryTimer();
        return waitFor([&] { return !h.form().checkRunning(); }, 15000);
    }

    // An order whose post went out just before the program was killed: a record, no mark.
    qint64 orderPostedBeforeAKill(const QString &number)
    {
        // ORIGEM 1, one hour old, and no ID_MCH: an order with no mark.
        h.db().execute("INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, CLIENTE, DATAHORA) VALUES (1, :N, 'Ana', "
                       "strftime('%Y-%m-%d %H:%M:%S', 'now', '-1 hours'))",
                       {{":N", number}});
        const qint64 id = h.db().query("SELECT MAX(ID) AS ID FROM PEDIDOS").integer(0, u"ID");
        // IF NOT EXISTS lets this work whether or not the schema already has the table.
        h.db().execute(
            "CREATE TABLE IF NOT EXISTS SOLICITACOES_PENDENTES (ID INTEGER PRIMARY KEY, DATAHORA TEXT)");
        // A pending row with the order's ID and no DATAHORA is what marks the post as sent with no
        // known outcome.
        h.db().execute("INSERT INTO SOLICITACOES_PENDENTES (ID) VALUES (:ID)", {{":ID", id}});
        return id;
    }

    QString markOf(qint64 id)
    {
        // Empty while the order has no mark; "MACHINE" once it counts as booked.
        return h.db().query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", id}}).text(0, u"ID_MCH");
    }

    int postsOf(const QByteArray &number)
    {
        int posts = 0;
        // Counts the booking posts whose body names "aiqfome <number>"; each bool adds 0 or 1.
        for (const RecordedRequest &r : courier.requests())
            posts +=
                r.path.startsWith("/api/integracao/abrirEntrega") && r.body.contains("aiqfome " + number);
        return posts;
    }

    HttpsFake courier;
    HttpsFake marketplace;
    MainWindowHarness h{servicesAt(courier, marketplace)};
    // Looked up once when the fixture is built and may be null, which is why tests assert on it
    // first.
    AlertCenter *center = h.form().findChild<AlertCenter *>();
    QLabel *countLine = h.find<QLabel>("Label6PEDIDOS");
};

} // namespace

TEST_F(Alerts, ANewOrderSoundsUntilAClickOrAKeyInTheWindow)
{
    ASSERT_NE(center, nullptr);
    offerOneOrder();
    ASSERT_TRUE(runCheck());
    // The check that stored the order played the alert once.
    EXPECT_EQ(h.platform.alertPlays, 1);
    EXPECT_TRUE(center->isActive());
    // One repeat interval later, a tick plays the alert a second time.
    h.clock.advance(AlertCenter::repeatSeconds);
    center->tick();
    EXPECT_EQ(h.platform.alertPlays, 2);

    // A click on the count label acknowledges the alert, and later ticks play nothing.
    QTest::mouseClick(countLine, Qt::LeftButton);
    EXPECT_FALSE(center->isActive());
    h.clock.advance(AlertCenter::repeatSeconds);
    center->tick();
    EXPECT_EQ(h.platform.alertPlays, 2);

    // The next check finds the order stored: nothing new, no alert.
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(h.platform.alertPlays, 2);

    // A fresh alert, acknowledged this time by a key press in the window instead of a click.
    center->orderStored(StoredOrder{QStringLiteral("M2"), QStringLiteral("Ana"), QString()});
    QTest::keyClick(&h.form(), Qt::Key_Shift);
    EXPECT_FALSE(center->isActive());
}

// A question left for later comes back with a later acknowledgement; the click that acknowledges
// must still reach what it clicked, or a counter with a question pending could never tick a box.
TEST_F(Alerts, TheAcknowledgingClickStillReachesWhatItClicks)
{
    offerOneOrder();
    ASSERT_TRUE(runCheck());
    ASSERT_TRUE(center->isActive());
    auto *box = h.find<QCheckBox>("CheckBoxRebimentoAutomatico");
    const bool before = box->isChecked();
    // Pressing alone does not acknowledge; the release does, and the checkbox still toggles.
    QTest::mousePress(box, Qt::LeftButton);
    EXPECT_TRUE(center->isActive()) << "acknowledged once the click is whole";
    QTest::mouseRelease(box, Qt::LeftButton);
    EXPECT_FALSE(center->isActive());
    EXPECT_NE(box->isChecked(), before);
}

TEST_F(Alerts, AnUnknownBookingIsNotPostedAgainAndTheAnswerSettlesIt)
{
    ASSERT_NE(center, nullptr);
    // Automatic booking is switched on, so the test shows it still leaves an order of unknown
    // outcome alone.
    h.find<QCheckBox>("CheckBoxRebimentoAutomatico")->setChecked(true);
    const struct
    {
        const char *what;
        QByteArray number;
        // Indexes into the buttons checked below: 0 "Solicitar de novo", 1 "Já está solicitado", 2
        // "Decidir depois".
        QList<int> answers; // none: Escape or the close box
        int posts;
        bool settled;
    } cases[] = {
        {"Já está solicitado: seen on the platform", "K1", {1}, 0, true},
        {"Solicitar de novo: posted again now", "K2", {0}, 1, true},
        {"Decidir depois: still unknown", "K3", {2}, 0, false},
        {"Escape: decides nothing", "K4", {}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own order number, so posts are counted per case.
        const qint64 id = orderPostedBeforeAKill(QString::fromLatin1(c.number));
        h.messages.asked.clear();
        ASSERT_TRUE(runCheck());
        EXPECT_EQ(postsOf(c.number), 0) << "the automatic dispatch does not post it";
        EXPECT_TRUE(center->isActive());
        // A second check while the alert stands does not ask yet; the question waits for the
        // acknowledgement.
        ASSERT_TRUE(runCheck());
        EXPECT_TRUE(h.messages.asked.isEmpty()) << "asked only once somebody is there";

        // The harness's message box takes these answers in order when the question comes.
        h.messages.choiceAnswers = c.answers;
        QTest::mouseClick(countLine, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !h.messages.asked.isEmpty(); }, 5000));
        EXPECT_EQ(h.messages.asked,
                  QStringList{QStringLiteral("Não sabemos se a Trevant recebeu o pedido aiqfome "
                                             "%1. Confira na página de gestão.")
                                  .arg(QString::fromLatin1(c.number))});
        EXPECT_EQ(h.messages.choiceButtons,
                  (QStringList{QStringLiteral("Solicitar de novo"), QStringLiteral("Já está solicitado"),
                               QStringLiteral("Decidir depois")}));
        // A settled order is marked "MACHINE" and its pending row is gone; otherwise both stay as
        // they were.
        if (c.settled) {
            ASSERT_TRUE(waitFor([&] { return markOf(id) == u"MACHINE"; }, 10000));
            EXPECT_FALSE(h.db().hasRow("SELECT ID FROM SOLICITACOES_PENDENTES"));
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(markOf(id), QString());
            EXPECT_TRUE(h.db().hasRow("SELECT ID FROM SOLICITACOES_PENDENTES"));
        }
        EXPECT_EQ(postsOf(c.number), c.posts);

        h.messages.asked.clear();
        // After the answer, the next check posts nothing new for this order.
        ASSERT_TRUE(runCheck());
        EXPECT_EQ(postsOf(c.number), c.posts) << "never posted again by itself";
        EXPECT_FALSE(center->isActive()) << "put off: not at the next check";
        // Put off: once its minutes are up a check alerts again, and the acknowledgement asks.
        h.clock.advance(AlertCenter::putOffMinutes * 60);
        ASSERT_TRUE(runCheck());
        // Once putOffMinutes have passed, only the orders still unsettled alert again.
        EXPECT_EQ(center->isActive(), !c.settled);
        if (!c.settled) {
            // Answering "Já está solicitado" settles it, so the case ends with the order marked.
            h.messages.choiceAnswers = {1};
            QTest::mouseClick(countLine, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return markOf(id) == u"MACHINE"; }, 5000));
        }
        // The rows are cleared, so each case starts with an empty order table and no pending
        // posts.
        h.db().execute("DELETE FROM SOLICITACOES_PENDENTES");
        h.db().execute("DELETE FROM PEDIDOS");
        QCoreApplication::processEvents();
    }
}

// A booking made again that fails is told as the checks' bookings are; the second status panel
// keeps saying what the check did.
TEST_F(Alerts, ABookingMadeAgainThatFailsIsNotifiedAndLeavesTheChecksPanel)
{
    ASSERT_NE(center, nullptr);
    auto *tray = h.form().findChild<TrayIcon *>();
    QStringList notified;
    // Records every tray notification, so the text told about the retried booking can be checked.
    QObject::connect(tray, &TrayIcon::notified, &h.form(),
                     [&notified](const QString &text) { notified << text; });
    // The status panel whose text is expected to still describe the check after the retry.
    auto *panel = h.find<QLabel>("StatusPanel1");
    const struct
    {
        const char *what;
        QByteArray number;
        FakeReply reply;
        QString notice;
        bool askedAgain;
    } cases[] = {
        {"refused", "R1", FakeReply::json(R"({"response":{"erros":["Sem saldo"]}})"),
         QStringLiteral("Falha ao solicitar entregador — pedido aiqfome R1: "), false},
        {"unknown again", "R2", FakeReply::json("<html>Bad gateway</html>", 502),
         QStringLiteral("Não sabemos se a Trevant recebeu o pedido aiqfome R2."), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        courier.setReply("POST", "/api/integracao/abrirEntrega", c.reply);
        orderPostedBeforeAKill(QString::fromLatin1(c.number));
        ASSERT_TRUE(runCheck());
        const QString checkText = panel->text();
        ASSERT_FALSE(checkText.isEmpty());
        notified.clear();
        h.messages.asked.clear();
        // Answer 0, "Solicitar de novo", posts the booking again when the click acknowledges.
        h.messages.choiceAnswers = {0};
        QTest::mouseClick(countLine, Qt::LeftButton);
        // Waits for that single post and for a notice about it.
        ASSERT_TRUE(waitFor([&] { return postsOf(c.number) == 1 && !notified.isEmpty(); }, 10000));
        EXPECT_TRUE(notified.last().startsWith(c.notice)) << notified.join(u'|').toStdString();
        EXPECT_EQ(panel->text(), checkText);
        // Either way it alerts; only an unknown outcome is asked about again.
        EXPECT_TRUE(center->isActive());
        h.messages.asked.clear();
        h.messages.choiceAnswers = {2};
        QTest::mouseClick(countLine, Qt::LeftButton);
        // When no question is expected, the 300 ms wait is meant to time out and return false.
        EXPECT_EQ(waitFor([&] { return !h.messages.asked.isEmpty(); }, c.askedAgain ? 5000 : 300),
                  c.askedAgain);
        h.db().execute("DELETE FROM SOLICITACOES_PENDENTES");
        h.db().execute("DELETE FROM PEDIDOS");
        QCoreApplication::processEvents();
    }
}

// After the booking: a courier nobody accepts past the booking's time alerts once; a courier the
// platform cancels alerts once, and the acknowledgement asks whether to book another.
TEST_F(Alerts, ACourierNobodyAcceptsOrThePlatformCancelsAlertsOnceAndTheAnswerIsCarriedOut)
{
    ASSERT_NE(center, nullptr);
    auto *followUp = h.form().findChild<FollowUpRunner *>();
    ASSERT_NE(followUp, nullptr);
    auto *tray = h.form().findChild<TrayIcon *>();
    QStringList notified;
    QObject::connect(tray, &TrayIcon::notified, &h.form(),
                     [&notified](const QString &text) { notified << text; });
    // A round with the replies as they stand; the end of a check may have started one already.
    const auto round = [&] {
        if (!waitFor([&] { return !followUp->isRunning(); }, 10000))
            return false;
        QSignalSpy ended(followUp, &FollowUpRunner::roundEnded);
        if (!followUp->runNow() && !followUp->isRunning())
            return false;
        return ended.wait(10000);
    };
    const struct
    {
        const char *what;
        QByteArray number;
        QList<int> answers;
        int posts;
    } cases[] = {
        {"Solicitar de novo: another courier now", "C1", {0}, 1},
        {"Não: nothing posted", "C2", {1}, 0},
        {"Decidir depois: asked again at the next acknowledgement", "C3", {2}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString number = QString::fromLatin1(c.number);
        // The order is already marked "MACHINE": a courier was booked for it.
        h.db().execute(
            "INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, CLIENTE, DATAHORA, ID_MCH) VALUES (1, :N, 'Ana', "
            "strftime('%Y-%m-%d %H:%M:%S', 'now', '-1 hours'), 'MACHINE')",
            {{":N", number}});
        const qint64 id = h.db().query("SELECT MAX(ID) AS ID FROM PEDIDOS").integer(0, u"ID");
        // The booking's time is six minutes in the past, so it is overdue.
        const QDateTime due = h.clock.now().addSecs(-6 * 60);
        // The delivery's platform id is "77" followed by the order number, e.g. "77C1", which is
        // also the id in the status path below.
        DeliveriesStore(h.db()).add({id,
                                     number,
                                     QStringLiteral("77") + number,
                                     due.toString(QStringLiteral("dd/MM/yyyy")),
                                     due.toString(QStringLiteral("HH:mm")),
                                     QStringLiteral("Moto"),
                                     {},
                                     {},
                                     true,
                                     {}});
        const QByteArray path = "/api/integracao/v1/request/77" + c.number;
        // "SEARCHING": the platform has not found a courier yet.
        courier.setReply("GET", path, FakeReply::json(R"({"request_id":"77","full_code":"SEARCHING"})"));

        // The checks' own notices may come between.
        const auto about = [&] { return notified.filter(QStringLiteral("aiqfome ") + number); };
        notified.clear();
        ASSERT_TRUE(round());
        EXPECT_EQ(about(),
                  QStringList{QStringLiteral("Nenhum entregador aceitou o pedido aiqfome ") + number});
        EXPECT_TRUE(center->isActive());
        QTest::mouseClick(countLine, Qt::LeftButton);
        // A second round with the same reply adds no second notice for this booking.
        ASSERT_TRUE(round());
        EXPECT_EQ(about().size(), 1) << "once per booking";
        EXPECT_FALSE(center->isActive());

        // The status now carries a cancellation with its reason, which the notice quotes.
        courier.setReply(
            "GET", path,
            FakeReply::json(R"({"data":{"request_id":"77","cancellation":[{"cancelled_at":)"
                            R"("2024-03-15T14:30:00Z","cancelled_reason":"Sem entregadores"}]}})"));
        ASSERT_TRUE(round());
        const QString cancelled =
            QStringLiteral("Entrega do pedido aiqfome %1 cancelada pela Trevant: Sem entregadores")
                .arg(number);
        EXPECT_EQ(about().last(), cancelled);
        EXPECT_TRUE(center->isActive());
        ASSERT_TRUE(round());
        EXPECT_EQ(about().size(), 2) << "once per booking";

        h.messages.asked.clear();
        h.messages.choiceAnswers = c.answers;
        QTest::mouseClick(countLine, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !h.messages.asked.isEmpty(); }, 5000));
        // The question is the cancellation notice followed by a blank line and "Solicitar outro
        // entregador?".
        EXPECT_EQ(h.messages.asked,
                  QStringList{cancelled + QStringLiteral("\n\nSolicitar outro entregador?")});
        EXPECT_EQ(h.messages.choiceButtons,
                  (QStringList{QStringLiteral("Solicitar de novo"), QStringLiteral("Não"),
                               QStringLiteral("Decidir depois")}));
        // Only when a new post is expected does the test wait for it; the 100 ms pause then gives
        // an unexpected post time to show up.
        if (c.posts) {
            ASSERT_TRUE(waitFor([&] { return postsOf(c.number) == 1; }, 10000));
        }
        QTest::qWait(100);
        EXPECT_EQ(postsOf(c.number), c.posts);
        // Each new courier is a delivery row of its own: 1 + posts rows for the order.
        EXPECT_EQ(h.db()
                      .query("SELECT COUNT(*) AS N FROM ENTREGAS WHERE PEDIDO = :ID", {{":ID", id}})
                      .integer(0, u"N"),
                  1 + c.posts)
            << "the new courier is a booking of its own";

        // Not with the next alert's acknowledgement; only the one put off, once its minutes are up,
        // alerts and is asked about again.
        const bool putOff = c.answers == QList<int>{2};
        h.messages.asked.clear();
        h.messages.choiceAnswers = {1};
        // A new alert, whose acknowledgement must not bring back the cancellation question.
        center->orderStored(StoredOrder{QStringLiteral("X"), QStringLiteral("Ana"), QString()});
        QTest::mouseClick(countLine, Qt::LeftButton);
        EXPECT_FALSE(waitFor([&] { return !h.messages.asked.isEmpty(); }, 300));
        // After putOffMinutes, only the put-off case alerts again and adds a third notice; the
        // others stay at two.
        h.clock.advance(AlertCenter::putOffMinutes * 60);
        ASSERT_TRUE(round());
        EXPECT_EQ(center->isActive(), putOff);
        EXPECT_EQ(about().size(), putOff ? 3 : 2);
        QTest::mouseClick(countLine, Qt::LeftButton);
        EXPECT_EQ(waitFor([&] { return !h.messages.asked.isEmpty(); }, putOff ? 5000 : 300), putOff);
        EXPECT_EQ(postsOf(c.number), c.posts);
    }
}

// An order the marketplace cancelled alerts once; with a courier coming, the acknowledgement offers
// the platform's page, where the delivery can be cancelled.
TEST_F(Alerts, AnOrderTheMarketplaceCancelledAlertsOnceAndOffersThePlatformsPage)
{
    ASSERT_NE(center, nullptr);
    auto *tray = h.form().findChild<TrayIcon *>();
    QStringList notified;
    QObject::connect(tray, &TrayIcon::notified, &h.form(),
                     [&notified](const QString &text) { notified << text; });
    // X1 is reported twice and told once; X2 has a courier on the way.
    center->orderCancelled(1, QStringLiteral("X1"), false);
    center->orderCancelled(1, QStringLiteral("X1"), false);
    center->orderCancelled(2, QStringLiteral("X2"), true);
    EXPECT_EQ(notified,
              (QStringList{QStringLiteral("Pedido aiqfome X1 cancelado pelo aiqfome"),
                           QStringLiteral("Pedido aiqfome X2 cancelado pelo aiqfome — há entregador "
                                          "solicitado na Trevant")}));
    EXPECT_TRUE(center->isActive());
    h.messages.asked.clear();
    h.messages.choiceAnswers = {0};
    // Answer 0, "Abrir na Trevant", opens the platform's page, whose address is checked below.
    QTest::mouseClick(countLine, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !h.messages.asked.isEmpty(); }, 5000));
    EXPECT_EQ(h.messages.asked.size(), 1) << "only the order with a courier coming";
    EXPECT_TRUE(h.messages.asked.first().contains(u"aiqfome X2"));
    EXPECT_EQ(h.messages.choiceButtons,
              (QStringList{QStringLiteral("Abrir na Trevant"), QStringLiteral("Fechar")}));
    ASSERT_FALSE(h.platform.openedPages.isEmpty());
    EXPECT_TRUE(h.platform.openedPages.last().endsWith(u"/solicitacao/gestaoPedido"));
}

// The follow-up's rounds tell of the courier platform as the checks' bookings do; a round that
// asked nothing, or reached the platform before losing it, tells nothing.
TEST_F(Alerts, FollowUpRoundsFeedTheCourierPlatformsOutageNotice)
{
    ASSERT_NE(center, nullptr);
    auto *tray = h.form().findChild<TrayIcon *>();
    QStringList notified;
    QObject::connect(tray, &TrayIcon::notified, &h.form(),
                     [&notified](const QString &text) { notified << text; });
    // Feeds the center follow-up results directly: how many bookings were asked about and how many
    // went unreached.
    const auto round = [&](int asked, int unreachable) {
        FollowUpResult result;
        result.asked = asked;
        result.unreachable = unreachable;
        center->followUpEnded(result);
    };
    // The notice comes only at the fifth round, the third in which every ask went unreached; the
    // (0, 0) and (3, 1) rounds did not restart that run.
    round(1, 1);
    round(0, 0);
    round(3, 1);
    round(1, 1);
    EXPECT_TRUE(notified.isEmpty());
    round(1, 1);
    ASSERT_EQ(notified.size(), 1);
    EXPECT_TRUE(notified.first().startsWith(u"Trevant sem conexão desde ")) << notified.first().toStdString();
    // A round with all asks answered brings the recovery notice.
    round(2, 0);
    EXPECT_EQ(notified.last(), QStringLiteral("Trevant conectada novamente"));
}

// For a desktop without a tray: the tray's settings are the board's context menu too, over a card
// (below the card's own entry) and over the board's empty part, and they are the same settings.
TEST_F(Alerts, EveryTraySettingIsAlsoInTheBoardsContextMenu)
{
    // Separators are written as "—", so they can be compared with the tray's list.
    const auto menuTexts = [](const QMenu *menu) {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    };
    auto *tray = h.form().findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    QStringList settings;
    for (const QAction *action : tray->settings())
        settings << (action->isSeparator() ? QStringLiteral("—") : action->text());
    // The tray's settings, without its own "Abrir" and "Sair" entries, are what the board's menus
    // must show.
    for (const char *expected : {"Som de alerta", "Imprimir etiqueta dos pedidos novos", "Abrir registro"})
        EXPECT_TRUE(settings.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(settings.contains(QStringLiteral("Abrir")));
    EXPECT_FALSE(settings.contains(QStringLiteral("Sair")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.form()));
    auto *menu = h.find<QMenu>("CardMenu");

    // No orders: the grid is hidden and the click lands on the order panel.
    auto *panel = h.find<QWidget>("PanelPedidos");
    // A point near the bottom of the order panel, which the panel itself receives while the grid
    // is hidden.
    const QPoint beside(panel->width() / 2, panel->height() - 20);
    QContextMenuEvent onPanel(QContextMenuEvent::Mouse, beside, panel->mapToGlobal(beside));
    QApplication::sendEvent(panel, &onPanel);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menuTexts(menu), settings);
    menu->hide();

    // One order is inserted and the board reopened; the orders timer then fills the grid with one
    // card.
    insertOrder(h.db(), {.IDPEDIDO = QStringLiteral("111"),
                         .CLIENTE = QStringLiteral("Ana"),
                         .age = QStringLiteral("-1 hours")});
    h.board().reopen();
    h.form().TimerPedidosTimer();
    auto *grid = h.find<OrderGrid>("DBCtrlGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QPoint onCard = grid->visualRect(grid->model()->index(0, 0)).center();
    QContextMenuEvent overCard(QContextMenuEvent::Mouse, onCard, grid->viewport()->mapToGlobal(onCard));
    QApplication::sendEvent(grid->viewport(), &overCard);
    ASSERT_TRUE(menu->isVisible());
    // Over a card the menu lists the card's own entries, then a separator, then the same settings.
    EXPECT_EQ(menuTexts(menu), QStringList({QStringLiteral("Imprimir etiqueta"),
                                            QStringLiteral("Acompanhar entrega"), QStringLiteral("—")}) +
                                   settings);

    // The same setting: switched off from the board, it is off in the tray and remembered.
    QAction *sound = nullptr;
    // The sound switch is found by objectName, not by its place in the menu.
    for (QAction *action : menu->actions())
        if (action->objectName() == QStringLiteral("TraySomDeAlerta"))
            sound = action;
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->isChecked());
    sound->trigger();
    menu->hide();
    // Triggered from the board, the switch is off in the tray menu too, where it is the second
    // action.
    EXPECT_FALSE(tray->menu()->actions().at(1)->isChecked());
    // The change is stored in the preferences, so it is kept across runs.
    EXPECT_FALSE(PreferencesStore(h.db()).alertSound());
}
