/*
 * Runs the order board: a timer tick reads the order rows from the database, swaps them into the
 * list model behind the card grid, and keeps the current order and the scroll position across each
 * reload. Each tick stops the timer and starts it again only after a good read, so a database
 * error leaves the refresh off. The event filter takes wheel turns over the grid's viewport, which
 * move the current card, and right clicks on the panel. The context menu is rebuilt at each
 * opening, and its card entries act on the order copied into menuOrder_ when it opened.
 */
#include "board/OrderBoard.h"

#include "board/OrderCard.h"
#include "board/OrderCardDelegate.h"
#include "board/OrderGrid.h"
#include "board/OrderListModel.h"
#include "store/Database.h"
#include "ui/MessageBoxes.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace brisfold {

namespace {

// Milliseconds before the first tick after start(); each tick then sets the signed-in or
// signed-out interval.
constexpr int firstInterval = 500;
constexpr int signedInInterval = 2000;
constexpr int signedOutInterval = 1000;
// One wheel notch in angleDelta units; FormMouseWheel moves one row per whole notch, so a partial
// turn moves nothing but is still consumed.
constexpr int wheelNotch = 120;

// Holds the grid's redrawing while the rows change; it is drawn once when this ends.
class SuspendedUpdates final
{
public:
    // Updates are disabled here and enabled again in the destructor, so a DatabaseError thrown
    // inside the guarded scope still restores painting.
    explicit SuspendedUpdates(QWidget *widget)
        : widget_(widget)
    {
        widget_->setUpdatesEnabled(false);
    }
    ~SuspendedUpdates() { widget_->setUpdatesEnabled(true); }
    // A copy would enable the widget again when the copy dies, before the original's scope ends.
    SuspendedUpdates(const SuspendedUpdates &) = delete;
    SuspendedUpdates &operator=(const SuspendedUpdates &) = delete;

private:
    QWidget *widget_;
};

} // namespace

// grid_ is given automaticDispatchOn_ after that member has taken the moved callback; this needs
// it to be declared before grid_, as the header does. The timer is not started here.
OrderBoard::OrderBoard(Database &db, QLabel *countLine, std::function<bool()> signedIn,
                       std::function<bool()> automaticDispatchOn, MessageBoxes &messages,
                       const ImageCollection &images, QWidget *parentForGrid, QObject *parent)
    : QObject(parent)
    , db_(db)
    , countLine_(countLine)
    , refreshTimer_(new QTimer(this))
    , signedIn_(std::move(signedIn))
    , automaticDispatchOn_(std::move(automaticDispatchOn))
    , messages_(messages)
    , model_(new OrderListModel(this))
    , grid_(new OrderGrid(images, automaticDispatchOn_, parentForGrid))
    , panel_(parentForGrid)
    , cardMenu_(new QMenu(grid_))
    , printEntry_(new QAction(QStringLiteral("Imprimir etiqueta"), this))
    , followEntry_(new QAction(QStringLiteral("Acompanhar entrega"), this))
    , entriesSeparator_(new QAction(this))
{
    refreshTimer_->setObjectName(QStringLiteral("TimerPedidos"));
    refreshTimer_->setInterval(firstInterval);
    connect(refreshTimer_, &QTimer::timeout, this, &OrderBoard::TimerPedidosTimer);
    grid_->setModel(model_);
    grid_->hide();
    // Wheel events arrive at the viewport, not at the grid itself.
    grid_->viewport()->installEventFilter(this);
    connect(grid_, &OrderGrid::requestImageClicked, this, [this] {
        // Only a clickable card (flag 1, set when automatic dispatch is off) forwards the click;
        // otherwise it is dropped.
        if (currentRequestClickable() == 1)
            emit requestImageClicked();
    });
    connect(grid_, &OrderGrid::marketplaceLogoClicked, this, &OrderBoard::marketplaceLogoClicked);
    cardMenu_->setObjectName(QStringLiteral("CardMenu"));
    printEntry_->setObjectName(QStringLiteral("CardMenuImprimirEtiqueta"));
    connect(printEntry_, &QAction::triggered, this,
            [this] { emit printLabelRequested(menuOrder_.ID, menuOrder_.IDPEDIDO); });
    followEntry_->setObjectName(QStringLiteral("CardMenuAcompanharEntrega"));
    connect(followEntry_, &QAction::triggered, this,
            [this] { emit followDeliveryRequested(menuOrder_.ID, menuOrder_.IDPEDIDO); });
    entriesSeparator_->setSeparator(true);
    connect(grid_, &OrderGrid::cardContextMenuRequested, this, &OrderBoard::showCardMenu);
    // A right click beside the cards, or on the board while it has none, reaches the panel.
    if (parentForGrid)
        parentForGrid->installEventFilter(this);
    // Queued: a message box must never open from inside a paint.
    connect(
        grid_->cardDelegate(), &OrderCardDelegate::timeNotShown, this,
        [this](qint64, const QString &errorName) { reportTimeNotShown(errorName); }, Qt::QueuedConnection);
}

