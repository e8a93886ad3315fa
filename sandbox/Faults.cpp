/*
 * Reads a fault from the control JSON and, for each incoming request, decides whether the current
 * fault applies to it. take() runs before a request's handler: under the injector's mutex it
 * filters by path, counts matches for "every" and "times", and leaves thread-local notes for the
 * same request. holdReply() reads the held-reply note after the handler, and bookingFault() reads
 * the booking-fault note inside it. Never-accepted and cancelled are counted down only through
 * useUp(), once a booking was actually changed. sleepFor() waits on a condition variable, so
 * stop() can cut long delays short.
 */
#include "sandbox/Faults.h"

#include <chrono>
#include <rapidjson/document.h>
#include <utility>

namespace brisfold::sandbox {

namespace {

// Lists every name parseFaultSpec accepts, including the two "-reply" forms that parseFaultKind
// alone does not know.
constexpr const char *kindError =
    "\"kind\" must be one of none, slow, slow-reply, 500, 500-reply, 401, 404, broken-json, "
    "never-accepted, cancelled, refused";

// take() and holdReply() run on the same server thread, before and after the request's handler.
struct HeldReply
{
    // The injector whose sleepFor() waits out the delay; null means take() gave this request no
    // hold.
    FaultInjector *injector = nullptr;
    // Zero means the reply is not delayed, as for a "500-reply".
    int delayMs = 0;
    // True when holdReply() must tell the caller to replace the finished reply with a 500 page.
    bool serverError = false;
};
// Kept per thread, so requests handled at once on different server threads never see each other's
// notes.
thread_local HeldReply heldReply;
thread_local BookingFault takenBookingFault;

// Only these two wait for useUp() to count them; Refused is not one of them, so take() counts it
// down itself.
bool isBookingFault(FaultKind kind)
{
    return kind == FaultKind::NeverAccepted || kind == FaultKind::Cancelled;
}

} // namespace

// An unknown name gives nullopt; "slow-reply" and "500-reply" are mapped by parseFaultSpec before
// it falls back here.
std::optional<FaultKind> parseFaultKind(std::string_view name)
{
    if (name == "none")
        return FaultKind::None;
    if (name == "slow")
        return FaultKind::Slow;
    if (name == "500")
        return FaultKind::ServerError;
    if (name == "401")
        return FaultKind::Unauthorized;
    if (name == "broken-json")
        return FaultKind::BrokenJson;
    if (name == "404")
        return FaultKind::NotFound;
    if (name == "never-accepted")
        return FaultKind::NeverAccepted;
    if (name == "cancelled")
        return FaultKind::Cancelled;
    if (name == "refused")
        return FaultKind::Refused;
    return std::nullopt;
}

std::string_view faultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::Slow:
        return "slow";
    case FaultKind::ServerError:
        return "500";
    case FaultKind::Unauthorized:
        return "401";
    case FaultKind::BrokenJson:
        return "broken-json";
    case FaultKind::NotFound:
        return "404";
    case FaultKind::NeverAccepted:
        return "never-accepted";
    case FaultKind::Cancelled:
        return "cancelled";
    case FaultKind::Refused:
        return "refused";
    }
    // Reached only for a value outside the enum's named members.
    return "none";
}

// Any member left out keeps FaultSpec's default, and the first bad member sets error and stops.
// For example, {"kind":"500-reply","every":3} gives ServerError with afterHandling true, every 3
// and times -1.
std::optional<FaultSpec> parseFaultSpec(const std::string &json, std::string &error)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        error = "body must be a JSON object";
        return std::nullopt;
    }
    FaultSpec spec;
    if (!doc.HasMember("kind") || !doc["kind"].IsString()) {
        error = kindError;
        return std::nullopt;
    }
    const std::string_view name = doc["kind"].GetString();
    // The two "-reply" names mark the fault as applied after the handler; the kind itself stays
    // Slow or ServerError.
    spec.afterHandling = name == "slow-reply" || name == "500-reply";
    auto kind = name == "slow-reply"  ? FaultKind::Slow
                : name == "500-reply" ? FaultKind::ServerError
                                      : parseFaultKind(name);
    if (!kind) {
        error = kindError;
        return std::nullopt;
    }
    spec.kind = *kind;
    if (doc.HasMember("times")) {
        // Zero and anything below -1 are refused, so a stored "times" is either -1 or positive.
        if (!doc["times"].IsInt() || doc["times"].GetInt() < -1 || doc["times"].GetInt() == 0) {
            error = "\"times\" must be a positive whole number, or -1 for until cleared";
            return std::nullopt;
        }
        spec.times = doc["times"].GetInt();
    }
    if (doc.HasMember("every")) {
        if (!doc["every"].IsInt() || doc["every"].GetInt() < 1) {
            error = "\"every\" must be a positive whole number";
            return std::nullopt;
        }
        spec.every = doc["every"].GetInt();
    }
    if (doc.HasMember("delay_ms")) {
        if (!doc["delay_ms"].IsInt() || doc["delay_ms"].GetInt() < 0) {
            error = "\"delay_ms\" must be a whole number of milliseconds";
            return std::nullopt;
        }
        spec.delayMs = doc["delay_ms"].GetInt();
    }
    if (doc.HasMember("path")) {
        if (!doc["path"].IsString()) {
            error = "\"path\" must be a text";
            return std::nullopt;
        }
        spec.pathPrefix = doc["path"].GetString();
    }
    if (doc.HasMember("reason")) {
        // An empty reason is refused as well as a non-text one.
        if (!doc["reason"].IsString() || doc["reason"].GetStringLength() == 0) {
            error = "\"reason\" must be a text";
            return std::nullopt;
        }
        spec.reason = doc["reason"].GetString();
    }
    return spec;
}

