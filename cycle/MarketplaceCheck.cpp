#include "MarketplaceCheck.h"

#include "common/ReplyDecoder.h"
#include "courier/PaymentTypes.h"
#include "cycle/CancellationWatch.h"
#include "dispatch/CourierBooking.h"
#include "store/CancelledOrdersStore.h"
#include "store/CompanyStore.h"
#include "store/Database.h"
#include "store/DispatchClaim.h"
#include "store/MarketplaceCredentialsStore.h"
#include "store/OrderStore.h"
#include "supportlog/EventLog.h"

#include <QElapsedTimer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brisfold {

QString countdownText(int secondsLeft)
{
    if (secondsLeft >= 2)
        return QStringLiteral("Proxima Verificação em %1 segundos").arg(secondsLeft);
    return QStringLiteral("Verificando...");
}

MarketplaceCheck::MarketplaceCheck(Database &db, MarketplaceSettings marketplace, CourierSettings courier,
                                   const Clock &clock, CancellationWatch *watch)
    : db_(db)
    , marketplace_(std::move(marketplace))
    , courier_(std::move(courier))
    , clock_(clock)
    , watch_(watch)
{}

void MarketplaceCheck::run(const CheckInput &input, CheckEvents &events) const
{
    if (input.statusPanelEmpty)
        events.statusText(QStringLiteral("Verificando integração"));

    std::vector<MarketplaceCredentials> rows;
    try {
        // Every row is read before the first request, so a table missing a column (an older
        // build's, or edited by hand) fails here as a whole rather than part-way through.
        rows = MarketplaceCredentialsStore(db_).all();
    } catch (const DatabaseError &e) {
        // Automatic dispatch still runs: its orders do not depend on the marketplace rows.
        events.statusText(e.text());
    }

    QElapsedTimer took;
    took.start();
    eventlog::write(eventlog::checkStarted());
    CheckSummary summary;
    const MarketplaceClient client(
        marketplace_, clock_, [&events](const QString &text) { events.statusText(text); },
        [this, &events, &summary](const StoredOrder &order) {
            ++summary.ordersStored;
            // The import has just read its detail: the watch asks about it two minutes from now.
            if (watch_)
                watch_->justRead(order.ID, clock_.now());
            eventlog::write(eventlog::orderStored(order));
            events.orderStored(order);
        },
        [&summary](int found, int fresh) {
            summary.ordersFound += found;
            summary.ordersNew += fresh;
        });
    for (const MarketplaceCredentials &row : rows) {
        if (row.LOGIN.isEmpty() && row.SENHA.isEmpty()) {
            events.statusText(QStringLiteral("Aiqfome não cadastrado"));
            continue;
        }
        summary.marketplaceTried = true;
        const QString result = client.ObterTokenAiqfome(row.LOGIN, row.SENHA, QString::number(row.ID), db_);
        summary.marketplaceResult =
            result == QStringView(resultOk) ? QStringLiteral("Aiqfome conectado") : result;
        if (result == QStringView(resultOk)) {
            summary.marketplaceConnected = true;
            events.statusText(QStringLiteral("Aiqfome conectado"));
            events.hideNotice();
            watchCancellations(client, row.ID, input, events);
        } else if (result == QStringView(loginRefusedResult)) {
            const QString text = QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO");
            events.statusText(text);
            events.showNotice(text);
            events.credentialsRefused();
        } else {
            events.statusText(result);
            events.showNotice(result);
        }
    }

    AbrirEntregaAgendarAutomatico(input, events, summary);
    reportUnknownOutcomes(events);
    try {
        summary.cancelledOrders = CancelledOrdersStore(db_).all().values();
    } catch (const DatabaseError &) {
        // The cards keep what the last check found.
    }
    eventlog::write(eventlog::checkEnded(summary.marketplaceResult, summary.ordersFound, summary.ordersNew,
                                         summary.ordersStored, took.elapsed()));
    events.checkEnded(summary);
}

void MarketplaceCheck::AbrirEntregaAgendarAutomatico(const CheckInput &input, CheckEvents &events) const
{
    CheckSummary summary;
    AbrirEntregaAgendarAutomatico(input, events, summary);
}

