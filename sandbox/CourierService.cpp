/*
 * Simulates a delivery platform's integration API on an httplib server. install binds the HTTP
 * routes to handlers. Each handler first authenticates by api-key header and Basic credentials
 * against the configured companies. estimate prices a trip from query parameters, book validates a
 * JSON order, prices it and appends a booking under the mutex, and requestDetails reports a
 * booking's course. Progress is never stored: progress derives each step from the booking time,
 * the speed factor and now, so a booking advances as the clock moves, and injected faults can mark
 * it never accepted or cancelled. stateJson and managementPage read a locked copy of the bookings.
 */
#include "sandbox/CourierService.h"

#include "sandbox/Faults.h"
#include "sandbox/SandboxSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <numbers>
#include <rapidjson/document.h>

namespace brisfold::sandbox {

namespace {

using Clock = std::chrono::system_clock;

// Seconds from the booking to each step at normal speed: a courier accepts after half a minute, is at
// the counter two minutes later, leaves a minute after that and delivers ten minutes on.
constexpr double acceptedAfter = 30;
// The offsets are cumulative. At speed 1 the steps fall at 30, 150, 210, 780 and 810 seconds after
// booking, and the nearby step comes half a minute before delivery.
constexpr double atCounterAfter = acceptedAfter + 120;
constexpr double leftAfter = atCounterAfter + 60;
constexpr double nearbyAfter = leftAfter + 570;
constexpr double deliveredAfter = leftAfter + 600;

// Ties each stage to its display word and to the two status codes the details reply carries.
struct StageCodes
{
    BookingStage stage;
    const char *word, *fullCode, *shortCode;
};

constexpr StageCodes stageCodes[] = {
    {BookingStage::Searching, "procurando", "SEARCHING_DRIVER", "searching"},
    {BookingStage::Accepted, "aceita", "DRIVER_ACCEPTED", "accepted"},
    {BookingStage::AtCounter, "no local", "DRIVER_AT_PICKUP", "at_pickup"},
    {BookingStage::OnTheWay, "saiu", "TRIP_STARTED", "on_trip"},
    {BookingStage::Delivered, "entregue", "REQUEST_FINISHED", "finished"},
    {BookingStage::Cancelled, "cancelada", "REQUEST_CANCELLED", "cancelled"},
};

// This is a linear search over the six entries. A stage missing from the table falls back to the
// first entry.
const StageCodes &codesOf(BookingStage stage)
{
    for (const auto &codes : stageCodes)
        if (codes.stage == stage)
            return codes;
    return stageCodes[0];
}

// ISO 8601 in local time with its offset ("2026-12-13T08:00:30-03:00"), as the platform writes times.
std::string isoTime(Clock::time_point when)
{
    const std::string text = localTimeText(Clock::to_time_t(when), "%Y-%m-%dT%H:%M:%S%z");
    // "-0300" to "-03:00"; built anew, since an insert into itself trips GCC 12's overlap warning.
    if (text.size() < 5)
        return text;
    // Splits before the last two characters, so "+0100" becomes "+01", then ':', then "00".
    const size_t minutes = text.size() - 2;
    return text.substr(0, minutes) + ':' + text.substr(minutes);
}

// Keeps absent moments absent, so the details reply can write them as null.
std::optional<std::string> isoTime(const std::optional<Clock::time_point> &when)
{
    return when ? std::optional<std::string>(isoTime(*when)) : std::nullopt;
}

// The platform's one-letter payment codes; anything else is unknown to it.
constexpr std::string_view knownPaymentCodes = "FDBCXPHR";

// Every one of these must be present as a query parameter, even the ones estimate never reads.
// Each missing key gets its own error.
constexpr const char *estimateKeys[] = {
    "endereco_partida", "bairro_partida",    "cidade_partida",  "estado_partida",  "lat_partida",
    "lng_partida",      "endereco_desejado", "bairro_desejado", "cidade_desejado", "estado_desejado",
    "lat_desejado",     "lng_desejado",      "latlng_paradas",  "categoria_nome",  "com_retorno"};

// Matches the category name exactly, case included. The returned pointer refers into the company's
// own category vector.
const CourierCategory *findCategory(const CourierCompany &company, const std::string &name)
{
    for (const auto &category : company.categories)
        if (category.nome == name)
            return &category;
    return nullptr;
}

// Stands in for the platform's geocoder: the same address always lands on the same point nearby.
void geocode(const CourierCompany &company, const std::string &address, double &lat, double &lng)
{
    // The low part of the hash mod 3600 picks the bearing in tenth-of-a-degree steps. The quotient
    // mod 5000 picks a distance from 1.000 to 5.999 km.
    std::size_t h = std::hash<std::string>{}(address);
    double bearing = static_cast<double>(h % 3600) / 3600.0 * 2 * std::numbers::pi;
    double km = 1.0 + static_cast<double>((h / 3600) % 5000) / 1000.0;
    // The coordinates are dereferenced without a check, so each company's lat and lng text must
    // parse as a number.
    double lat0 = *parseNumber(company.lat);
    double lng0 = *parseNumber(company.lng);
    lat = lat0 + km * std::cos(bearing) / 111.32;
    // The longitude offset is divided by the cosine of the company's latitude, so east-west steps
    // match north-south ones in length.
    lng = lng0 + km * std::sin(bearing) / (111.32 * std::cos(lat0 * std::numbers::pi / 180.0));
}

// Accepts digits only, so signs and spaces fail. An empty view returns false, and on a non-digit
// value keeps the partial result.
bool parseDigits(std::string_view text, int &value)
{
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return !text.empty();
}

// "dd/mm/yyyy" and "hh:nn" as the local moment they name, or -1.
std::time_t scheduleMoment(const std::string &date, const std::string &time)
{
    // The fixed widths reject single-digit days, months or hours.
    if (date.size() != 10 || date[2] != '/' || date[5] != '/' || time.size() != 5 || time[2] != ':')
        return -1;
    int day, month, year, hour, minute;
    if (!parseDigits(std::string_view(date).substr(0, 2), day) ||
        !parseDigits(std::string_view(date).substr(3, 2), month) ||
        !parseDigits(std::string_view(date).substr(6, 4), year) ||
        !parseDigits(std::string_view(time).substr(0, 2), hour) ||
        !parseDigits(std::string_view(time).substr(3, 2), minute))
        return -1;
    // Upper bounds on the day are left to the mktime check below. Hour and minute cannot be
    // negative, since only digits pass.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59)
        return -1;
    std::tm parts{};
    parts.tm_mday = day;
    parts.tm_mon = month - 1;
    parts.tm_year = year - 1900;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A value of -1 lets the C library decide whether daylight saving applies at that local
    // moment.
    parts.tm_isdst = -1;
    // mktime also rewrites parts in place, and the check below relies on that.
    std::time_t moment = std::mktime(&parts);
    // mktime normalises 31/02 into March; a real calendar date survives unchanged.
    if (moment == -1 || parts.tm_mday != day || parts.tm_mon != month - 1)
        return -1;
    return moment;
}

// A member that is a number, or a text holding one.
std::optional<double> numberMember(const rapidjson::Value &value)
{
    // Both 12.5 and "12.5" pass. Other JSON types such as null or bool yield nullopt.
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsString())
        return parseNumber(value.GetString());
    return std::nullopt;
}

} // namespace

