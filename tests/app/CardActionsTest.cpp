// Clicks on a card and on the header: the dispatch dialog and the two web pages.
#include "app/TMainForm.h"
#include "board/OrderBoard.h"
#include "board/OrderCardDelegate.h"
#include "board/OrderGrid.h"
#include "common/HttpClient.h"
#include "dispatch/DeliveryTrackingDialog.h"
#include "dispatch/TFEntrega.h"
#include "report/DayReportWindow.h"
#include "store/DeliveriesStore.h"
#include "store/HistoryStore.h"
#include "support/FakeServices.h"
#include "support/HttpsFake.h"
#include "support/MainWindowHarness.h"
#include "support/Orders.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

class CardActions : public ::testing::Test
{
protected:
    CardActions()
    {
        // The order carries a longitude but no latitude, so the first test can check how a missing
        // field reaches the fee estimate; it is the only row in PEDIDOS, which later tests rely on
        // when they read row 0.
        insertOrder(h.db(), {.IDPEDIDO = QStringLiteral("12345"),
                             .CLIENTE = QStringLiteral("Ana Souza"),
                             .TELEFONE = QStringLiteral("44999990000"),
                             .ENDERECO = QStringLiteral("Rua A, 1"),
                             .LONGITUDE = QStringLiteral("-51.9"),
                             .age = QStringLiteral("-1 hours")});
        // Signs in, shows the window and waits until it is exposed, so later clicks and geometry
        // queries work on a real on-screen viewport.
        h.signInFace();
        h.form().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&h.form()));
        h.board().reopen();
        // Runs the refresh slot directly instead of waiting for the timer, and the event pass
        // after it lets the board lay out the card before any test clicks it.
        h.form().TimerPedidosTimer();
        QApplication::processEvents();
    }

    // A click on the request picture of the current card.
    void clickRequestImage()
    {
        auto *grid = h.find<OrderGrid>("DBCtrlGrid1");
        // The card's rectangle comes from the grid's current index, so the click always lands on
        // the card just loaded by the constructor.
        const QRect card = grid->visualRect(grid->currentIndex());
        // CardGeometry splits the card's rectangle into its regions; clicking the centre of the
        // request image avoids its edges.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CardGeometry(card).requestImage.center());
    }

    // Declared before h because members are built in declaration order and the harness is
    // constructed pointing at this fake; tests read the requests it recorded.
    HttpsFake courier;
    MainWindowHarness h{courierAt(courier)};
    // Both references are taken from h, so they must stay declared after it.
    TFEntrega &entrega = h.entrega();
    QTimer *refresh = h.find<QTimer>("TimerPedidos");
};

} // namespace

TEST_F(CardActions, TheRequestImageOpensTheDialogForTheCardsOrder)
{
    QString header;
    QString timeLine;
    bool refreshStopped = false;
    // The dialog blocks the click until it closes, so the inspection is scheduled beforehand and
    // runs inside the dialog's own loop; the checks after the click only see what this lambda
    // stored.
    QTimer::singleShot(50, &entrega, [&] {
        header = entrega.findChild<QLabel *>(QStringLiteral("Label_IDPEDIDO"))->text();
        timeLine = entrega.findChild<QLabel *>(QStringLiteral("LabelDATAHORA"))->text();
        // The board refresh must be stopped while the dialog is open.
        refreshStopped = !refresh->isActive();
        // Closing waits for the estimate's answer, as the blocked window did.
        EXPECT_TRUE(waitFor(
            [&] { return entrega.findChild<QPushButton *>(QStringLiteral("Button4"))->isEnabled(); }));
        // Rejecting closes the dialog and lets clickRequestImage return.
        entrega.reject();
    });
    clickRequestImage();
    EXPECT_EQ(header, QStringLiteral("\U0001F9FE aiqfome 12345"));
    EXPECT_TRUE(timeLine.startsWith(QStringLiteral("🕗 "))) << timeLine.toStdString();
    EXPECT_TRUE(refreshStopped);
    EXPECT_TRUE(refresh->isActive()) << "closing the dialog switches the refresh back on";
    // An interval of 1 ms after closing means the board refreshes almost at once, unlike the 2000
    // ms normal cadence seen in the next test.
    EXPECT_EQ(refresh->interval(), 1);
    ASSERT_FALSE(courier.requests().isEmpty()) << "the dialog asked for the fee";
    // Only the first request is parsed, the fee estimate sent when the dialog opened; its query
    // string carries the destination coordinates.
    const QUrlQuery estimate(QString::fromUtf8(courier.requests().first().query));
    EXPECT_EQ(estimate.queryItemValue(QStringLiteral("lat_desejado")), QString())
        << "a null field reaches the dialog as empty text";
    EXPECT_EQ(estimate.queryItemValue(QStringLiteral("lng_desejado")), QStringLiteral("-51.9"));
}