OrderBoard::~OrderBoard() = default;

void OrderBoard::start()
{
    refreshTimer_->start();
}

void OrderBoard::pause()
{
    refreshTimer_->stop();
}

void OrderBoard::resume()
{
    // A 1 ms interval makes the tick run almost at once; the tick then puts the normal interval
    // back.
    refreshTimer_->setInterval(1);
    refreshTimer_->start();
}

void OrderBoard::TimerPedidosTimer()
{
    // Stopped first so no second tick can come during a slow query; each way out decides whether
    // to start again.
    refreshTimer_->stop();
    refreshTimer_->setInterval(signedInInterval);
    // Signed out: no query, and another try after 1000 ms.
    if (!signedIn_()) {
        refreshTimer_->setInterval(signedOutInterval);
        refreshTimer_->start();
        return;
    }
    const QModelIndex current = grid_->currentIndex();
    // Remembered by ID, not by row, because the new rows may sort differently.
    const qint64 rememberedId = current.isValid() ? model_->row(current.row()).ID : 0;
    try {
        // Declared inside the try, so painting is enabled again before the catch opens its message
        // box.
        const SuspendedUpdates suspended(grid_);
        std::vector<OrderRow> rows = readOrderRows(db_);
        const int count = int(rows.size());
        grid_->setVisible(count >= 1);
        setCountLine(countLineText(count));
        // The remembered order stays current wherever it now sorts; when it left, the last one is.
        const auto found = std::find_if(
            rows.begin(), rows.end(), [rememberedId](const OrderRow &row) { return row.ID == rememberedId; });
        // Example: the remembered order now sits at index 5, so row 5 is current; if it left and
        // 12 rows came back, row 11 is; with no rows this gives -1, which showRows ignores.
        const int currentRow = found != rows.end() ? int(found - rows.begin()) : count - 1;
        showRows(std::move(rows), currentRow);
    } catch (const DatabaseError &error) {
        // The refresh stays stopped until something re-arms the timer.
        messages_.showMessage(grid_->window(), error.text());
        return;
    }
    // Reached only after a successful read.
    refreshTimer_->start();
}

void OrderBoard::setCountLine(const QString &text)
{
    // An unchanged text returns early, so countLineChanged fires only on a real change and not on
    // every refresh.
    if (countLine_->text() == text)
        return;
    countLine_->setText(text);
    emit countLineChanged(text);
}

void OrderBoard::reopen()
{
    grid_->hide();
    // Read before the guard: a DatabaseError thrown here reaches the caller with the grid hidden
    // and the model untouched.
    std::vector<OrderRow> rows = readOrderRows(db_);
    {
        const SuspendedUpdates suspended(grid_);
        // Set to 0 first, so showRows keeps 0 rather than the old position.
        grid_->verticalScrollBar()->setValue(0);
        showRows(std::move(rows), 0);
    }
    // The grid stays hidden even with rows; the next tick's setVisible(count >= 1) shows it.
    setCountLine(QStringLiteral("PEDIDOS"));
}

void OrderBoard::showRows(std::vector<OrderRow> rows, int currentRow)
{
    // The reset forgets the scroll position; keeping it spares the user a jump every refresh.
    const int top = grid_->verticalScrollBar()->value();
    model_->setRows(std::move(rows));
    // Laid out at once so the scroll bar has the new range before the old value is put back.
    grid_->doItemsLayout();
    grid_->verticalScrollBar()->setValue(top);
    // Drops -1 and any row beyond the new list.
    if (currentRow >= 0 && currentRow < model_->rowCount()) {
        const QModelIndex index = model_->index(currentRow, 0);
        grid_->setCurrentIndex(index);
        // After the restored position, so the current card is brought into view if that position
        // hid it.
        grid_->scrollTo(index);
    }
}