// Builds two fixture companies. The first is active ("A") with five payment codes and all three
// categories. The second is inactive ("I") with only the first category, so its estimates and
// bookings end in 403.
std::vector<CourierCompany> demoCompanies()
{
    std::vector<CourierCategory> categories = {
        {"Moto", 7.00, 1.80, 30.0},
        {"Carro", 12.00, 2.60, 25.0},
        {"Bike", 5.00, 1.50, 14.0},
    };
    return {
        CourierCompany{1042,
                       "Cantina Bella Maringá",
                       "Avenida Brasil, 4120",
                       "Zona 01",
                       "Maringá",
                       "PR",
                       "87013-000",
                       "-23.4253",
                       "-51.9386",
                       "A",
                       "(44) 3025-1234",
                       "12.345.678/0001-90",
                       "demo@brisfold.example",
                       "demo1234",
                       {"F", "D", "B", "C", "X"},
                       categories},
        CourierCompany{2077,
                       "Lanchonete Fechada",
                       "Rua Santos Dumont, 2980",
                       "Zona 03",
                       "Maringá",
                       "PR",
                       "87050-100",
                       "-23.4162",
                       "-51.9301",
                       "I",
                       "(44) 3026-9876",
                       "98.765.432/0001-10",
                       "inativa@brisfold.example",
                       "demo1234",
                       {"F", "D"},
                       {categories[0]}},
    };
}

Estimate estimateDelivery(const CourierCategory &category, double km, bool withReturn)
{
    // A return trip adds half again to the distance charge but doubles the travel time, and five
    // minutes are always added. Example: base 7, 1.80 per km and 30 km/h over 4 km gives 14.20 and
    // 13 minutes one way, or 17.80 and 21 minutes with return.
    double fee = category.baseFee + category.feePerKm * km * (withReturn ? 1.5 : 1.0);
    int minutes = 5 + static_cast<int>(std::ceil(km / category.speedKmh * 60.0 * (withReturn ? 2.0 : 1.0)));
    // km and fee are rounded to cents, and minutes stay whole.
    return {std::round(km * 100) / 100, std::round(fee * 100) / 100, minutes};
}

std::string_view bookingStageText(BookingStage stage)
{
    return codesOf(stage).word;
}

