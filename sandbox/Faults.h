// Faults on demand: the next requests of one service get a slow reply, a 500 page, a 401, a 404, broken
// JSON or the platform's refusal of a booking, or are handled at once and only their reply is held back or
// turned into a 500 page. Two more change the fate of the booking that a request-details call asks about:
// it is never accepted, or the platform cancels it. A fault may spoil only one request in every few.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brisfold::sandbox {

enum class FaultKind
{
    None,
    Slow,
    ServerError,
    Unauthorized,
    BrokenJson,
    NotFound,
    NeverAccepted,
    Cancelled,
    Refused, // {"success":false,"response":{"erros":[reason]}}, as the platform refuses a booking
};

// The path of the call that describes one booking; the booking faults touch nothing else.
inline constexpr std::string_view requestDetailsPrefix = "/api/integracao/v1/request/";
// The booking call; a refusal touches nothing else.
inline constexpr std::string_view bookingPath = "/api/integracao/abrirEntrega";

// What the request being handled on this thread was given of the booking faults.
class FaultInjector;

struct BookingFault
{
    FaultKind kind = FaultKind::None;
    std::string reason; // of a cancellation
    // Counts it against "times": a booking fault is used up only by a booking it changed, so that
    // asking about bookings already past its reach leaves it for the next one.
    void useUp() const;
    FaultInjector *injector = nullptr;
};

std::optional<FaultKind> parseFaultKind(std::string_view name);
std::string_view faultKindName(FaultKind kind);

struct FaultSpec
{
    FaultKind kind = FaultKind::None;
    int times = -1;         // requests still to spoil; -1 = until cleared
    int delayMs = 15000;    // for Slow; longer than the clients' 10 s read time-out by default
    std::string pathPrefix; // only requests whose path starts with it; empty = every path
    // For Slow ("slow-reply") and ServerError ("500-reply"): the request is handled first and only its
    // reply waits or becomes a 500 page, so a booking is on record while its client learns nothing of
    // it. The courier side only.
    bool afterHandling = false;
    int every = 1; // spoils the last of every that many matching requests
    std::string reason = "Nenhum entregador disponível na região"; // for Cancelled and Refused
};

// Reads a fault from the control address's JSON body:
// {"kind":..., "times":..., "delay_ms":..., "path":..., "reason":...}.
std::optional<FaultSpec> parseFaultSpec(const std::string &json, std::string &error);

class FaultInjector
{
public:
    void set(FaultSpec spec);
    void clear() { set(FaultSpec{}); }
    FaultSpec current() const;
    // The fault this request gets, counting it against "times".
    FaultKind take(const std::string &path, int &delayMs);
    // Sleeps, waking early when the service stops; false when it stopped.
    bool sleepFor(int ms);
    // Called on a request's thread once its handler has run: waits out the reply hold that take()
    // gave this request, if any; true when its reply must be replaced by a 500 page.
    static bool holdReply();
    // Called on a request's thread by the handler of the request details, or for a refusal: the booking
    // fault that take() gave this request, if any.
    static BookingFault bookingFault();
    void useUp(FaultKind kind);
    void stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    FaultSpec spec_;
    int matched_ = 0; // requests the current fault matched, for "every"
    bool stopping_ = false;
};

} // namespace brisfold::sandbox
