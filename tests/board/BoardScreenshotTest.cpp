// Renders a board with five orders in both dispatch modes, and the delivery's follow-up, with the
// program's theme, into PNG files that a person looks at.
#include "board/OrderBoard.h"
#include "board/OrderCardDelegate.h"
#include "board/OrderGrid.h"
#include "board/OrderListModel.h"
#include "dispatch/DeliveryTrackingDialog.h"
#include "support/Orders.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TestDatabase.h"
#include "ui/ImageCollection.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Adds one order to the screenshot board. Each C string becomes an optional text, so a null
// pointer stores a null column and "" stores an empty one. The age is passed on as text, such as
// "-5 hours".
void addOrder(Database &db, const char *idPedido, const char *cliente, const char *endereco, const char *age,
              const char *mark)
{
    // The null-versus-empty split matters here: order 100233 has no client and no mark, while
    // 100234 has an empty mark, and both must be rendered as stored.
    const auto text = [](const char *utf8) {
        return utf8 ? std::optional(QString::fromUtf8(utf8)) : std::nullopt;
    };
    insertOrder(db, {.IDPEDIDO = QString::fromUtf8(idPedido),
                     .CLIENTE = text(cliente),
                     .ENDERECO = text(endereco),
                     .ID_MCH = text(mark),
                     .age = text(age)});
}