const std::vector<Courier> &CourierService::couriers()
{
    // Built once on first call and shared by every instance. courierOf indexes into this list, so
    // reordering it changes which courier each booking shows.
    static const std::vector<Courier> list = {
        {501, "Carlos Eduardo da Silva", "(44) 99871-2034", "AZK3F21", "Honda CG 160 Fan", "318.274.650-09"},
        {502, "Mariana Oliveira Santos", "(44) 99655-4810", "BEE7J43", "Yamaha Factor 150", "064.519.382-71"},
        {503, "Rafael Costa Lima", "(44) 98812-3377", "QOP2D88", "Honda Biz 125", "752.903.148-36"},
        {504, "Juliana Ferreira Rocha", "(44) 99734-0619", "RHC5B07", "Fiat Mobi", "429.681.035-52"},
    };
    return list;
}

namespace {

// The same courier takes a booking every time it is asked about.
const Courier &courierOf(const CourierBooking &booking)
{
    const auto &list = CourierService::couriers();
    // The numeric id is taken modulo the list size, so id "7" maps to index 3. An id with no
    // leading digits parses as 0 and gets the first courier.
    return list[std::strtoul(booking.idMch.c_str(), nullptr, 10) % list.size()];
}

} // namespace

CourierService::CourierService(std::string apiKey, std::vector<CourierCompany> companies)
    : apiKey_(std::move(apiKey))
    , companies_(std::move(companies))
{}

// The reply shape for authentication, inactive-company, missing-parameter and not-found failures:
// success false plus an errors array of objects, each holding one message.
std::string CourierService::errorsBody(const std::vector<std::string> &messages)
{
    JsonBuilder json;
    json.beginObject();
    json.boolean("success", false);
    json.beginArray("errors");
    for (const auto &message : messages) {
        json.beginObject();
        json.text("message", message);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.result();
}

// The reply shape book uses for rejected orders, sent with HTTP 200: success false, with the
// messages as plain strings under response.erros.
std::string CourierService::refusalBody(const std::vector<std::string> &messages)
{
    JsonBuilder json;
    json.beginObject();
    json.boolean("success", false);
    json.beginObject("response");
    json.beginArray("erros");
    for (const auto &message : messages)
        json.text(message);
    json.endArray();
    json.endObject();
    json.endObject();
    return json.result();
}

// The handlers capture this, so the service must outlive the server.
void CourierService::install(httplib::Server &server)
{
    server.Get("/api/integracao/empresa",
               [this](const httplib::Request &req, httplib::Response &res) { profile(req, res); });
    server.Get("/api/integracao/estimarEntrega",
               [this](const httplib::Request &req, httplib::Response &res) { estimate(req, res); });
    server.Post("/api/integracao/abrirEntrega",
                [this](const httplib::Request &req, httplib::Response &res) { book(req, res); });
    // The capture group takes the id after the prefix up to the next slash. requestDetails reads
    // it from req.matches[1].
    server.Get(std::string(requestDetailsPrefix) + "([^/]+)",
               [this](const httplib::Request &req, httplib::Response &res) { requestDetails(req, res); });
    // A "slow-reply" fault holds the reply here, and a "500-reply" one replaces it, after the handler has
    // recorded what it did.
    server.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        if (FaultInjector::holdReply())
            sendHtml(res, 500, serverErrorPage());
    });
    server.Get("/solicitacao/gestaoPedido",
               [this](const httplib::Request &req, httplib::Response &res) { managementPage(req, res); });
    server.Get("/", [](const httplib::Request &, httplib::Response &res) {
        sendHtml(res, 200,
                 htmlPage("Trevant (sandbox)",
                          "<h1>Trevant &mdash; plataforma de entregas (sandbox)</h1>"
                          "<p><a href=\"/solicitacao/gestaoPedido\">Gestão de pedidos</a></p>",
                          0));
    });
}

// Checks run in a fixed order: api-key header, then Basic credentials, then the company match. The
// first failure writes a 401 reply, so callers only need to return on nullptr.
const CourierCompany *CourierService::authenticate(const httplib::Request &req, httplib::Response &res) const
{
    if (req.get_header_value("api-key") != apiKey_) {
        sendJson(res, 401, errorsBody({"api-key inválida ou ausente"}));
        return nullptr;
    }
    auto credentials = basicCredentials(req);
    if (!credentials) {
        res.set_header("WWW-Authenticate", "Basic realm=\"integracao\"");
        sendJson(res, 401, errorsBody({"Autenticação obrigatória"}));
        return nullptr;
    }
    for (const auto &company : companies_) {
        // The four-iterator std::equal also requires equal lengths, so the e-mail must match
        // exactly apart from letter case. The password must match exactly.
        bool sameEmail = std::equal(company.email.begin(), company.email.end(), credentials->user.begin(),
                                    credentials->user.end(), [](char a, char b) {
                                        return std::tolower(static_cast<unsigned char>(a)) ==
                                               std::tolower(static_cast<unsigned char>(b));
                                    });
        if (sameEmail && company.password == credentials->password)
            return &company;
    }
    sendJson(res, 401, errorsBody({"E-mail ou senha inválidos"}));
    return nullptr;
}