void MarketplaceCheck::watchCancellations(const MarketplaceClient &client, qint64 credentialsId,
                                          const CheckInput &input, CheckEvents &events) const
{
    if (!watch_ || !events.signedIn())
        return;
    try {
        const QString token = MarketplaceCredentialsStore(db_).token(credentialsId);
        // The dispatch that follows books only what the marketplace has just said still stands.
        const bool beforeDispatch = events.dispatchSettings(input.dispatch).enabled;
        for (const WatchedOrder &order : watch_->run(db_, client, token, clock_.now(), beforeDispatch))
            events.orderCancelled(order);
    } catch (const DatabaseError &) {
        // The next check watches again.
    }
}

void MarketplaceCheck::reportUnknownOutcomes(CheckEvents &events) const
{
    try {
        for (const DispatchOrder &order : OrderStore(db_).outcomeUnknown())
            events.bookingOutcomeUnknown(order);
    } catch (const DatabaseError &) {
        // The dispatch has reported the database's state already; the next check asks again.
    }
}

void MarketplaceCheck::AbrirEntregaAgendarAutomatico(const CheckInput &input, CheckEvents &events,
                                                     CheckSummary &summary) const
{
    if (!events.signedIn())
        return;
    try {
        const AutoDispatchSettings settings = events.dispatchSettings(input.dispatch);
        if (!settings.enabled)
            return;
        OrderStore store(db_);
        std::vector<DispatchOrder> orders = store.awaitingCourier();
        // Never a courier for an order the marketplace cancelled.
        const QSet<qint64> cancelled = CancelledOrdersStore(db_).all();
        std::erase_if(orders,
                      [&cancelled](const DispatchOrder &order) { return cancelled.contains(order.ID); });
        if (orders.empty())
            return;

        const std::optional<CompanyProfile> company = CompanyStore(db_).read();
        // Signed out during the check: there is no account left to book with.
        if (!company)
            return;

        // One moment for the whole run, so every order of it carries the same "data" and "hora".
        BookingRequest request{{},
                               *company,
                               choicesFromSettings(settings, clock_, input.separators),
                               input.courierKey,
                               QStringLiteral("automática"),
                               false,
                               {}};
        if (request.choices.paymentCode.isEmpty()) {
            events.paymentTypeMissing(PaymentTypes::missingMessage());
            return;
        }

        // The order booked after the current one is claimed before the current post, so its
        // record can be committed with the current mark.
        auto pending = orders.cbegin();
        const auto claimNext = [&]() -> std::pair<std::unique_ptr<DispatchClaim>, DispatchOrder> {
            for (; pending != orders.cend(); ++pending) {
                // The dispatch dialog may have booked it since the selection, or be booking it now.
                std::unique_ptr<DispatchClaim> claim = store.ownedClaim(pending->ID);
                if (claim->bookedUnmarked()) {
                    claim->markBooked();
                    continue;
                }
                // An earlier post may have reached the platform: the user is asked instead.
                if (!claim->held() || claim->outcomeUnknown())
                    continue;
                return {std::move(claim), *pending++};
            }
            return {};
        };

        for (auto current = claimNext(); current.first;) {
            auto following = claimNext();
            // Claimed a post ago: marked by hand meanwhile, it is left alone.
            if (!current.first->stillUnmarked()) {
                current = std::move(following);
                continue;
            }
            const DispatchOrder &order = current.second;
            request.order = order;
            const BookingResult result =
                bookCourier(courier_, *current.first, request, following.first.get());
            ++summary.bookingsPosted;
            if (result.connectionFailure)
                ++summary.bookingsUnreached;
            if (result.markError)
                throw DatabaseError(result.markError->toStdString());
            if (!result.booked()) {
                events.statusText(QStringLiteral("Erro: ") + result.text);
                if (!result.outcomeUnknown)
                    events.bookingFailed(order, result);
            }
            current = std::move(following);
        }
    } catch (const DatabaseError &) {
        events.statusText(QStringLiteral("DatabaseError"));
    } catch (const ConversionError &) {
        events.statusText(QStringLiteral("ConversionError"));
    } catch (...) {
        events.statusText(QStringLiteral("Exception"));
    }
}

} // namespace brisfold
