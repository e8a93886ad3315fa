/*
 * Fetches delivery orders from the marketplace's HTTP API and imports them into the order store.
 * ObterTokenAiqfome logs in, stores the token with its expiry, then runs BuscarPedidosAiqfome,
 * which lists the last day's orders and hands each new delivery order to ImportarPedidoAiqfome.
 * Every request is built by request(), and decode() sorts every reply into the four kinds that the
 * operations tell apart. Each operation returns ok() on success and otherwise the reason as text.
 * The optional sinks are told of progress, stored orders and search counts.
 */
#include "MarketplaceClient.h"

#include "BuildConfig.h"
#include "common/Clock.h"
#include "common/HttpClient.h"
#include "common/JsonReading.h"
#include "common/JsonWriting.h"
#include "common/ReplyDecoder.h"
#include "common/Secrets.h"
#include "common/TextConversion.h"
#include "store/Database.h"
#include "store/MarketplaceCredentialsStore.h"
#include "store/OrderStore.h"

#include <QUrl>
#include <exception>
#include <optional>

namespace brisfold {

namespace {

// The text the operations return when they succeed; any other text is the reason they failed.
QString ok()
{
    return QString::fromUtf16(resultOk);
}

// A marketplace reply sorted into what the operations tell apart.
struct Decoded
{
    enum class Kind
    {
        Fault,   // text is the no-connection text
        NotOk,   // status other than 200; text is the body
        NotJson, // status 200, body not JSON; text is the body
        Object,  // status 200 with a JSON object in document
    };

    // Fault is the default, so decode() sets the kind only where it finds something else.
    Kind kind = Kind::Fault;
    int status = 0;
    QString text;
    std::optional<rapidjson::Document> document;
};

// A reply that never arrived is a Fault carrying its fault text. The body is decoded with the
// charset from Content-Type. Any status but 200 is NotOk with that body, even when the body is
// JSON. Only a 200 body that parses as a JSON object becomes Object.
Decoded decode(const HttpReply &reply)
{
    Decoded d;
    if (!reply.arrived()) {
        d.text = noConnectionText(reply.fault);
        return d;
    }
    d.status = reply.status;
    const QString body = TextConversion::decode(reply.body, reply.header("Content-Type"));
    if (reply.status != 200) {
        d.kind = Decoded::Kind::NotOk;
        d.text = body;
        return d;
    }
    auto document = JsonReading::parse(TextConversion::jsonToAscii(body));
    if (!document) {
        d.kind = Decoded::Kind::NotJson;
        d.text = body;
    } else if (!document->IsObject()) {
        d.text = noConnectionText(QStringLiteral("Resposta inválida: o conteúdo não é um objeto JSON"));
    } else {
        d.kind = Decoded::Kind::Object;
        d.document = std::move(document);
    }
    return d;
}

QString unknownError()
{
    return QStringLiteral("Erro desconhecido");
}

// Seconds far beyond any real token life would overflow the date arithmetic.
qint64 wholeSeconds(const QString &text)
{
    bool valid = false;
    const qint64 seconds = text.toLongLong(&valid);
    // That is 100 years of 366 days, 3,162,240,000 s, so the seconds * 1000 done later stays far
    // inside qint64.
    constexpr qint64 limit = 100LL * 366 * 24 * 3600;
    if (!valid || seconds > limit || seconds < -limit)
        throw ReplyFault(QStringLiteral("\"%1\" não é um número inteiro de segundos válido").arg(text));
    return seconds;
}

// Inside a handler: the no-connection text with the reason of the failure being handled. Reply
// faults and database errors carry their reason as their text.
QString failureText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return noConnectionText(QString::fromUtf8(e.what()));
    } catch (...) {
        return noConnectionText(unknownError());
    }
}

// Json::quoted gives a JSON string literal; mid drops its opening and closing quote. For example,
// a"b becomes "a\"b", and the result is a\"b.
QString jsonStringContent(const QString &text)
{
    const QString quoted = Json::quoted(text);
    return quoted.mid(1, quoted.size() - 2);
}

} // namespace