void CourierService::profile(const httplib::Request &req, httplib::Response &res) const
{
    const CourierCompany *company = authenticate(req, res);
    if (!company)
        return;
    JsonBuilder json;
    json.beginObject();
    json.boolean("success", true);
    json.beginObject("response");
    json.integer("id", company->id);
    json.text("nome", company->nome);
    json.text("endereco", company->endereco);
    json.text("bairro", company->bairro);
    json.text("cidade", company->cidade);
    json.text("uf", company->uf);
    json.text("cep", company->cep);
    json.text("lat", company->lat);
    json.text("lng", company->lng);
    json.text("status_empresa", company->status);
    json.beginArray("tipos_pagamento");
    for (const auto &code : company->paymentCodes)
        json.text(code);
    json.endArray();
    json.beginArray("categorias");
    // Category ids are 1-based positions in the company's list, not stored ids, so they shift if
    // the list order changes.
    int categoryId = 1;
    for (const auto &category : company->categories) {
        json.beginObject();
        json.integer("id", categoryId++);
        json.text("nome", category.nome);
        json.endObject();
    }
    json.endArray();
    json.text("telefone", company->telefone);
    json.text("documento", company->documento);
    json.endObject();
    json.endObject();
    sendJson(res, 200, json.result());
}

void CourierService::estimate(const httplib::Request &req, httplib::Response &res) const
{
    // Counted before authentication, so refused calls also show up in the state report.
    ++estimates_;
    const CourierCompany *company = authenticate(req, res);
    if (!company)
        return;
    if (company->status != "A") {
        sendJson(res, 403, errorsBody({"Empresa inativa na plataforma"}));
        return;
    }
    std::vector<std::string> errors;
    // Every missing key is reported together before any value is checked.
    for (const char *key : estimateKeys)
        if (!req.has_param(key))
            errors.push_back(std::string("Parâmetro obrigatório ausente: ") + key);
    if (!errors.empty()) {
        sendJson(res, 400, errorsBody(errors));
        return;
    }
    auto fromLat = parseNumber(req.get_param_value("lat_partida"));
    auto fromLng = parseNumber(req.get_param_value("lng_partida"));
    // Latitudes beyond ±90 and longitudes beyond ±180 are refused. Errors keep collecting, so one
    // reply lists every bad value.
    if (!fromLat || !fromLng || std::abs(*fromLat) > 90 || std::abs(*fromLng) > 180)
        errors.push_back("Coordenadas de partida inválidas");
    const std::string toLatText = req.get_param_value("lat_desejado");
    const std::string toLngText = req.get_param_value("lng_desejado");
    double toLat = 0, toLng = 0;
    // The address is geocoded only when both destination coordinates are empty. Otherwise both
    // must parse and be in range.
    if (toLatText.empty() && toLngText.empty()) {
        geocode(*company, req.get_param_value("endereco_desejado"), toLat, toLng);
    } else {
        auto lat = parseNumber(toLatText);
        auto lng = parseNumber(toLngText);
        if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180)
            errors.push_back("Coordenadas de destino inválidas");
        else
            toLat = *lat, toLng = *lng;
    }
    const std::string categoryName = req.get_param_value("categoria_nome");
    const CourierCategory *category = findCategory(*company, categoryName);
    if (!category)
        errors.push_back("Categoria não disponível para a empresa: " + categoryName);
    const std::string withReturn = req.get_param_value("com_retorno");
    if (withReturn != "true" && withReturn != "false")
        errors.push_back("com_retorno deve ser true ou false");
    // Past this point fromLat, fromLng and category are all set, since each failure above added an
    // error.
    if (!errors.empty()) {
        sendJson(res, 400, errorsBody(errors));
        return;
    }
    Estimate e =
        estimateDelivery(*category, distanceKm(*fromLat, *fromLng, toLat, toLng), withReturn == "true");
    // The caller's own coordinate text is echoed when given. Geocoded points are written with
    // seven decimals.
    const std::string latText = toLatText.empty() ? fixedNumber(toLat, 7) : toLatText;
    const std::string lngText = toLngText.empty() ? fixedNumber(toLng, 7) : toLngText;

    JsonBuilder json;
    json.beginObject();
    json.boolean("success", true);
    json.beginObject("response");
    // Money always with two decimals, as the platform writes it.
    json.number("estimativa_valor", fixedNumber(e.fee, 2));
    json.number("estimativa_km", fixedNumber(e.km, 2));
    json.integer("estimativa_minutos", e.minutes);
    json.text("categoria_nome", category->nome);
    json.boolean("com_retorno", withReturn == "true");
    json.beginObject("partida");
    json.text("lat", req.get_param_value("lat_partida"));
    json.text("lng", req.get_param_value("lng_partida"));
    json.endObject();
    json.beginObject("desejado");
    json.text("endereco", req.get_param_value("endereco_desejado"));
    json.text("lat", latText);
    json.text("lng", lngText);
    json.endObject();
    json.endObject();
    json.endObject();
    sendJson(res, 200, json.result());
}

