/*
 * Books couriers on the platform and prepares what each booking needs. choicesFromSettings turns
 * board settings into delivery choices. bookCourier is the single posting routine: it writes a
 * durable record, posts, settles the order's claim by outcome and writes a support log line.
 * bookAgain and bookReplacement both run through rebook, which reads the order, company and claim,
 * lets a predicate decide whether this claim may post, and turns every exception into result text.
 * The alert texts for uncertain and cancelled bookings are also built here.
 */
#include "dispatch/CourierBooking.h"

#include "common/ReplyDecoder.h"
#include "courier/CourierClient.h"
#include "courier/PaymentTypes.h"
#include "store/Database.h"
#include "store/DeliveriesStore.h"
#include "store/DispatchClaim.h"
#include "store/OrderStore.h"
#include "supportlog/EventLog.h"

#include <QElapsedTimer>
#include <functional>

namespace brisfold {

namespace {

// The setting is trimmed, so " 15 " gives 15, while "15 min", an empty string or a number too
// large for int throws ConversionError; rebook turns that into the text "ConversionError".
int wholeMinutes(const QString &text)
{
    bool valid = false;
    const int minutes = text.trimmed().toInt(&valid);
    if (!valid)
        throw ConversionError("minutes");
    return minutes;
}

// Copies the request's and result's fields into one support log line; `milliseconds` is measured
// by bookCourier.
eventlog::Booking logLine(const BookingRequest &request, const BookingResult &result, qint64 milliseconds)
{
    eventlog::Booking line;
    line.how = request.how;
    line.orderNumber = request.order.IDPEDIDO;
    line.category = request.choices.category;
    line.paymentCode = request.choices.paymentCode;
    line.date = request.choices.schedule.data;
    line.time = request.choices.schedule.hora;
    line.result = result.text;
    line.booked = result.booked();
    line.outcomeUnknown = result.outcomeUnknown;
    line.bookingId = result.bookingId;
    line.markError = result.markError;
    line.milliseconds = milliseconds;
    return line;
}

} // namespace

// Only an exact match with resultOk counts as booked. rebook starts from that same constant, so a
// rebook that posts nothing also reads as booked.
bool BookingResult::booked() const
{
    return text == QStringView(resultOk);
}

// The payment is looked up first, and an empty code returns at once with every other choice left
// at its default. The minutes are then never parsed, so missing payment is reported instead of a
// ConversionError.
DeliveryChoices choicesFromSettings(const BoardSettings &settings, const Clock &clock,
                                    RegionalSeparators separators)
{
    DeliveryChoices choices;
    choices.paymentCode = PaymentTypes::codeForName(settings.payment);
    // The missing payment is told before any other fault of the settings.
    if (choices.paymentCode.isEmpty())
        return choices;
    choices.returnChoice = settings.returnChoice;
    choices.category = settings.category;
    // wholeMinutes may throw ConversionError here, and it leaves choicesFromSettings uncaught.
    choices.schedule = Schedule::from(clock, wholeMinutes(settings.minutes), separators);
    return choices;
}

QString unknownOutcomeQuestion(const QString &orderNumber)
{
    return QStringLiteral(
               "Não sabemos se a Trevant recebeu o pedido aiqfome %1. Confira na página de gestão.")
        .arg(orderNumber);
}

BookingResult bookCourier(const CourierClient &courier, DispatchClaim &claim, const BookingRequest &request,
                          DispatchClaim *next)
{
    // The document is built before the timer starts, so the logged milliseconds cover the record,
    // the post and the settling.
    const QString document = DeliveryDocument::of(request.company, request.order, request.choices).toJson();
    QElapsedTimer took;
    took.start();
    // A claim that already carries a record keeps it and writes no second one. The record may come
    // from an earlier post with an unknown outcome, or from the previous order's commit through
    // `next`.
    if (!claim.postingRecorded())
        claim.recordPosting();
    claim.postingSent();
    BookingResult result;
    result.text = courier.AbrirEntrega(request.courierKey, request.company.EMAIL, request.company.SENHA,
                                       document, &result.outcomeUnknown, &result.bookingId);
    // A connection failure is recognised by the leading text noConnectionText gives for an empty
    // argument, whatever detail follows it.
    result.connectionFailure = result.text.startsWith(noConnectionText(QString()));
    // Order of precedence: booked, then unknown, then connection failure, then refused. A reply
    // with outcomeUnknown set counts as Unknown even when its text also starts with the
    // no-connection text.
    const DispatchClaim::Outcome outcome = result.booked()            ? DispatchClaim::Outcome::Booked
                                           : result.outcomeUnknown    ? DispatchClaim::Outcome::Unknown
                                           : result.connectionFailure ? DispatchClaim::Outcome::NotBooked
                                                                      : DispatchClaim::Outcome::Refused;
    // The flag stored is the inverse of byHand, so it is true for bookings made by the automatic
    // dispatch and by rebook.
    BookingRecord booking{request.order.ID,
                          request.order.IDPEDIDO,
                          result.bookingId,
                          request.choices.schedule.data,
                          request.choices.schedule.hora,
                          request.choices.category,
                          request.choices.paymentCode,
                          request.choices.returnChoice,
                          !request.byHand,
                          request.estimate};
    // With `next`, the next order's posting record goes into the same commit as this order's
    // settlement.
    try {
        // A DatabaseError reaches the result only as markError, and only for a booked post; for
        // every other outcome it is dropped and the platform's text stands.
        claim.settle(outcome, next, &booking);
    } catch (const DatabaseError &e) {
        // A record left behind only makes the order ask before it is posted again; the next
        // order, unrecorded, records itself before its own post.
        if (result.booked())
            result.markError = e.text();
    }
    // Written after settling, so the line carries markError; each post gets exactly one line,
    // whatever its outcome.
    eventlog::write(eventlog::booking(logLine(request, result, took.elapsed())));
    return result;
}

namespace {

// A booking the user asked for after an alert, with the board settings. `mayBook` sees the
// order's claim and tells whether to post under it.
BookingResult rebook(Database &db, const CourierClient &courier, qint64 orderId, const QString &how,
                     const std::function<bool(DispatchClaim &)> &mayBook, const QString &courierKey,
                     const BoardSettings &settings, const Clock &clock, RegionalSeparators separators)
{
    BookingResult result;
    // Every early return below therefore reports success with nothing posted.
    result.text = QString::fromUtf16(resultOk);
    try {
        OrderStore store(db);
        const std::optional<DispatchOrder> order = store.order(orderId);
        const std::optional<CompanyProfile> company = CompanyStore(db).read();
        // An order or company profile that is no longer stored ends the rebook silently.
        if (!order || !company)
            return result;
        DispatchClaim claim = store.claim(orderId);
        if (!mayBook(claim))
            return result;
        BookingRequest request{
            *order, *company, choicesFromSettings(settings, clock, separators), courierKey, how, false, {}};
        if (request.choices.paymentCode.isEmpty()) {
            result.text = PaymentTypes::missingMessage();
            return result;
        }
        // A DatabaseError from writing the posting record propagates to the handler below, and
        // then nothing is posted.
        return bookCourier(courier, claim, request);
    } catch (const DatabaseError &e) {
        result.text = e.text();
    } catch (const ConversionError &) {
        result.text = QStringLiteral("ConversionError");
    } catch (...) {
        result.text = QStringLiteral("Exception");
    }
    return result;
}

} // namespace

BookingResult bookAgain(Database &db, const CourierClient &courier, qint64 orderId, const QString &courierKey,
                        const BoardSettings &settings, const Clock &clock, RegionalSeparators separators)
{
    // Marked meanwhile, or being booked by the dialog or the automatic dispatch now: not held.
    return rebook(
        db, courier, orderId, QStringLiteral("automática, repetida a pedido do usuário"),
        [](DispatchClaim &claim) { return claim.held(); }, courierKey, settings, clock, separators);
}

BookingResult bookReplacement(Database &db, const CourierClient &courier, const CancelledDelivery &cancelled,
                              const QString &courierKey, const BoardSettings &settings, const Clock &clock,
                              RegionalSeparators separators)
{
    // The cancelled booking left its "MACHINE" mark; a newer booking, or a delivered mark, ends it.
    return rebook(
        db, courier, cancelled.orderId, QStringLiteral("outro entregador, a pedido do usuário"),
        [&](DispatchClaim &claim) {
            // Refused when the order has no claim, when it was booked but not yet marked, or when
            // its latest delivery row is no longer the cancelled one, which means a newer booking
            // exists.
            if (!claim.found() || claim.bookedUnmarked() ||
                DeliveriesStore(db).latestOf(cancelled.orderId) != cancelled.rowId)
                return false;
            // Otherwise the order may post if the claim is held, or if it still carries the
            // cancelled booking's "MACHINE" mark.
            return claim.held() || claim.mark() == u"MACHINE";
        },
        courierKey, settings, clock, separators);
}

QString cancellationText(const CancelledDelivery &delivery)
{
    QString text =
        QStringLiteral("Entrega do pedido aiqfome %1 cancelada pela Trevant").arg(delivery.orderNumber);
    // The reason is appended after a colon only when the platform gave one.
    if (!delivery.reason.isEmpty())
        text += QStringLiteral(": ") + delivery.reason;
    return text;
}

} // namespace brisfold