TEST_F(CardActions, WithAutomaticDispatchOnTheRequestImageDoesNothing)
{
    // With automatic dispatch on, a refresh tick must leave no card whose request image reacts to
    // a click, which the assert checks before clicking.
    h.find<QCheckBox>("CheckBoxRebimentoAutomatico")->setChecked(true);
    h.form().TimerPedidosTimer();
    ASSERT_EQ(h.board().currentRequestClickable(), 0);
    bool opened = false;
    // Closes the dialog should it open, so a fault fails the test rather than hanging it.
    QObject::connect(&entrega, &TFEntrega::opened, &entrega, [&] {
        opened = true;
        // The reject is queued with a zero delay so it runs once the dialog's loop is running, not
        // from inside the signal that announces the opening.
        QTimer::singleShot(0, &entrega, &TFEntrega::reject);
    });
    clickRequestImage();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(courier.requests().isEmpty());
    EXPECT_TRUE(refresh->isActive());
    // The normal 2000 ms interval stays untouched because no dialog stopped and restarted the
    // refresh.
    EXPECT_EQ(refresh->interval(), 2000);
}

TEST_F(CardActions, TheLogosOpenTheirPages)
{
    // Emits the signal directly rather than clicking the logo; the platform fake records every
    // page opened, so exactly one entry is expected.
    emit h.board().marketplaceLogoClicked();
    ASSERT_EQ(h.platform.openedPages.size(), 1);
    EXPECT_TRUE(h.platform.openedPages.at(0).endsWith(QStringLiteral("/pedidos")));
}

// "Acompanhar entrega" over the card of an order with a booking: what the follow-up last heard,
// the phone to copy, and the platform's page.
TEST_F(CardActions, FollowingTheDeliveryShowsWhatThePlatformSaidOfTheLatestBooking)
{
    auto *grid = h.find<OrderGrid>("DBCtrlGrid1");
    auto *menu = h.find<QMenu>("CardMenu");
    // Opens the card menu over the current card's centre and returns the follow-up action found by
    // object name; it is rebuilt on each call, so its enabled state reflects the deliveries the
    // board knows at that moment.
    const auto entry = [&] {
        const QPoint onCard = grid->visualRect(grid->currentIndex()).center();
        QContextMenuEvent overCard(QContextMenuEvent::Mouse, onCard, grid->viewport()->mapToGlobal(onCard));
        QApplication::sendEvent(grid->viewport(), &overCard);
        QAction *follow = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == u"CardMenuAcompanharEntrega")
                follow = action;
        // The menu is hidden again so that no open popup is left behind between calls.
        menu->hide();
        return follow;
    };
    ASSERT_NE(entry(), nullptr);
    EXPECT_FALSE(entry()->isEnabled()) << "no booking yet";

    const qint64 order = h.db().query("SELECT ID FROM PEDIDOS").integer(0, u"ID");
    DeliveriesStore bookings(h.db());
    // The last field, "9.90", is the booking's estimate, which the dialog later shows as R$ 9,90
    // next to the final value from the progress update.
    bookings.add({order,
                  QStringLiteral("12345"),
                  QStringLiteral("88"),
                  {},
                  {},
                  QStringLiteral("Moto"),
                  {},
                  {},
                  false,
                  QStringLiteral("9.90")});
    // Times are built on today's date because clockText shows only hours and minutes for the same
    // day and prefixes the date otherwise.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    DeliveryProgress p;
    p.stage = QStringLiteral("saiu");
    p.courierName = QStringLiteral("João Silva");
    p.courierPhone = QStringLiteral("44999990000");
    p.plate = QStringLiteral("ABC1D23");
    p.model = QStringLiteral("CG 160");
    p.acceptedAt = today + QStringLiteral(" 14:21:10");
    p.atCounterAt = today + QStringLiteral(" 14:30:00");
    // The seconds are cut, not rounded: 14:33:59 is shown as 14:33.
    p.leftAt = today + QStringLiteral(" 14:33:59");
    p.finalValue = QStringLiteral("11.5");
    // The progress is attached to the latest booking of the order, so only the most recent
    // booking's follow-up is shown.
    bookings.update(bookings.latestOf(order), p);
    // The board learns of the booking only through setDeliveries, and the menu entry stays
    // disabled until it does.
    h.board().setDeliveries(bookings.onBoard());

    QAction *follow = entry();
    ASSERT_TRUE(follow->isEnabled());
    follow->trigger();
    DeliveryTrackingDialog *dialog = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (dialog = h.form().findChild<DeliveryTrackingDialog *>()) != nullptr; }, 5000));
    const auto text = [&](const char *name) {
        return dialog->findChild<QLabel *>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text("Situacao"), u"Situação: saiu");
    EXPECT_EQ(text("HoraAceita"), u"14:21");
    EXPECT_EQ(text("HoraNoLocal"), u"14:30");
    EXPECT_EQ(text("HoraSaiu"), u"14:33");
    // No delivery time was set, so its label shows the dash used for empty values.
    EXPECT_EQ(text("HoraEntregue"), u"—");
    EXPECT_EQ(text("Entregador"), u"João Silva");
    EXPECT_EQ(text("Veiculo"), u"CG 160, placa ABC1D23");
    EXPECT_EQ(text("Estimativa"), u"R$ 9,90");
    EXPECT_EQ(text("ValorFinal"), u"R$ 11,50");
    // The cancellation label is only created for a cancelled booking, so here it must be absent.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("MotivoCancelamento")), nullptr);
    dialog->findChild<QPushButton *>(QStringLiteral("CopiarTelefone"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"44999990000");
    dialog->findChild<QPushButton *>(QStringLiteral("AbrirNaTrevant"))->click();
    ASSERT_FALSE(h.platform.openedPages.isEmpty());
    EXPECT_TRUE(h.platform.openedPages.last().endsWith(u"/solicitacao/gestaoPedido"));
    dialog->close();
}