void CourierService::book(const httplib::Request &req, httplib::Response &res)
{
    const CourierCompany *company = authenticate(req, res);
    if (!company)
        return;
    if (company->status != "A") {
        sendJson(res, 403, errorsBody({"Empresa inativa na plataforma"}));
        return;
    }
    // Authentication and the active check run before parsing, so a bad body from an unknown caller
    // gets 401, not 400.
    rapidjson::Document doc;
    doc.Parse(req.body.c_str(), req.body.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        sendJson(res, 400, errorsBody({"Documento JSON inválido"}));
        return;
    }

    std::vector<std::string> errors;
    // The three helpers push into the shared errors list and return an empty or null value, so
    // validation runs to the end and reports every problem at once. where is the path prefix, such
    // as "partida." or "paradas[2].", placed before the field name.
    auto textOf = [&errors](const rapidjson::Value &obj, const char *name, const std::string &where,
                            bool required) -> std::string {
        if (!obj.HasMember(name)) {
            errors.push_back("Campo obrigatório ausente: " + where + name);
            return {};
        }
        if (!obj[name].IsString()) {
            errors.push_back("Campo deve ser texto: " + where + name);
            return {};
        }
        std::string value = obj[name].GetString();
        // required only adds the non-empty rule. A missing or non-text field is an error either
        // way.
        if (required && value.empty())
            errors.push_back("Campo não pode ser vazio: " + where + name);
        return value;
    };
    auto numberOf = [&errors](const rapidjson::Value &obj, const char *name,
                              const std::string &where) -> std::optional<double> {
        if (!obj.HasMember(name)) {
            errors.push_back("Campo obrigatório ausente: " + where + name);
            return std::nullopt;
        }
        auto value = numberMember(obj[name]);
        if (!value)
            errors.push_back("Campo deve ser numérico: " + where + name);
        return value;
    };
    auto objectOf = [&errors](const rapidjson::Value &obj, const char *name) -> const rapidjson::Value * {
        if (!obj.HasMember(name)) {
            errors.push_back(std::string("Campo obrigatório ausente: ") + name);
            return nullptr;
        }
        if (!obj[name].IsObject()) {
            errors.push_back(std::string("Campo deve ser objeto: ") + name);
            return nullptr;
        }
        return &obj[name];
    };

    const std::string payment = textOf(doc, "forma_pagamento", "", true);
    if (!payment.empty()) {
        // The code must be a single known character and also one the company accepts. The two
        // failures get different messages.
        if (payment.size() != 1 || knownPaymentCodes.find(payment[0]) == std::string_view::npos)
            errors.push_back("Forma de pagamento desconhecida: " + payment);
        else if (std::find(company->paymentCodes.begin(), company->paymentCodes.end(), payment) ==
                 company->paymentCodes.end())
            errors.push_back("Forma de pagamento não aceita pela empresa: " + payment);
    }
    // empresa_id may be a number or numeric text, and must equal the authenticated company's id.
    if (auto companyId = numberOf(doc, "empresa_id", "");
        companyId && *companyId != static_cast<double>(company->id))
        errors.push_back("empresa_id não corresponde à empresa autenticada");
    bool withReturn = false;
    // retorno must be a JSON boolean, so "true" as text is refused.
    if (!doc.HasMember("retorno") || !doc["retorno"].IsBool())
        errors.push_back("Campo retorno deve ser true ou false");
    else
        withReturn = doc["retorno"].GetBool();
    const std::string categoryName = textOf(doc, "categoria_nome", "", true);
    const CourierCategory *category = findCategory(*company, categoryName);
    // An empty or missing name already has its own error from textOf, so only an unknown name is
    // added here.
    if (!categoryName.empty() && !category)
        errors.push_back("Categoria não disponível para a empresa: " + categoryName);
    const std::string date = textOf(doc, "data", "", true);
    const std::string time = textOf(doc, "hora", "", true);
    // Checked only when both texts are present, so a missing part is not reported twice.
    if (!date.empty() && !time.empty()) {
        std::time_t moment = scheduleMoment(date, time);
        if (moment == -1)
            errors.push_back("Data ou hora de agendamento inválida: " + date + " " + time);
        // An hour of slack for clocks a little apart; a booking further back is a fault of the caller.
        else if (moment < std::time(nullptr) - 3600)
            errors.push_back("Agendamento no passado: " + date + " " + time);
    }
    // The estimates must be present and numeric, but their values are not used. The stored fee is
    // recomputed from the coordinates below.
    if (const auto *estimates = objectOf(doc, "estimativas")) {
        numberOf(*estimates, "estimativa_km", "estimativas.");
        numberOf(*estimates, "estimativa_minutos", "estimativas.");
        numberOf(*estimates, "estimativa_valor", "estimativas.");
    }
    std::optional<double> fromLat, fromLng;
    if (const auto *from = objectOf(doc, "partida")) {
        textOf(*from, "endereco", "partida.", true);
        // complemento must be present, but it may be null or text.
        if (!from->HasMember("complemento") ||
            !((*from)["complemento"].IsNull() || (*from)["complemento"].IsString()))
            errors.push_back("Campo obrigatório ausente: partida.complemento");
        textOf(*from, "bairro", "partida.", false);
        textOf(*from, "cidade", "partida.", true);
        textOf(*from, "estado", "partida.", true);
        textOf(*from, "referencia", "partida.", false);
        fromLat = numberOf(*from, "lat", "partida.");
        fromLng = numberOf(*from, "lng", "partida.");
    }
    CourierBooking booking{};
    std::optional<double> toLat, toLng;
    // Every stop is validated, but only the first fills the booking and sets the destination used
    // for pricing.
    if (!doc.HasMember("paradas") || !doc["paradas"].IsArray() || doc["paradas"].Empty()) {
        errors.push_back("Campo paradas deve ser uma lista com ao menos uma parada");
    } else {
        const auto &stops = doc["paradas"];
        for (rapidjson::SizeType i = 0; i < stops.Size(); ++i) {
            const std::string where = "paradas[" + std::to_string(i) + "].";
            if (!stops[i].IsObject()) {
                errors.push_back("Parada deve ser objeto: " + where);
                continue;
            }
            const auto &stop = stops[i];
            std::string name = textOf(stop, "nome_cliente_parada", where, true);
            std::string phone = textOf(stop, "telefone_cliente_parada", where, false);
            std::string external = textOf(stop, "id_externo", where, true);
            std::string address = textOf(stop, "endereco_parada", where, true);
            textOf(stop, "bairro_parada", where, false);
            textOf(stop, "cidade_parada", where, false);
            textOf(stop, "estado_parada", where, false);
            // An order without coordinates comes with null ones; the platform then places the address itself.
            std::optional<double> lat, lng;
            // Geocoding happens only when both coordinates are explicitly null. One null and one
            // number fails as non-numeric.
            bool placed = stop.HasMember("lat_parada") && stop["lat_parada"].IsNull() &&
                          stop.HasMember("lng_parada") && stop["lng_parada"].IsNull();
            if (placed) {
                double geoLat = 0, geoLng = 0;
                geocode(*company, address, geoLat, geoLng);
                lat = geoLat;
                lng = geoLng;
            } else {
                lat = numberOf(stop, "lat_parada", where);
                lng = numberOf(stop, "lng_parada", where);
            }
            if (i == 0) {
                booking.cliente = name;
                booking.telefone = phone;
                booking.idExterno = external;
                booking.endereco = address;
                toLat = lat;
                toLng = lng;
            }
        }
    }

    // Validation failures reply with HTTP 200 and the refusal shape, unlike the 400 errors of
    // estimate.
    if (!errors.empty()) {
        sendJson(res, 200, refusalBody(errors));
        return;
    }

    // With no errors all four coordinates are set, since each gap above added an error. The zero
    // fallback only guards the dereference.
    double km = (fromLat && fromLng && toLat && toLng) ? distanceKm(*fromLat, *fromLng, *toLat, *toLng) : 0.0;
    Estimate e = estimateDelivery(*category, km, withReturn);
    booking.companyId = company->id;
    booking.companyName = company->nome;
    booking.data = date;
    booking.hora = time;
    booking.categoria = category->nome;
    booking.pagamento = payment;
    booking.retorno = withReturn;
    booking.km = fixedNumber(e.km, 2);
    booking.fee = fixedNumber(e.fee, 2);
    // bookedAt anchors every progress step, so the booking starts advancing from this moment.
    booking.bookedAt = clock_();
    booking.receivedAt = localTimeText(Clock::to_time_t(booking.bookedAt), "%d/%m/%Y %H:%M:%S");
    {
        // The id is drawn and the booking stored under one lock, so ids are unique and bookings_
        // stays in id order.
        std::lock_guard lock(mutex_);
        booking.idMch = std::to_string(nextBooking_++);
        bookings_.push_back(booking);
    }
    JsonBuilder json;
    json.beginObject();
    json.boolean("success", true);
    json.beginObject("response");
    json.text("id_mch", booking.idMch);
    json.text("status", "agendada");
    json.number("valor", booking.fee);
    json.endObject();
    json.endObject();
    sendJson(res, 200, json.result());
}

