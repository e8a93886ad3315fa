/*
 * Reads the platform's request-details JSON into a DeliveryStatus and maps stages to and from
 * their stored words. The small lookups return null, empty or nullopt instead of throwing, so a
 * missing or wrongly typed member leaves its field empty, invalid or unset. readDeliveryStatus
 * chooses the details object, fills the fields, and then derives the stage from which times and
 * which cancellation are present.
 */
#include "courier/DeliveryStatus.h"

#include "common/JsonReading.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <limits>

namespace brisfold {

namespace {

// One table serves both directions: stageText looks up the stage, and stageFromText looks up the
// word.
constexpr std::array<std::pair<DeliveryStage, char16_t const *>, 6> stageWords = {{
    {DeliveryStage::Searching, u"procurando"},
    {DeliveryStage::Accepted, u"aceita"},
    {DeliveryStage::AtCounter, u"no local"},
    {DeliveryStage::OnTheWay, u"saiu"},
    {DeliveryStage::Delivered, u"entregue"},
    {DeliveryStage::Cancelled, u"cancelada"},
}};

// Any non-object, including an array or a text, simply has no members here.
const rapidjson::Value *find(const rapidjson::Value &object, const char *name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value *findObject(const rapidjson::Value &object, const char *name)
{
    const rapidjson::Value *value = find(object, name);
    return value && value->IsObject() ? value : nullptr;
}

// Text members may come as numbers too; parse() keeps those as the text they were written with.
QString text(const rapidjson::Value &object, const char *name)
{
    const rapidjson::Value *value = find(object, name);
    // Booleans, null, objects and arrays all read as empty text.
    if (!value || !(value->IsString() || value->IsNumber()))
        return {};
    return JsonReading::text(*value);
}

// ISO 8601 with "Z", an offset or neither (then local time); anything else counts as missing.
QDateTime moment(const rapidjson::Value &object, const char *name)
{
    QString written = text(object, name).trimmed();
    // A blank between the date and the time, as in "YYYY-MM-DD hh:mm:ss", becomes the 'T' that the
    // ISO reader expects.
    if (written.size() > 10 && written[10] == u' ')
        written[10] = u'T';
    const QDateTime read = QDateTime::fromString(written, Qt::ISODateWithMs);
    // Converting to local time puts zoned and unzoned values on the same clock.
    return read.isValid() ? read.toLocalTime() : QDateTime();
}

// A number written as a number or as text, with a decimal point or a Brazilian comma.
std::optional<double> number(const rapidjson::Value &object, const char *name)
{
    QString written = text(object, name).trimmed();
    if (written.isEmpty())
        return std::nullopt;
    // A comma after the last point is the decimal mark: "1.234,5" loses its points and becomes
    // "1234.5", and "12,5" becomes "12.5".
    const qsizetype comma = written.lastIndexOf(u',');
    if (comma >= 0 && comma > written.lastIndexOf(u'.')) {
        written.remove(u'.');
        // The comma's index is looked up again because removing the points has shifted it.
        written[written.lastIndexOf(u',')] = u'.';
    }
    bool ok = false;
    const double value = written.toDouble(&ok);
    // Infinities and NaN count as missing.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString decimal(const rapidjson::Value &object, const char *name)
{
    const std::optional<double> value = number(object, name);
    if (!value)
        return {};
    // Writes the shortest text that reads back to the same double, with no exponent: 12.50 gives
    // "12.5".
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

std::optional<int> seconds(const rapidjson::Value &object, const char *name)
{
    const std::optional<double> value = number(object, name);
    // Negative values and values beyond int count as missing; the others round to the nearest
    // whole second, so 89.6 gives 90.
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

// The last cancellation object; a single object stands for a list of one.
const rapidjson::Value *lastCancellation(const rapidjson::Value &details)
{
    const rapidjson::Value *cancellation = find(details, "cancellation");
    if (!cancellation)
        return nullptr;
    if (cancellation->IsObject())
        return cancellation->MemberCount() > 0 ? cancellation : nullptr;
    if (!cancellation->IsArray())
        return nullptr;
    const rapidjson::Value *last = nullptr;
    // Entries that are not objects are skipped, and the last object wins.
    for (const rapidjson::Value &entry : cancellation->GetArray()) {
        if (entry.IsObject())
            last = &entry;
    }
    return last;
}

} // namespace

QString stageText(DeliveryStage stage)
{
    for (const auto &[value, word] : stageWords) {
        if (value == stage)
            return QString::fromUtf16(word);
    }
    return {};
}

std::optional<DeliveryStage> stageFromText(const QString &text)
{
    const QString word = text.trimmed();
    for (const auto &[value, known] : stageWords) {
        if (word.compare(QString::fromUtf16(known), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<DeliveryStatus> readDeliveryStatus(const QByteArray &body)
{
    const std::optional<rapidjson::Document> document = JsonReading::parse(body);
    if (!document || !document->IsObject())
        return std::nullopt;
    const rapidjson::Value *details = &*document;
    // "data" wins over "response". When "data" exists but is not an object, the result is none,
    // and "response" is not tried.
    if (const rapidjson::Value *data = find(*details, "data"))
        details = data;
    else if (const rapidjson::Value *response = find(*details, "response"))
        details = response;
    if (!details->IsObject())
        return std::nullopt;

    DeliveryStatus s;
    s.requestId = text(*details, "request_id");
    s.externalId = text(*details, "external_id");
    s.fullCode = text(*details, "full_code");
    s.shortCode = text(*details, "short_code");
    s.category = text(*details, "category");
    s.requestedAt = moment(*details, "requested_at");
    if (const rapidjson::Value *driver = findObject(*details, "driver")) {
        // Its "cpf" stays in the reply: nothing of the program needs it.
        s.driverName = text(*driver, "name");
        s.driverPhone = text(*driver, "phone");
        s.vehiclePlate = text(*driver, "vehicle_plate");
        s.vehicleModel = text(*driver, "vehicle_model");
    }
    if (const rapidjson::Value *progress = findObject(*details, "progress")) {
        s.acceptedAt = moment(*progress, "accepted_at");
        s.acceptEtaSeconds = seconds(*progress, "accept_eta_seconds");
        s.estimatedValue = decimal(*progress, "estimated_value");
        s.pickupArrival = moment(*progress, "pickup_arrival");
        s.arrivalAtSurroundings = moment(*progress, "arrival_at_surroundings");
        s.startTrip = moment(*progress, "start_trip");
    }
    if (const rapidjson::Value *finished = findObject(*details, "finished")) {
        s.finishedAt = moment(*finished, "finished_at");
        s.finalValue = decimal(*finished, "final_value");
    }
    // Any cancellation object marks the booking cancelled, even one without a readable
    // cancelled_at.
    const rapidjson::Value *cancellation = lastCancellation(*details);
    if (cancellation) {
        s.cancelledAt = moment(*cancellation, "cancelled_at");
        s.cancelledReason = text(*cancellation, "cancelled_reason");
        s.cancelledBy = text(*cancellation, "cancelled_by");
        s.cancelledByName = text(*cancellation, "cancelled_by_name");
    }

    // The times tell the stage; the platform's codes are kept as they come, known or not.
    if (cancellation)
        s.stage = DeliveryStage::Cancelled;
    else if (s.finishedAt.isValid())
        s.stage = DeliveryStage::Delivered;
    else if (s.startTrip.isValid() || s.arrivalAtSurroundings.isValid())
        s.stage = DeliveryStage::OnTheWay;
    else if (s.pickupArrival.isValid())
        s.stage = DeliveryStage::AtCounter;
    else if (s.acceptedAt.isValid())
        s.stage = DeliveryStage::Accepted;
    // With none of these times, the stage keeps its Searching default.
    return s;
}

} // namespace brisfold