// "Relatório do dia" from the board's menu; the order found by its customer is followed there.
TEST_F(CardActions, TheDayReportOpensFromTheBoardsMenuAndFollowsTheOrderFound)
{
    const qint64 order = h.db().query("SELECT ID FROM PEDIDOS").integer(0, u"ID");
    // One imported history entry stamped now, so the day report counts it as imported today and
    // the search can find it by the customer's name.
    HistoryStore(h.db()).addImported(order, {QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"),
                                             QStringLiteral("12345"),
                                             QStringLiteral("Ana Souza"),
                                             {},
                                             {},
                                             {},
                                             {}});
    DeliveriesStore(h.db()).add(
        {order, QStringLiteral("12345"), QStringLiteral("88"), {}, {}, {}, {}, {}, true, {}});

    auto *grid = h.find<OrderGrid>("DBCtrlGrid1");
    // A point 5 px above the viewport's bottom lies below the only card, so the same CardMenu
    // opens with the board-wide entries instead of the card ones.
    const QPoint below(10, grid->viewport()->height() - 5);
    QContextMenuEvent offCard(QContextMenuEvent::Mouse, below, grid->viewport()->mapToGlobal(below));
    QApplication::sendEvent(grid->viewport(), &offCard);
    auto *menu = h.find<QMenu>("CardMenu");
    QAction *report = nullptr;
    for (QAction *action : menu->actions())
        if (action->objectName() == u"TrayRelatorioDoDia")
            report = action;
    menu->hide();
    ASSERT_NE(report, nullptr);
    report->trigger();
    DayReportWindow *window = h.form().findChild<DayReportWindow *>();
    ASSERT_NE(window, nullptr);
    // The report fills in after the window appears, so the wait covers both visibility and the
    // imported count of one.
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->report().imported == 1; }));

    // The lowercase search still matches "Ana Souza", so the search must ignore case.
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("Busca")), QStringLiteral("ana souza"));
    ASSERT_TRUE(waitFor([&] { return window->found().size() == 1; }));
    window->findChild<QPushButton *>(QStringLiteral("AcompanharEntrega"))->click();
    EXPECT_TRUE(waitFor([&] { return h.form().findChild<DeliveryTrackingDialog *>() != nullptr; }));
}

TEST(DeliveryTrackingTexts, TimesAndFeesAsTheCounterReadsThem)
{
    // A fixed date keeps the results independent of the day the test runs.
    const QDate today(2024, 3, 15);
    EXPECT_EQ(DeliveryTrackingDialog::clockText(QStringLiteral("2024-03-15 09:05:59"), today), u"09:05");
    // An earlier day gains a dd/MM prefix before the time.
    EXPECT_EQ(DeliveryTrackingDialog::clockText(QStringLiteral("2024-03-14 23:50:00"), today),
              u"14/03 23:50");
    EXPECT_EQ(DeliveryTrackingDialog::clockText(QString(), today), u"—");
    // Text that is no date-time gives the dash instead of an error.
    EXPECT_EQ(DeliveryTrackingDialog::clockText(QStringLiteral("ontem"), today), u"—");
    EXPECT_EQ(DeliveryTrackingDialog::feeText(QStringLiteral("12.5")), u"R$ 12,50");
    // Both a dot and a comma are accepted as the decimal separator, and the result always shows
    // two decimals.
    EXPECT_EQ(DeliveryTrackingDialog::feeText(QStringLiteral("7,9")), u"R$ 7,90");
    EXPECT_EQ(DeliveryTrackingDialog::feeText(QString()), u"—");
    EXPECT_EQ(DeliveryTrackingDialog::feeText(QStringLiteral("abc")), u"—");
}