BookingProgress CourierService::progress(const CourierBooking &booking, Clock::time_point now) const
{
    // Clamping to the cancellation time freezes progress there, so steps due later never appear.
    const Clock::time_point until = booking.cancelledAt ? std::min(now, *booking.cancelledAt) : now;
    auto step = [&](double seconds) -> BookingProgress::Moment {
        if (booking.neverAccepted)
            return std::nullopt;
        // Each offset is divided by speed_, so at speed 2 the courier accepts 15 s after booking.
        const Clock::time_point at = booking.bookedAt + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(seconds / speed_));
        return at <= until ? BookingProgress::Moment(at) : std::nullopt;
    };
    BookingProgress p;
    p.acceptedAt = step(acceptedAfter);
    p.pickupArrival = step(atCounterAfter);
    p.startTrip = step(leftAfter);
    p.arrivalAtSurroundings = step(nearbyAfter);
    p.finishedAt = step(deliveredAfter);
    // The latest step is tested first, so the stage is the furthest one reached. Cancellation
    // overrides all of them.
    if (booking.cancelledAt)
        p.stage = BookingStage::Cancelled;
    else if (p.finishedAt)
        p.stage = BookingStage::Delivered;
    else if (p.startTrip)
        p.stage = BookingStage::OnTheWay;
    else if (p.pickupArrival)
        p.stage = BookingStage::AtCounter;
    else if (p.acceptedAt)
        p.stage = BookingStage::Accepted;
    return p;
}

