/*
 * Turns events from the marketplace checks and the courier follow-up rounds into one standing
 * alert: raise() plays the sound, flashes the surface and starts a one-second timer, and tick()
 * replays the sound every repeatSeconds until acknowledge() stops it. Sets keyed by order number,
 * order id or booking row keep each event from alerting twice. Questions the user must answer are
 * queued and handed to listeners by signals only at acknowledgement. Put-off questions carry a due
 * time and come back through bringBackPutOff() at the end of each check or follow-up round. Outage
 * and recovery notices pass through one OutageWatch per service.
 */
#include "alerts/AlertCenter.h"

#include "common/Clock.h"
#include "supportlog/EventLog.h"

#include <QTimer>

namespace brisfold {

AlertCenter::AlertCenter(std::function<void()> playSound, AlertSurface &surface, const Clock &clock,
                         QObject *parent)
    : QObject(parent)
    , playSound_(std::move(playSound))
    , surface_(surface)
    , clock_(clock)
    , repeat_(new QTimer(this))
    , marketplace_(QStringLiteral("Aiqfome"), QStringLiteral("Aiqfome conectado novamente"))
    , courier_(QStringLiteral("Trevant"), QStringLiteral("Trevant conectada novamente"))
{
    // Runs only while an alert stands, so an idle counter costs nothing.
    repeat_->setInterval(1000);
    // The timer fires every second, but tick() compares the clock with nextPlay_, so the sound
    // repeats every repeatSeconds even when the clock is moved.
    connect(repeat_, &QTimer::timeout, this, &AlertCenter::tick);
}

AlertCenter::~AlertCenter() = default;

void AlertCenter::orderStored(const StoredOrder &order)
{
    // The sound starts at once, but the notification waits for checkEnded, which merges all orders
    // of the check.
    newOrders_.append(order);
    raise();
}

void AlertCenter::bookingFailed(const QString &orderNumber, const QString &result)
{
    // The same order failing at every check alerts once until somebody has seen it.
    if (failedAlerted_.contains(orderNumber))
        return;
    // acknowledge() clears this set, so the same order failing after an acknowledgement alerts
    // again.
    failedAlerted_.insert(orderNumber);
    raise();
    surface_.notify(QStringLiteral("Falha ao solicitar entregador — pedido aiqfome %1: %2")
                        .arg(orderNumber, result.trimmed()));
}

void AlertCenter::bookingOutcomeUnknown(qint64 orderId, const QString &orderNumber)
{
    if (unknownAlerted_.contains(orderId))
        return;
    // A put-off order stays silent until its due time, then the entry is dropped and it alerts.
    // For example, put off at 10:00 it is due at 10:05: a check at 10:03 returns here, and one at
    // 10:05 alerts.
    if (const auto putOff = unknownPutOff_.constFind(orderId); putOff != unknownPutOff_.cend()) {
        if (clock_.now() < *putOff)
            return;
        unknownPutOff_.erase(putOff);
    }
    unknownAlerted_.insert(orderId);
    unknownToAsk_.append(UnknownBooking{orderId, orderNumber});
    raise();
    surface_.notify(
        QStringLiteral("Não sabemos se a Trevant recebeu o pedido aiqfome %1. Confira na página de gestão.")
            .arg(orderNumber));
}

void AlertCenter::unknownBookingSettled(qint64 orderId)
{
    // Clearing both lets a later unknown outcome for the same order alert at once.
    unknownAlerted_.remove(orderId);
    unknownPutOff_.remove(orderId);
}

void AlertCenter::unknownBookingPutOff(qint64 orderId)
{
    unknownAlerted_.remove(orderId);
    // Leaving unknownAlerted_ is what lets bookingOutcomeUnknown() pass its first test once the
    // due time is reached.
    unknownPutOff_.insert(orderId, clock_.now().addSecs(putOffMinutes * 60));
}

void AlertCenter::bringBackPutOff()
{
    const QDateTime now = clock_.now();
    // erase() returns the next element, so entries that are still not due are kept and none is
    // skipped.
    for (auto it = cancelledPutOff_.begin(); it != cancelledPutOff_.end();) {
        if (now < it->due) {
            ++it;
            continue;
        }
        cancelledToAsk_.append(it->delivery);
        raise();
        surface_.notify(cancellationText(it->delivery));
        // No check against cancelledAlerted_ is made here, so a put-off cancellation always alerts
        // again when due.
        it = cancelledPutOff_.erase(it);
    }
}

void AlertCenter::checkEnded(const CheckSummary &summary)
{
    notifyNewOrders();
    bringBackPutOff();
    const QDateTime now = clock_.now();
    if (summary.marketplaceTried)
        notifyService(marketplace_, summary.marketplaceConnected);
    // Only a connected check moves the time shown in the tooltip.
    if (summary.marketplaceConnected)
        lastSuccessfulCheck_ = now;
    // A check that posted nothing says nothing about the courier platform.
    if (summary.bookingsPosted > 0)
        notifyService(courier_, summary.bookingsUnreached != summary.bookingsPosted);
    updateToolTip();
}

void AlertCenter::followUpEnded(const FollowUpResult &result)
{
    bringBackPutOff();
    // A round stops at its first unreachable request; one that asked nothing says nothing.
    if (result.asked > 0 && (result.unreachable == 0 || result.unreachable == result.asked))
        notifyService(courier_, result.unreachable == 0);
    for (const StageChange &booking : result.unaccepted) {
        // Nothing removes entries here, so each booking alerts for want of a courier at most once.
        if (unacceptedAlerted_.contains(booking.rowId))
            continue;
        unacceptedAlerted_.insert(booking.rowId);
        raise();
        surface_.notify(
            QStringLiteral("Nenhum entregador aceitou o pedido aiqfome %1").arg(booking.IDPEDIDO));
    }
    for (const StageChange &change : result.changes) {
        if (change.status.stage != DeliveryStage::Cancelled || cancelledAlerted_.contains(change.rowId))
            continue;
        cancelledAlerted_.insert(change.rowId);
        const CancelledDelivery cancelled{change.rowId, change.orderId, change.IDPEDIDO,
                                          change.status.cancelledReason.trimmed()};
        cancelledToAsk_.append(cancelled);
        raise();
        surface_.notify(cancellationText(cancelled));
    }
}

void AlertCenter::orderCancelled(qint64 orderId, const QString &orderNumber, bool courierUnderWay)
{
    if (ordersCancelledAlerted_.contains(orderId))
        return;
    ordersCancelledAlerted_.insert(orderId);
    raise();
    QString text = QStringLiteral("Pedido aiqfome %1 cancelado pelo aiqfome").arg(orderNumber);
    if (courierUnderWay) {
        text += QStringLiteral(" — há entregador solicitado na Trevant");
        // Kept for the dialog offered after the acknowledging click.
        cancelledWithCourier_.append(orderNumber);
    }
    surface_.notify(text);
}

void AlertCenter::cancelledDeliveryAnswered(const CancelledDelivery &delivery, bool later)
{
    // An answered cancellation needs nothing more, because cancelledAlerted_ still holds its row.
    if (later)
        cancelledPutOff_.append({delivery, clock_.now().addSecs(putOffMinutes * 60)});
}

void AlertCenter::setCountLine(const QString &text)
{
    countLine_ = text;
    updateToolTip();
}

void AlertCenter::acknowledge()
{
    active_ = false;
    repeat_->stop();
    failedAlerted_.clear();
    if (!unknownToAsk_.isEmpty()) {
        // The queue is emptied before the emit, so anything queued while listeners run waits for
        // the next acknowledgement.
        const QList<UnknownBooking> toAsk = std::exchange(unknownToAsk_, {});
        emit unknownBookingsToAsk(toAsk);
    }
    if (!cancelledWithCourier_.isEmpty()) {
        const QStringList numbers = std::exchange(cancelledWithCourier_, {});
        emit cancelledOrdersWithCourier(numbers);
    }
    if (!cancelledToAsk_.isEmpty()) {
        const QList<CancelledDelivery> toAsk = std::exchange(cancelledToAsk_, {});
        emit cancelledDeliveriesToAsk(toAsk);
    }
}

void AlertCenter::tick()
{
    if (active_ && clock_.now() >= nextPlay_)
        play();
}

void AlertCenter::raise()
{
    // While an alert stands, further events only notify and do not restart the sound.
    if (active_)
        return;
    active_ = true;
    play();
    surface_.flash();
    repeat_->start();
}

void AlertCenter::play()
{
    // Set even with the sound off, so switching the sound on keeps the same rhythm.
    nextPlay_ = clock_.now().addSecs(repeatSeconds);
    if (soundOn_)
        playSound_();
}

void AlertCenter::notifyService(OutageWatch &watch, bool connected)
{
    // An empty optional from the watch means no notice is due for this change.
    const std::optional<QString> notice = connected ? watch.succeeded() : watch.failed(clock_.now());
    if (notice) {
        eventlog::write(eventlog::serviceNotice(*notice));
        surface_.notify(*notice);
    }
}

void AlertCenter::updateToolTip()
{
    QString text = countLine_;
    // Invalid until the first connected check, so the tooltip then shows only the count line.
    if (lastSuccessfulCheck_.isValid()) {
        if (!text.isEmpty())
            text += u'\n';
        text += QStringLiteral("Última verificação: ") +
                lastSuccessfulCheck_.toString(QStringLiteral("HH:mm:ss"));
    }
    surface_.setToolTip(text);
}

void AlertCenter::notifyNewOrders()
{
    if (newOrders_.isEmpty())
        return;
    // One order is named with its customer, and more are counted. For example, three give "3 novos
    // pedidos aiqfome".
    if (newOrders_.size() == 1) {
        const StoredOrder &order = newOrders_.front();
        surface_.notify(
            QStringLiteral("Novo pedido aiqfome %1 — %2").arg(order.IDPEDIDO, order.CLIENTE.trimmed()));
    } else {
        surface_.notify(QStringLiteral("%1 novos pedidos aiqfome").arg(newOrders_.size()));
    }
    newOrders_.clear();
}

} // namespace brisfold