// Renders the same panel three times: with automatic dispatch off, with it on, and with courier
// bookings on the cards and one order cancelled by the marketplace.
TEST(BoardScreenshot, FiveOrdersInBothDispatchModes)
{
    // The theme needs a widget application, not a bare core application. The assert expects
    // applyTabletDark to return an empty error text.
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(applyTabletDark(*application), QString());

    TestDatabase t;
    // Ages one hour apart give a fixed newest-first order. The marks MACHINE, JA ENTREGUE, null,
    // empty and null give one card of each kind.
    addOrder(t.db(), "100231", "Maria Aparecida", "Rua das Flores, 123 - Centro", "-5 hours", "MACHINE");
    addOrder(t.db(), "100232", "João Pedro", "Av. Brasil, 4500 - Zona 1", "-4 hours", "JA ENTREGUE");
    addOrder(t.db(), "100233", nullptr, "Rua Santos Dumont, 88 - Vila Operária", "-3 hours", nullptr);
    addOrder(t.db(), "100234", "Ana Beatriz Gonçalves de Oliveira",
             "Avenida Paranavaí, 1290, apto 32 bloco B - Jardim Alvorada, próximo ao mercado", "-2 hours",
             "");
    addOrder(t.db(), "100235", "Carlos Eduardo", "Rua Pioneiro José Custódio, 77", "-1 hours", nullptr);

    // The board reads through its own connection to the test file, while t.db() writes behind its
    // back, as another program would.
    Database db;
    ASSERT_TRUE(db.open(t.path()));
    RecordingMessageBoxes messages;
    ImageCollection images;
    // The board reads automatic through the lambda each time it asks, so the loop below switches
    // mode without rebuilding the board.
    bool automatic = false;

    // The lower part of the main window at its design width: the button row with the count
    // line, and the card grid four cards high.
    QWidget panel;
    panel.setObjectName(QStringLiteral("PanelPedidos"));
    auto *column = new QVBoxLayout(&panel);
    column->setContentsMargins(6, 10, 6, 4);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    auto *button = new QPushButton(QStringLiteral("🔧 Configurar aiqfome"), &panel);
    auto *countLine = new QLabel(QStringLiteral("CALCULANDO PEDIDOS"), &panel);
    countLine->setObjectName(QStringLiteral("Label6PEDIDOS"));
    countLine->setAlignment(Qt::AlignCenter);
    header->addWidget(button);
    header->addWidget(countLine, 1);
    // A spacing as wide as the button balances the row, so the stretched count label sits centred
    // across the panel.
    header->addSpacing(button->sizeHint().width());
    column->addLayout(header);
    // The signed-in lambda always answers true, so every tick below runs its query.
    OrderBoard board(
        db, countLine, [] { return true; }, [&automatic] { return automatic; }, messages, images, &panel);
    // The grid is fixed at four cards of 75 pixels each, as the comment above describes.
    board.grid()->setFixedHeight(4 * 75);
    column->addWidget(board.grid());
    panel.resize(900, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    const QString folder = QStringLiteral(BRISFOLD_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // reopen puts the board into its sign-in state before the first tick; the current card is then
    // moved to row 1.
    board.reopen();
    board.grid()->setCurrentIndex(board.orders().index(1, 0));
    for (const bool mode : {false, true}) {
        automatic = mode;
        // Each tick reloads and repaints in the mode just set. The scroll bar is reset so both
        // images start at the top, and processEvents lets the paint land before grab.
        board.TimerPedidosTimer();
        board.grid()->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        const QString file = folder + (mode ? QStringLiteral("/board-automatic-on.png")
                                            : QStringLiteral("/board-automatic-off.png"));
        EXPECT_TRUE(panel.grab().save(file)) << file.toStdString();
    }
    // After the ticks the count line holds all five orders.
    EXPECT_EQ(countLine->text(), QStringLiteral("5 PEDIDOS INTEGRADOS"));

    // The booked couriers on their cards, each stage in its colour.
    t.db().execute("UPDATE PEDIDOS SET ID_MCH = 'MACHINE' WHERE IDPEDIDO IN ('100233', '100234', '100235')");
    // Looks up a row's ID by its order number, for the delivery records and the cancelled list.
    const auto idOf = [&t](const char *number) {
        return t.db()
            .query("SELECT ID FROM PEDIDOS WHERE IDPEDIDO = :N", {{":N", QString::fromLatin1(number)}})
            .integer(0, u"ID");
    };
    const QDateTime now = QDateTime::currentDateTime();
    // Formats a time relative to now. For example, at(-9) is nine minutes ago, as "yyyy-MM-dd
    // HH:mm:ss".
    const auto at = [&now](int minutes) {
        return now.addSecs(minutes * 60).toString(u"yyyy-MM-dd HH:mm:ss");
    };
    // One delivery per order, each in a different stage. The cancelled and searching ones carry
    // only their stage.
    std::vector<DeliveryOnCard> deliveries(5);
    deliveries[0] = {
        idOf("100235"), QStringLiteral("aceita"), QStringLiteral("João Pereira"), at(-2), 540, {}, {}};
    deliveries[1] = {
        idOf("100234"), QStringLiteral("no local"), QStringLiteral("Marcos"), at(-9), 300, at(-1), {}};
    deliveries[2] = {idOf("100233"), QStringLiteral("cancelada"), {}, {}, {}, {}, {}};
    deliveries[3] = {
        idOf("100231"), QStringLiteral("saiu"), QStringLiteral("Rafael Souza"), at(-30), 300, at(-22),
        at(-12)};
    deliveries[4] = {idOf("100232"), QStringLiteral("procurando"), {}, {}, {}, {}, {}};
    board.setDeliveries(deliveries);
    // Another tick repaints the cards with the deliveries just given.
    board.TimerPedidosTimer();
    board.grid()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    int badges = 0;
    for (int row = 0; row < board.orders().rowCount(); ++row)
        badges += board.grid()->cardDelegate()->badge(board.orders().index(row, 0)).has_value();
    // Five deliveries but four badges: order 100232's "procurando" booking is hidden by its JA
    // ENTREGUE mark.
    EXPECT_EQ(badges, 4) << "a card marked JA ENTREGUE by hand shows no booking";
    // An order the marketplace cancelled says so, whatever its booking.
    board.setCancelledOrders({idOf("100231")});
    QApplication::processEvents();
    for (int row = 0; row < board.orders().rowCount(); ++row) {
        const QModelIndex index = board.orders().index(row, 0);
        // The row is found by order number because the marks decide where each order sorts.
        if (board.orders().row(row).IDPEDIDO == u"100231") {
            EXPECT_EQ(board.grid()->cardDelegate()->badge(index)->text, u"Cancelado pelo aiqfome");
        }
    }
    const QString file = folder + QStringLiteral("/board-couriers.png");
    EXPECT_TRUE(panel.grab().save(file)) << file.toStdString();
    // Nothing in the whole run raised a message box.
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Renders the tracking dialog for a delivery that left, then for the same request cancelled.
TEST(BoardScreenshot, TheDeliveryFollowedAndACancelledOne)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(applyTabletDark(*application), QString());
    // Today's date is prefixed so every stamp reads as a time of today.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    DeliveryDetails details;
    details.IDPEDIDO = QStringLiteral("100235");
    details.requestedAt = today + QStringLiteral(" 19:02:11");
    details.estimate = QStringLiteral("9.9");
    details.checkedAt = today + QStringLiteral(" 19:31:40");
    DeliveryProgress &p = details.progress;
    p.stage = QStringLiteral("saiu");
    p.courierName = QStringLiteral("João Pereira");
    p.courierPhone = QStringLiteral("(44) 99999-0000");
    p.plate = QStringLiteral("ABC1D23");
    p.model = QStringLiteral("Honda CG 160");
    p.acceptedAt = today + QStringLiteral(" 19:02:45");
    p.atCounterAt = today + QStringLiteral(" 19:11:02");
    p.leftAt = today + QStringLiteral(" 19:14:30");
    const QString folder = QStringLiteral(BRISFOLD_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    {
        // This dialog lives in its own scope, so it is destroyed before the second is built.
        // Delete-on-close is off because it is a stack object.
        DeliveryTrackingDialog dialog(details, {});
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/delivery-tracking.png")));
    }
    // Clearing the progress drops every stage field of the first view. Only the request, estimate
    // and check time in details carry over.
    p = {};
    p.stage = QStringLiteral("cancelada");
    p.cancelledAt = today + QStringLiteral(" 19:09:00");
    p.cancelReason = QStringLiteral("Nenhum entregador disponível na região");
    p.cancelledBy = QStringLiteral("Suporte Trevant");
    DeliveryTrackingDialog dialog(details, {});
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/delivery-tracking-cancelled.png")));
}

} // namespace