std::string CourierService::detailsJson(const CourierBooking &booking, Clock::time_point now) const
{
    const BookingProgress p = progress(booking, now);
    const StageCodes &codes = codesOf(p.stage);
    const Courier &courier = courierOf(booking);
    // The accept ETA is the accepted-to-counter gap scaled by speed: 120 s at speed 1 and 60 s at
    // speed 2, never below 1.
    const long eta = std::max(1L, std::lround((atCounterAfter - acceptedAfter) / speed_));

    JsonBuilder json;
    json.beginObject();
    json.boolean("success", true);
    json.beginObject("response");
    json.text("request_id", booking.idMch);
    json.text("external_id", booking.idExterno);
    json.text("full_code", codes.fullCode);
    json.text("short_code", codes.shortCode);
    json.text("requested_at", isoTime(booking.bookedAt));
    json.boolean("return_trip", booking.retorno);
    json.text("category", booking.categoria);
    // Driver details appear only once acceptance is due. Before that, driver is null.
    if (p.acceptedAt) {
        json.beginObject("driver");
        json.integer("id", courier.id);
        json.text("name", courier.name);
        json.text("phone", courier.phone);
        json.text("vehicle_plate", courier.plate);
        json.text("vehicle_model", courier.model);
        json.text("cpf", courier.cpf);
        json.endObject();
    } else {
        json.nullableText("driver", std::nullopt);
    }
    json.beginObject("progress");
    json.nullableText("accepted_at", isoTime(p.acceptedAt));
    if (p.acceptedAt)
        json.integer("accept_eta_seconds", eta);
    else
        json.nullableText("accept_eta_seconds", std::nullopt);
    // Money as a number here and as text below: the platform writes both.
    json.number("estimated_value", booking.fee);
    json.nullableText("pickup_arrival", isoTime(p.pickupArrival));
    json.nullableText("arrival_at_surroundings", isoTime(p.arrivalAtSurroundings));
    json.nullableText("start_trip", isoTime(p.startTrip));
    json.nullableText("pending_at", std::nullopt);
    json.endObject();
    json.beginObject("finished");
    json.nullableText("finished_at", isoTime(p.finishedAt));
    // final_value is the booked fee once delivered, and null before.
    json.nullableText("final_value", p.finishedAt ? std::optional<std::string>(booking.fee) : std::nullopt);
    json.endObject();
    // The array is empty unless the booking was cancelled, in which case it holds one entry.
    json.beginArray("cancellation");
    if (booking.cancelledAt) {
        json.beginObject();
        json.text("cancelled_at", isoTime(*booking.cancelledAt));
        json.text("cancelled_reason", booking.cancelledReason);
        json.text("cancelled_by", "platform");
        json.text("cancelled_by_name", "Trevant");
        json.endObject();
    }
    json.endArray();
    json.endObject();
    json.endObject();
    return json.result();
}