void FaultInjector::set(FaultSpec spec)
{
    std::lock_guard lock(mutex_);
    spec_ = std::move(spec);
    // Restarts the "every" count, so a new fault spoils its own Nth matching request rather than
    // one counted from an earlier fault.
    matched_ = 0;
}

FaultSpec FaultInjector::current() const
{
    std::lock_guard lock(mutex_);
    return spec_;
}

// With every 3 and times 2, matching requests 3 and 6 get the fault, and after the sixth the spec
// falls back to none.
FaultKind FaultInjector::take(const std::string &path, int &delayMs)
{
    std::lock_guard lock(mutex_);
    // Cleared first, so a request that gets no fault never inherits the notes of the previous
    // request on this thread.
    heldReply = {};
    takenBookingFault = {};
    // rfind(prefix, 0) is a starts-with test; an empty prefix matches every path.
    if (spec_.kind == FaultKind::None || path.rfind(spec_.pathPrefix, 0) != 0)
        return FaultKind::None;
    // A booking fault set for every path must not be used up by the other calls.
    if (isBookingFault(spec_.kind) && path.rfind(requestDetailsPrefix, 0) != 0)
        return FaultKind::None;
    // A refusal needs the exact booking path, not just a prefix.
    if (spec_.kind == FaultKind::Refused && path != bookingPath)
        return FaultKind::None;
    // Only requests that passed the filters above advance matched_, so "every" counts matching
    // requests alone.
    if (++matched_ % spec_.every != 0)
        return FaultKind::None;
    FaultKind kind = spec_.kind;
    delayMs = spec_.delayMs;
    // The handler then runs normally because None is returned; the delay is kept only for Slow.
    if (spec_.afterHandling) {
        heldReply = {this, kind == FaultKind::Slow ? delayMs : 0, kind == FaultKind::ServerError};
        kind = FaultKind::None;
    }
    // A refusal also leaves its reason here, for the booking handler to put in its refusal body.
    if (isBookingFault(kind) || kind == FaultKind::Refused)
        takenBookingFault = {kind, spec_.reason, this};
    if (!isBookingFault(kind) && spec_.times > 0 && --spec_.times == 0)
        spec_ = FaultSpec{};
    return kind;
}

void FaultInjector::useUp(FaultKind kind)
{
    std::lock_guard lock(mutex_);
    if (spec_.kind == kind && spec_.times > 0 && --spec_.times == 0)
        spec_ = FaultSpec{};
}

void BookingFault::useUp() const
{
    if (injector)
        injector->useUp(kind);
}

// The wait's predicate is stopping_, so wait_for returns true when stop() woke it; a call after
// stop() returns false at once.
bool FaultInjector::sleepFor(int ms)
{
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

bool FaultInjector::holdReply()
{
    // Exchanging with an empty note makes the hold apply once, even if this is called twice for
    // one request.
    const HeldReply held = std::exchange(heldReply, {});
    if (held.injector && held.delayMs > 0)
        held.injector->sleepFor(held.delayMs);
    return held.serverError;
}

BookingFault FaultInjector::bookingFault()
{
    return std::exchange(takenBookingFault, {});
}

void FaultInjector::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before notifying, so a waiter checking its predicate cannot miss it.
        stopping_ = true;
    }
    stopped_.notify_all();
}

} // namespace brisfold::sandbox