// Only the URL, client and contact come from the build; timeouts and maxReplyBytes keep their
// default values.
MarketplaceSettings MarketplaceSettings::fromBuild()
{
    MarketplaceSettings s;
    s.baseUrl = QString::fromUtf8(config::marketplaceApiUrl);
    s.clientId = QString::fromUtf8(config::marketplaceClientId);
    s.clientSecret = QString::fromUtf8(config::marketplaceClientSecret);
    s.contact = QString::fromUtf8(config::marketplaceContact);
    return s;
}

MarketplaceClient::MarketplaceClient(MarketplaceSettings settings, const Clock &clock, ActivitySink activity,
                                     StoredSink stored, SearchSink searched)
    : settings_(std::move(settings))
    , clock_(clock)
    , activity_(std::move(activity))
    , stored_(std::move(stored))
    , searched_(std::move(searched))
{}

// For login ana and password p"1, the body is   {"username" : "ana","password" : "p\"1"}.
QByteArray MarketplaceClient::tokenBody(const QString &login, const QString &password)
{
    // Escaped, so a quote in a password cannot break the document.
    return (QStringLiteral("  {\"username\" : \"") + jsonStringContent(login) +
            QStringLiteral("\",\"password\" : \"") + jsonStringContent(password) + QStringLiteral("\"}"))
        .toUtf8();
}

// The bound is strict on both sides: an order exactly 4 h (14,400,000 ms) before or after now
// falls outside.
bool MarketplaceClient::withinSearchWindow(const QDateTime &orderTime, const QDateTime &now)
{
    const qint64 apart = orderTime.msecsTo(now);
    constexpr qint64 fourHours = 4LL * 3600 * 1000;
    return apart < fourHours && apart > -fourHours;
}

QByteArray MarketplaceClient::orderPath(const QString &orderId)
{
    // A "/" or "?" in an id must not reach another resource, nor may "." or "..", which clients
    // and servers resolve as dot segments; an encoded dot is the same character to the server.
    return "/alfredo/orders/" + QUrl::toPercentEncoding(orderId, QByteArray(), ".");
}

// %5B and %5D are the encoded brackets of filter[date_start]. The start is the calendar day of now
// minus 24 h, so at 01:00 the window covers the previous day and the current one. per_page is set
// high so that the whole list comes in one page.
QByteArray MarketplaceClient::searchPath(const QDateTime &now)
{
    const QByteArray today = now.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    const QByteArray yesterday =
        now.addSecs(-24 * 3600).date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    return "/alfredo/orders/search?per_page=99999&filter%5Bdate_start%5D=" + yesterday +
           "&filter%5Bdate_end%5D=" + today;
}

// Both TLS bounds are 1.2, which pins the protocol version. Redirects are not followed, so a
// redirect reply is not 200 and decode() sorts it as NotOk.
HttpRequest MarketplaceClient::request(HttpRequest::Method method, const QByteArray &path) const
{
    HttpRequest r;
    r.method = method;
    r.url = settings_.baseUrl.toUtf8() + path;
    r.headers = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=utf-8"},
        {"Connection", "Keep-Alive"},
        {"Aiq-User-Agent", settings_.contact.toUtf8()},
    };
    r.tlsMin = TlsVersion::Tls12;
    r.tlsMax = TlsVersion::Tls12;
    r.followRedirects = false;
    r.timeouts = settings_.timeouts;
    r.maxReplyBytes = settings_.maxReplyBytes;
    return r;
}

// Always a GET, with the token appended after the common headers.
HttpRequest MarketplaceClient::bearerRequest(const QByteArray &path, const QString &token) const
{
    HttpRequest r = request(HttpRequest::Method::Get, path);
    r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    return r;
}

// Empty sinks are allowed; nothing is called then.
void MarketplaceClient::activity(const QString &text) const
{
    if (activity_)
        activity_(text);
}