void CourierService::requestDetails(const httplib::Request &req, httplib::Response &res)
{
    const BookingFault fault = FaultInjector::bookingFault();
    const CourierCompany *company = authenticate(req, res);
    if (!company)
        return;
    const std::string id = req.matches[1];
    const Clock::time_point now = clock_();
    std::string body;
    {
        std::lock_guard lock(mutex_);
        // Matching on the company too means another company's id gets the same 404 as an unknown
        // one.
        auto booking = std::find_if(bookings_.begin(), bookings_.end(), [&](const CourierBooking &b) {
            return b.idMch == id && b.companyId == company->id;
        });
        if (booking != bookings_.end()) {
            // A fault changes the course of a booking for good, but never undoes a step it has made.
            const BookingStage stage = progress(*booking, now).stage;
            // useUp is called only when a fault actually changes a booking. A fault that does not
            // apply is left for a later request.
            if (fault.kind == FaultKind::NeverAccepted && stage == BookingStage::Searching &&
                !booking->neverAccepted) {
                booking->neverAccepted = true;
                fault.useUp();
            }
            if (fault.kind == FaultKind::Cancelled && stage != BookingStage::Delivered &&
                stage != BookingStage::Cancelled) {
                booking->cancelledAt = now;
                booking->cancelledReason = fault.reason;
                fault.useUp();
            }
            body = detailsJson(*booking, now);
        }
    }
    // detailsJson always yields a JSON object, so an empty body can only mean no booking matched.
    if (body.empty()) {
        sendJson(res, 404, errorsBody({"Solicitação não encontrada: " + id}));
        return;
    }
    sendJson(res, 200, body);
}

// Returns a copy taken under the lock, so callers can read it without holding mutex_.
std::vector<CourierBooking> CourierService::bookings() const
{
    std::lock_guard lock(mutex_);
    return bookings_;
}

std::string CourierService::stateJson() const
{
    JsonBuilder json;
    json.beginObject();
    json.integer("estimates", estimates_.load());
    json.beginArray("bookings");
    const Clock::time_point now = clock_();
    // One now serves every row, so all stages in the report are computed against the same moment.
    for (const auto &b : bookings()) {
        const BookingProgress p = progress(b, now);
        json.beginObject();
        json.text("id_mch", b.idMch);
        json.integer("empresa_id", b.companyId);
        json.text("id_externo", b.idExterno);
        json.text("cliente", b.cliente);
        json.text("telefone", b.telefone);
        json.text("endereco", b.endereco);
        json.text("data", b.data);
        json.text("hora", b.hora);
        json.text("categoria", b.categoria);
        json.text("forma_pagamento", b.pagamento);
        json.boolean("retorno", b.retorno);
        json.text("valor", b.fee);
        json.text("recebida_em", b.receivedAt);
        json.text("etapa", bookingStageText(p.stage));
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.result();
}

void CourierService::managementPage(const httplib::Request &, httplib::Response &res) const
{
    const auto list = bookings();
    std::string body = "<h1>Gestão de pedidos &mdash; Trevant (sandbox)</h1>";
    if (list.empty()) {
        body += "<p class=\"muted\">Nenhuma entrega solicitada ainda.</p>";
    } else {
        body +=
            "<table><tr><th>Solicitação</th><th>Empresa</th><th>Pedido</th><th>Cliente</th><th>Telefone</th>"
            "<th>Endereço</th><th>Categoria</th><th>Pagamento</th><th>Retorno</th><th>Agendada para</th>"
            "<th>Km</th><th>Valor (R$)</th><th>Recebida em</th><th>Situação</th><th>Entregador</th></tr>";
        const Clock::time_point now = clock_();
        // Walks the copy backwards, so the newest booking comes first.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const BookingProgress p = progress(*it, now);
            const Courier &courier = courierOf(*it);
            // Free text goes through htmlEscape. km and fee come from fixedNumber and are inserted
            // as they are.
            body += "<tr><td>" + htmlEscape(it->idMch) + "</td><td>" + htmlEscape(it->companyName) +
                    "</td><td>" + htmlEscape(it->idExterno) + "</td><td>" + htmlEscape(it->cliente) +
                    "</td><td>" + htmlEscape(it->telefone) + "</td><td>" + htmlEscape(it->endereco) +
                    "</td><td>" + htmlEscape(it->categoria) + "</td><td>" + htmlEscape(it->pagamento) +
                    "</td><td>" + (it->retorno ? "Sim" : "Não") + "</td><td>" +
                    htmlEscape(it->data + " " + it->hora) + "</td><td>" + it->km + "</td><td>" + it->fee +
                    "</td><td>" + htmlEscape(it->receivedAt) + "</td><td>" +
                    std::string(bookingStageText(p.stage)) +
                    (it->cancelledAt ? " (" + htmlEscape(it->cancelledReason) + ")" : std::string()) +
                    "</td><td>" + (p.acceptedAt ? htmlEscape(courier.name + " - " + courier.plate) : "") +
                    "</td></tr>";
        }
        body += "</table>";
    }
    sendHtml(res, 200, htmlPage("Gestão de pedidos - Trevant", body, 10));
}

} // namespace brisfold::sandbox
