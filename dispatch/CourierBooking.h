#pragma once

#include "courier/DeliveryDocument.h"
#include "store/BoardSettingsStore.h"
#include "store/CompanyStore.h"
#include "store/OrderRecords.h"

#include <QMetaType>
#include <QString>
#include <optional>
#include <stdexcept>

namespace brisfold {

class Clock;
class CourierClient;
class Database;
class DispatchClaim;

// How one booking's post ended.
struct BookingResult
{
    QString text; // "TRUE", or the platform's refusal or the fault, as AbrirEntrega gives it
    // The post went out but no reply came back: the platform may have booked it, and the
    // posting's record stays.
    bool outcomeUnknown = false;
    // No reply came back, whether or not the post went out: a "Sem Conexão" result.
    bool connectionFailure = false;
    // The platform's `id_mch` of a booking, for the support log.
    QString bookingId;
    // Booked, but the mark could not be written (the engine's text); no later claim posts the
    // order again within this run.
    std::optional<QString> markError;

    bool booked() const;
};

// An order whose earlier post may have reached the courier platform.
struct UnknownBooking
{
    qint64 orderId = 0;
    QString orderNumber;
};

// A booked courier the platform cancelled: the booking (ENTREGAS.ID), its order and the reason.
struct CancelledDelivery
{
    qint64 rowId = 0;
    qint64 orderId = 0;
    QString orderNumber;
    QString reason;
};

// What one booking sends, and how the support log names the path that asked for it.
struct BookingRequest
{
    DispatchOrder order;
    CompanyProfile company; // the account that books, and the pick-up point
    DeliveryChoices choices;
    QString courierKey;
    QString how; // "automática", "manual", ...
    bool byHand = false;
    QString estimate; // the fee the dispatch dialog showed
};

// A board setting that is not the number it should be.
class ConversionError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The choices the board settings book with, scheduled from now; only an empty payment code when
// the payment is none the platform knows. Throws ConversionError for minutes that are no number.
DeliveryChoices choicesFromSettings(const BoardSettings &settings, const Clock &clock,
                                    RegionalSeparators separators);

// What the user is asked about an order whose earlier post may have reached the platform.
QString unknownOutcomeQuestion(const QString &orderNumber);
// The alert's text for a courier the platform cancelled.
QString cancellationText(const CancelledDelivery &delivery);

// The one way a courier is booked, whoever asks: under a claim the caller holds on the order,
// the document, the durable record that the post is going out, the post, then the mark, or the
// record's removal when the platform answered without booking or the post never went out; and
// the support log's line. Throws DatabaseError when the record cannot be written, and then
// nothing is posted. With `next`, the claim of the order a run books after this one, that
// order's record is written in the same commit as this one's mark: one sync per booking.
BookingResult bookCourier(const CourierClient &courier, DispatchClaim &claim, const BookingRequest &request,
                          DispatchClaim *next = nullptr);

// The user's word on an order whose earlier post may have reached the platform: books it again
// now with the board settings, unless it got a mark meanwhile or another booking holds it
// ("TRUE" then, nothing posted). Never throws; a failure comes back as its text.
BookingResult bookAgain(Database &db, const CourierClient &courier, qint64 orderId, const QString &courierKey,
                        const BoardSettings &settings, const Clock &clock, RegionalSeparators separators);
// The user's word on an order whose courier the platform cancelled: another courier now with the
// board settings, unless the order was booked again meanwhile or marked delivered ("TRUE" then,
// nothing posted). Never throws; a failure comes back as its text.
BookingResult bookReplacement(Database &db, const CourierClient &courier, const CancelledDelivery &cancelled,
                              const QString &courierKey, const BoardSettings &settings, const Clock &clock,
                              RegionalSeparators separators);

} // namespace brisfold

Q_DECLARE_METATYPE(brisfold::UnknownBooking)
Q_DECLARE_METATYPE(brisfold::CancelledDelivery)