// The password and later the token are passed to secrets::remember before they travel. A 401
// becomes loginRefusedResult; other failures return their text. The token is stored only after a
// successful reply, and the result of the search that follows is this method's result.
QString MarketplaceClient::ObterTokenAiqfome(const QString &login, const QString &senha,
                                             const QString &configId, Database &db) const
{
    QString token;
    QString validade;
    secrets::remember(senha);
    try {
        HttpRequest r = request(HttpRequest::Method::Post, "/alfredo/auth/token");
        r.body = tokenBody(login, senha);
        r.basicAuth = BasicCredentials{settings_.clientId, settings_.clientSecret};
        activity(QStringLiteral("Verificando token"));
        const Decoded reply = decode(HttpClient::perform(r));
        switch (reply.kind) {
        case Decoded::Kind::Fault:
        case Decoded::Kind::NotJson:
            // A 200 body that is not JSON is returned raw, without the no-connection wrapping.
            return reply.text;
        case Decoded::Kind::NotOk:
            return reply.status == 401 ? QString::fromUtf16(loginRefusedResult) : reply.text;
        case Decoded::Kind::Object:
            break;
        }
        const rapidjson::Value &data = JsonReading::memberObject(*reply.document, "data");
        token = JsonReading::memberText(data, "access_token");
        secrets::remember(token);
        const qint64 seconds = wholeSeconds(JsonReading::memberText(data, "expires_in"));
        // For example, expires_in "3600" gives now plus 3,600,000 ms, written with milliseconds.
        validade = clock_.now().addMSecs(seconds * 1000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    } catch (...) {
        return failureText();
    }

    // Errors from here on are shown with their own text alone.
    try {
        bool valid = false;
        // A configId such as "12a" returns its message before anything is stored, yet the token
        // has already been fetched.
        const qint64 id = configId.toLongLong(&valid);
        if (!valid)
            return QStringLiteral("\"%1\" não é um número inteiro válido").arg(configId);
        MarketplaceCredentialsStore(db).storeToken(id, token, validade);
    } catch (const DatabaseError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknownError();
    }
    return BuscarPedidosAiqfome(token, db);
}

// found counts every element of data, skipped ones included. fresh counts the orders handed to
// import, whether or not the import succeeded. searched_ hears only of walks that finish; a thrown
// fault ends the walk and returns failureText().
QString MarketplaceClient::BuscarPedidosAiqfome(const QString &token, Database &db) const
{
    try {
        const QByteArray path = searchPath(clock_.now());
        activity(QStringLiteral("Verificando pedidos"));
        const Decoded reply = decode(HttpClient::perform(bearerRequest(path, token)));
        if (reply.kind != Decoded::Kind::Object)
            return reply.text;

        // Each import is committed on its own, so a fault ending the walk keeps the earlier ones.
        int found = 0;
        int fresh = 0;
        for (const rapidjson::Value &order : JsonReading::memberArray(*reply.document, "data").GetArray()) {
            ++found;
            if (!order.IsObject())
                throw ReplyFault(QStringLiteral("Resposta inválida: pedido que não é um objeto"));
            // One bad created_at ends the whole walk, not just that order.
            const QString createdAt = JsonReading::memberText(order, "created_at");
            const QDateTime placed = QDateTime::fromString(createdAt, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!placed.isValid())
                throw ReplyFault(QStringLiteral("\"%1\" não é uma data e hora válida").arg(createdAt));
            // The clock is read again for each order, so a long walk uses the time of each test.
            if (!withinSearchWindow(placed, clock_.now()))
                continue;
            // Only orders that are not ready, not for pickup and already read are imported. The
            // values are compared as the exact texts "false" and "true".
            if (JsonReading::memberText(order, "is_ready") != u"false" ||
                JsonReading::memberText(order, "order_is_pickup") != u"false" ||
                JsonReading::memberText(order, "is_read") != u"true")
                continue;
            const QString orderId = JsonReading::memberText(order, "order_id");
            // An empty id would address the order list itself.
            if (orderId.isEmpty())
                continue;
            // Orders already imported are skipped, so a repeated check does not store them twice.
            if (OrderStore(db).isImported(orderId))
                continue;
            // A failed import is tried again at the next check.
            ++fresh;
            ImportarPedidoAiqfome(token, orderId, db);
        }
        if (searched_)
            searched_(found, fresh);
        return ok();
    } catch (...) {
        return failureText();
    }
}

// nullopt stands for "unknown": a reply that is not an object, any exception, or an is_cancelled
// other than true, 1, false or 0.
std::optional<bool> MarketplaceClient::isCancelled(const QString &token, const QString &orderId) const
{
    try {
        const Decoded reply = decode(HttpClient::perform(bearerRequest(orderPath(orderId), token)));
        if (reply.kind != Decoded::Kind::Object)
            return std::nullopt;
        const QString cancelled =
            JsonReading::memberText(JsonReading::memberObject(*reply.document, "data"), "is_cancelled");
        if (cancelled == u"true" || cancelled == u"1")
            return true;
        if (cancelled == u"false" || cancelled == u"0")
            return false;
    } catch (...) {
        // Whatever went wrong, the next check asks again.
    }
    return std::nullopt;
}

QString MarketplaceClient::ImportarPedidoAiqfome(const QString &token, const QString &orderId,
                                                 Database &db) const
{
    // Unlike the search, this returns its outcome as text, and BuscarPedidosAiqfome does not look
    // at it.
    try {
        const Decoded reply = decode(HttpClient::perform(bearerRequest(orderPath(orderId), token)));
        switch (reply.kind) {
        case Decoded::Kind::Fault:
        case Decoded::Kind::NotOk:
            return reply.text;
        case Decoded::Kind::NotJson:
            // A 200 body that is not JSON yields an empty text here, neither ok() nor a reason.
            return {};
        case Decoded::Kind::Object:
            break;
        }
        const rapidjson::Value &d = JsonReading::memberObject(*reply.document, "data");
        // The full order is checked again, now also for not cancelled and not delivered. One that
        // fails is not stored yet still returns ok(), and since it stays unimported, the next
        // search offers it again.
        if (JsonReading::memberText(d, "is_ready") != u"false" ||
            JsonReading::memberText(d, "is_pickup") != u"false" ||
            JsonReading::memberText(d, "is_read") != u"true" ||
            JsonReading::memberText(d, "is_cancelled") != u"false" ||
            JsonReading::memberText(d, "is_delivered") != u"false")
            return ok();

        activity(QStringLiteral("Verificando pedido ") + orderId);
        const QString createdAt = JsonReading::memberText(d, "created_at");
        const rapidjson::Value &user = JsonReading::memberObject(d, "user");
        const QString name = JsonReading::memberText(user, "name");
        const QString surname = JsonReading::memberText(user, "surname");
        const rapidjson::Value &address = JsonReading::memberObject(user, "address");
        const QString street = JsonReading::memberText(address, "street_name");
        const QString number = JsonReading::memberText(address, "number");
        const QString complement = JsonReading::memberText(address, "complement");
        const QString reference = JsonReading::memberText(address, "reference");
        QString phone = JsonReading::memberText(address, "phone");
        const QString mobile = JsonReading::memberText(address, "mobile_phone");
        const QString city = JsonReading::memberText(address, "city_name");
        const QString uf = JsonReading::memberText(address, "state_uf");
        const QString latitude = JsonReading::memberText(address, "latitude");
        const QString longitude = JsonReading::memberText(address, "longitude");
        // The mobile number is used only when the landline is empty.
        if (phone.isEmpty())
            phone = mobile;

        ImportedOrder imported;
        imported.DATAHORA = createdAt;
        imported.IDPEDIDO = orderId;
        imported.CLIENTE = name + u' ' + surname;
        imported.TELEFONE = phone;
        // For street "Rua A", number "10", no complement, reference "fundos", city "X" and uf
        // "PR", this gives "Rua A 10,  fundos - X PR", with a double blank where the complement
        // would be.
        imported.ENDERECO = street + u' ' + number + QStringLiteral(", ") + complement + u' ' + reference +
                            QStringLiteral(" - ") + city + u' ' + uf;
        imported.LATITUDE = latitude;
        imported.LONGITUDE = longitude;
        // stored_ is called only after the store succeeded, with the row id it returned.
        const qint64 id = OrderStore(db).storeImported(imported);
        if (stored_)
            stored_(StoredOrder{orderId, imported.CLIENTE, createdAt, id});
        return ok();
    } catch (...) {
        return failureText();
    }
}

} // namespace brisfold
