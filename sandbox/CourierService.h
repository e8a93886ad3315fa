// Stand-in for the courier platform's integration service and its management page.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisfold::sandbox {

struct CourierCategory
{
    std::string nome;
    double baseFee;
    double feePerKm;
    double speedKmh;
};

struct CourierCompany
{
    long id;
    std::string nome, endereco, bairro, cidade, uf, cep, lat, lng, status, telefone, documento;
    std::string email, password;
    std::vector<std::string> paymentCodes;
    std::vector<CourierCategory> categories;
};

struct CourierBooking
{
    std::string idMch;
    long companyId;
    std::string companyName;
    std::string idExterno, cliente, telefone, endereco, data, hora, categoria, pagamento;
    bool retorno;
    std::string km, fee;
    std::string receivedAt;
    // Its course: the stages follow from the time it was booked, unless a fault changed them.
    std::chrono::system_clock::time_point bookedAt;
    bool neverAccepted = false;
    std::optional<std::chrono::system_clock::time_point> cancelledAt;
    std::string cancelledReason;
};

// A courier of the platform; the CPF goes out in the details, as the platform sends it.
struct Courier
{
    long id;
    std::string name, phone, plate, model, cpf;
};

enum class BookingStage
{
    Searching,
    Accepted,
    AtCounter,
    OnTheWay,
    Delivered,
    Cancelled,
};

// "procurando", "aceita", "no local", "saiu", "entregue", "cancelada", as the program words them.
std::string_view bookingStageText(BookingStage stage);

// When each step of a booking happened, as far as it has come.
struct BookingProgress
{
    using Moment = std::optional<std::chrono::system_clock::time_point>;
    BookingStage stage = BookingStage::Searching;
    Moment acceptedAt, pickupArrival, startTrip, arrivalAtSurroundings, finishedAt;
};

struct Estimate
{
    double km;
    double fee;
    int minutes;
};

// The one usable company first, then the inactive one.
std::vector<CourierCompany> demoCompanies();

Estimate estimateDelivery(const CourierCategory &category, double km, bool withReturn);

class CourierService
{
public:
    explicit CourierService(std::string apiKey, std::vector<CourierCompany> companies = demoCompanies());

    void install(httplib::Server &server);
    // Set before the server starts: 10 runs every booking ten times faster than real time.
    void setSpeed(double factor) { speed_ = factor > 0 ? factor : 1; }
    // Set before the server starts: the time the bookings' course is measured by.
    void setClock(std::function<std::chrono::system_clock::time_point()> clock) { clock_ = std::move(clock); }

    static const std::vector<Courier> &couriers();
    BookingProgress progress(const CourierBooking &booking, std::chrono::system_clock::time_point now) const;

    const std::vector<CourierCompany> &companies() const { return companies_; }
    std::vector<CourierBooking> bookings() const;
    std::string stateJson() const;

    // The platform's error reply: {"success":false,"errors":[{"message":...}, ...]}.
    static std::string errorsBody(const std::vector<std::string> &messages);
    // Its refusal of a booking, with status 200: {"success":false,"response":{"erros":[...]}}.
    static std::string refusalBody(const std::vector<std::string> &messages);

private:
    const CourierCompany *authenticate(const httplib::Request &req, httplib::Response &res) const;
    void profile(const httplib::Request &req, httplib::Response &res) const;
    void estimate(const httplib::Request &req, httplib::Response &res) const;
    void book(const httplib::Request &req, httplib::Response &res);
    void requestDetails(const httplib::Request &req, httplib::Response &res);
    std::string detailsJson(const CourierBooking &booking, std::chrono::system_clock::time_point now) const;
    void managementPage(const httplib::Request &req, httplib::Response &res) const;

    std::string apiKey_;
    std::vector<CourierCompany> companies_;
    mutable std::mutex mutex_;
    std::vector<CourierBooking> bookings_;
    long nextBooking_ = 735201;
    double speed_ = 1;
    std::function<std::chrono::system_clock::time_point()> clock_ = [] {
        return std::chrono::system_clock::now();
    };
    // Estimates asked for, answered or not: a test sees a dialog that asks again.
    mutable std::atomic<int> estimates_{0};
};

} // namespace brisfold::sandbox