bool OrderBoard::FormMouseWheel(int wheelDelta, const QPoint &globalPos)
{
    // With no orders the grid is hidden and the wheel is left to others.
    if (!grid_->isVisible())
        return false;
    QWidget *client = grid_->viewport();
    const QPoint pos = client->mapFromGlobal(globalPos);
    // The right and bottom edges count as inside.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > client->width() || pos.y() > client->height())
        return false;
    const int steps = std::abs(wheelDelta) / wheelNotch;
    const int rowCount = model_->rowCount();
    const QModelIndex current = grid_->currentIndex();
    if (steps > 0 && rowCount > 0) {
        const int from = current.isValid() ? current.row() : 0;
        // A positive delta moves up. Example: +240 from row 5 is 2 steps to row 3; -360 from row 1
        // in a 3-row list asks for row 4 and is clamped to row 2.
        const int to = std::clamp(wheelDelta > 0 ? from - steps : from + steps, 0, rowCount - 1);
        const QModelIndex index = model_->index(to, 0);
        grid_->setCurrentIndex(index);
        grid_->scrollTo(index);
    }
    // True even for a partial notch or an empty list, so the event is consumed whenever the
    // pointer is over the grid.
    return true;
}

bool OrderBoard::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the grid is being destroyed its viewport still sends events.
    if (event->type() == QEvent::Wheel && watched == grid_->viewport()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Only the vertical wheel moves through the orders.
        if (wheel->angleDelta().y() != 0 &&
            FormMouseWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint())) {
            event->accept();
            return true;
        }
    }
    // panel_ is null when no parent was given; such a right click offers only the feature entries.
    if (event->type() == QEvent::ContextMenu && panel_ && watched == panel_) {
        showMenu(static_cast<QContextMenuEvent *>(event)->globalPos(), false);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void OrderBoard::setDeliveries(const std::vector<DeliveryOnCard> &deliveries)
{
    // The delegate's data changed but the model did not, so the viewport is repainted by hand.
    grid_->cardDelegate()->setDeliveries(deliveries);
    grid_->viewport()->update();
}

void OrderBoard::setCancelledOrders(const QList<qint64> &orders)
{
    grid_->cardDelegate()->setCancelledOrders(orders);
    grid_->viewport()->update();
}

void OrderBoard::setMenuEntries(std::function<QList<QAction *>()> entries)
{
    menuEntries_ = std::move(entries);
}

std::optional<CurrentOrder> OrderBoard::currentOrder() const
{
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // The time line and the clickable flag come from the delegate's card content for that index.
    const CardContent card = grid_->cardDelegate()->content(current);
    return CurrentOrder{model_->row(current.row()), card.timeLine, card.requestClickable};
}

int OrderBoard::currentRequestClickable() const
{
    const std::optional<CurrentOrder> current = currentOrder();
    return current ? current->requestClickable : 0;
}

void OrderBoard::showCardMenu(const QPoint &globalPos)
{
    const QModelIndex current = grid_->currentIndex();
    // No current card, no menu.
    if (!current.isValid())
        return;
    // Kept now: a refresh while the menu is open may move the card, never the order chosen.
    menuOrder_ = model_->row(current.row());
    showMenu(globalPos, true);
}

void OrderBoard::showMenu(const QPoint &globalPos, bool forCard)
{
    // Made anew each time: the card's entry only over a card, the features' entries as they stand.
    for (QAction *action : cardMenu_->actions())
        cardMenu_->removeAction(action);
    if (forCard) {
        cardMenu_->addAction(printEntry_);
        // Only an order with a booking the program made has a delivery to follow.
        followEntry_->setEnabled(grid_->cardDelegate()->hasDelivery(menuOrder_.ID));
        cardMenu_->addAction(followEntry_);
    }
    // The callback is called at each opening, so the entries reflect the features' state at that
    // moment.
    const QList<QAction *> entries = menuEntries_ ? menuEntries_() : QList<QAction *>();
    if (forCard && !entries.isEmpty())
        cardMenu_->addAction(entriesSeparator_);
    cardMenu_->addActions(entries);
    // On the empty board with no feature entries nothing pops up.
    if (!cardMenu_->isEmpty())
        cardMenu_->popup(globalPos);
}

void OrderBoard::reportTimeNotShown(const QString &errorName)
{
    // Reached through the queued connection, outside the delegate's paint.
    messages_.showMessage(grid_->window(), errorName);
}

} // namespace brisfold
