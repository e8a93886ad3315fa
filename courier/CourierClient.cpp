/*
 * Builds the courier platform's HTTP calls and turns their replies into the program's results.
 * Each call starts from request(), which joins the base URL and a path and adds the JSON headers,
 * the api-key, basic credentials, the TLS window and the limits. HttpClient::perform sends the
 * request, and ReplyDecoder or TextConversion reads the answer. ConsultaEmpresa and EstimarEntrega
 * write to the database only after the whole reply has been read. guarded() turns any exception in
 * those two calls and in AbrirEntrega into the no-connection text, while requestDetails catches
 * its own exceptions and reports through DeliveryLookup's outcome.
 */
#include "CourierClient.h"

#include "BuildConfig.h"
#include "common/HttpClient.h"
#include "common/JsonReading.h"
#include "common/ReplyDecoder.h"
#include "common/TextConversion.h"
#include "courier/BracketedList.h"
#include "store/CompanyStore.h"
#include "store/Database.h"
#include "store/OrderStore.h"

#include <QUrl>
#include <exception>

namespace brisfold {

namespace {

// The value request() puts in the User-Agent header of every call.
const QByteArray userAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/58.0.3029.96 Safari/537.36";

// Runs one operation, turning every fault into the no-connection text.
template <typename Operation> QString guarded(Operation &&operation)
{
    // The operation's own result passes through unchanged; only a throw is replaced by the
    // no-connection text.
    try {
        return operation();
    } catch (const DatabaseError &e) {
        return noConnectionText(e.text());
    } catch (const ReplyFault &e) {
        return noConnectionText(e.text());
    } catch (const std::exception &e) {
        return noConnectionText(QString::fromUtf8(e.what()));
    } catch (...) {
        return noConnectionText(QStringLiteral("Erro desconhecido"));
    }
}

// An optional leading sign followed by at least one character, all of them ASCII digits: "-12" and
// "7" pass, while "-", "" and "1.5" fail. Size is not limited here.
bool isDecimalInteger(const QString &text)
{
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    // A lone sign, or an empty text, has no digits left to check.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

// A coordinate the platform resolved: a string or a number, nothing else.
QString coordinate(const rapidjson::Value &desejado, const char *name)
{
    const rapidjson::Value &value = JsonReading::member(desejado, name);
    if (!value.IsString())
        throw ReplyFault(
            QStringLiteral("Resposta inválida: \"%1\" não é texto nem número").arg(QLatin1String(name)));
    return JsonReading::text(value);
}

// An error page may be long; the log keeps its start.
QString logExcerpt(const QString &text)
{
    constexpr qsizetype longest = 300;
    // Runs of whitespace, including the line breaks of an HTML page, collapse to one blank before
    // the cut, so the result is at most 300 characters plus an ellipsis.
    const QString simplified = text.simplified();
    return simplified.size() > longest ? simplified.left(longest) + QStringLiteral("…") : simplified;
}

} // namespace

CourierSettings CourierSettings::fromBuild()
{
    CourierSettings s;
    // Only the base URL comes from the build configuration; the time-outs keep HttpTimeouts'
    // defaults and the reply limit keeps its 32 MiB default.
    s.baseUrl = QString::fromUtf8(config::courierApiUrl);
    return s;
}

QString managementPageUrl()
{
    // Built from the build's web address, not from the API address that baseUrl holds.
    return QString::fromUtf8(config::courierWebUrl) + QStringLiteral("/solicitacao/gestaoPedido");
}

QByteArray EstimateQuery::encoded() const
{
    // Pairs each wire name with its field; the order of this array is the order of the query.
    const std::pair<const char *, const QString *> items[] = {
        {"endereco_partida", &enderecoPartida},
        {"bairro_partida", &bairroPartida},
        {"cidade_partida", &cidadePartida},
        {"estado_partida", &estadoPartida},
        {"lat_partida", &latPartida},
        {"lng_partida", &lngPartida},
        {"endereco_desejado", &enderecoDesejado},
        {"bairro_desejado", &bairroDesejado},
        {"cidade_desejado", &cidadeDesejado},
        {"estado_desejado", &estadoDesejado},
        {"lat_desejado", &latDesejado},
        {"lng_desejado", &lngDesejado},
        {"latlng_paradas", &latlngParadas},
        {"categoria_nome", &categoriaNome},
        {"com_retorno", &comRetorno},
    };
    QByteArray query;
    for (const auto &[name, value] : items) {
        // The separator goes before every pair except the first, so there is never a trailing '&'.
        if (!query.isEmpty())
            query += '&';
        query += name;
        query += '=';
        // Only the value is encoded, since the names are fixed ASCII. "Rua A & B" becomes
        // "Rua%20A%20%26%20B", so its '&' cannot start a new key.
        query += QUrl::toPercentEncoding(*value);
    }
    return query;
}

CourierClient::CourierClient(CourierSettings settings)
    : settings_(std::move(settings))
{}

HttpRequest CourierClient::request(HttpRequest::Method method, const QByteArray &path, const QString &key,
                                   const QString &email, const QString &password) const
{
    HttpRequest r;
    r.method = method;
    // The path is appended as bytes with no separator added, so every path passed in starts with
    // '/'. The estimate's path also carries its query.
    r.url = settings_.baseUrl.toUtf8() + path;
    // Credentials are sent twice: the key as the api-key header, and the e-mail and password as
    // basic authentication.
    r.headers = {
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Connection", "Keep-Alive"},
        {"User-Agent", userAgent},
        {"api-key", key.toUtf8()},
    };
    r.basicAuth = BasicCredentials{email, password};
    // Connections may negotiate TLS 1.0 through 1.2 only.
    r.tlsMin = TlsVersion::Tls10;
    r.tlsMax = TlsVersion::Tls12;
    r.followRedirects = true;
    // Time-outs and the reply size limit come from the settings, so every call of this client
    // shares them.
    r.timeouts = settings_.timeouts;
    r.maxReplyBytes = settings_.maxReplyBytes;
    return r;
}

QString CourierClient::ConsultaEmpresa(const QString &key, const QString &email, const QString &password,
                                       Database &db, bool autoConnect) const
{
    return guarded([&]() -> QString {
        const ReplyDecoder reply(HttpClient::perform(
            request(HttpRequest::Method::Get, "/api/integracao/empresa", key, email, password)));
        // When the reply holds no JSON object, the call ends with ReplyDecoder's own text and
        // nothing is written.
        if (!reply.hasObject())
            return reply.resultText();

        // Everything is read before anything is written, so a bad reply leaves EMPRESA alone.
        const rapidjson::Value &response = JsonReading::memberObject(reply.document(), "response");
        const QString id = JsonReading::memberText(response, "id");
        const QString nome = JsonReading::memberText(response, "nome");
        const QString endereco = JsonReading::memberText(response, "endereco");
        const QString bairro = JsonReading::memberText(response, "bairro");
        const QString cidade = JsonReading::memberText(response, "cidade");
        const QString uf = JsonReading::memberText(response, "uf");
        const QString cep = JsonReading::memberText(response, "cep");
        const QString lat = JsonReading::memberText(response, "lat");
        const QString lng = JsonReading::memberText(response, "lng");
        const QString status = JsonReading::memberText(response, "status_empresa");
        const QString telefone = JsonReading::memberText(response, "telefone");
        const QString documento = JsonReading::memberText(response, "documento");

        BracketedList payments;
        for (const rapidjson::Value &element :
             JsonReading::memberArray(response, "tipos_pagamento").GetArray()) {
            // Payment types stop being read once the list is full, so later entries are neither
            // checked nor kept.
            if (payments.isFull())
                break;
            payments.append(JsonReading::text(element));
        }
        // Every category must be an object with "nome", even those past the cut.
        BracketedList categories;
        for (const rapidjson::Value &element : JsonReading::memberArray(response, "categorias").GetArray()) {
            if (!element.IsObject())
                throw ReplyFault(QStringLiteral("Resposta inválida: categoria que não é um objeto"));
            categories.append(JsonReading::memberText(element, "nome"));
        }

        CompanyProfile profile;
        profile.IDMACHINE = id;
        profile.NOME = nome;
        profile.ENDERECO = endereco;
        profile.BAIRRO = bairro;
        profile.CIDADE = cidade;
        profile.UF = uf;
        profile.CEP = cep;
        profile.LAT = lat;
        profile.LNG = lng;
        profile.STATUS = status;
        profile.TIPOSPAGAMENTOS = payments.text();
        profile.CATEGORIAS = categories.text();
        // The flag is stored as "S" or "N".
        profile.AUTOCONNECT = autoConnect ? QStringLiteral("S") : QStringLiteral("N");
        // The e-mail and password are stored with the profile exactly as the caller passed them.
        profile.EMAIL = email;
        profile.SENHA = password;
        profile.TELEFONE = telefone;
        profile.DOCUMENTO = documento;
        // This is the call's only write, reached after every read above has succeeded.
        CompanyStore(db).replace(profile);
        return QString::fromUtf16(resultOk);
    });
}

QString CourierClient::EstimarEntrega(const QString &key, const QString &email, const QString &password,
                                      const EstimateQuery &query, const QString &rowId, Database &db) const
{
    // The store is built on db for this call only; the work then goes to the OrderStore overload.
    OrderStore orders(db);
    return EstimarEntrega(key, email, password, query, rowId, orders);
}

QString CourierClient::EstimarEntrega(const QString &key, const QString &email, const QString &password,
                                      const EstimateQuery &query, const QString &rowId,
                                      OrderStore &orders) const
{
    return guarded([&]() -> QString {
        // The row id is checked before any request goes out, so a bad id never costs a call to the
        // platform.
        if (!isDecimalInteger(rowId))
            throw ReplyFault(QStringLiteral("Código do pedido inválido: %1").arg(rowId));
        bool ok = false;
        // isDecimalInteger accepts any number of digits; the ok flag of toLongLong rejects values
        // beyond qint64, such as twenty nines.
        const qint64 id = rowId.toLongLong(&ok);
        if (!ok)
            throw ReplyFault(QStringLiteral("Código do pedido inválido: %1").arg(rowId));

        // The estimate's fifteen values travel as the query of a GET, and encoded() keeps an
        // address from breaking it.
        const ReplyDecoder reply(HttpClient::perform(
            request(HttpRequest::Method::Get, "/api/integracao/estimarEntrega?" + query.encoded(), key, email,
                    password)));
        if (!reply.hasObject())
            return reply.resultText();

        const rapidjson::Value &response = JsonReading::memberObject(reply.document(), "response");
        const QString fee = JsonReading::memberText(response, "estimativa_valor");
        // The fee and both coordinates are read before storeEstimate, so a reply that lacks any of
        // them stores nothing.
        const rapidjson::Value &desejado = JsonReading::memberObject(response, "desejado");
        const QString lat = coordinate(desejado, "lat");
        const QString lng = coordinate(desejado, "lng");

        orders.storeEstimate(id, fee, lat, lng);
        return QString::fromUtf16(resultOk);
    });
}

QString CourierClient::AbrirEntrega(const QString &key, const QString &email, const QString &password,
                                    const QString &document, bool *outcomeUnknown, QString *bookingId) const
{
    // The flag is cleared before the call, so it stays false when sending throws before any reply
    // is looked at.
    if (outcomeUnknown)
        *outcomeUnknown = false;
    return guarded([&]() -> QString {
        HttpRequest r =
            request(HttpRequest::Method::Post, "/api/integracao/abrirEntrega", key, email, password);
        r.body = document.toUtf8();
        const HttpReply sent = HttpClient::perform(r);
        // Once the request has left, only a readable answer tells whether the platform booked:
        // no reply, a server error or a success that cannot be read may all hide a booking.
        bool unknown = sent.arrived() ? sent.status >= 500 || (sent.status >= 200 && sent.status < 300)
                                      : sent.requestSent;
        const auto tell = [&] {
            if (outcomeUnknown)
                *outcomeUnknown = unknown;
        };
        const ReplyDecoder reply(sent);
        if (!reply.hasObject()) {
            tell();
            return reply.resultText();
        }

        // The flag is set before the body is read, so a throw while reading, caught by guarded(),
        // still leaves the caller told that a booking may exist.
        tell();
        const rapidjson::Value &response = JsonReading::memberObject(reply.document(), "response");
        // An id_mch marks a booking, and only then is bookingId written.
        if (response.HasMember("id_mch")) {
            if (bookingId)
                *bookingId = JsonReading::memberText(response, "id_mch");
            // A readable booking settles the question, so the flag is cleared and reported again.
            unknown = false;
            tell();
            return QString::fromUtf16(resultOk);
        }
        QString messages;
        // Each entry of "erros" is added with " - " before it; an empty array gives an empty
        // result.
        for (const rapidjson::Value &element : JsonReading::memberArray(response, "erros").GetArray())
            messages += QStringLiteral(" - ") + JsonReading::text(element);
        // The platform's own refusal: nothing was booked.
        unknown = false;
        tell();
        return messages;
    });
}

// Example: "a/b" becomes "a%2Fb" and ".." becomes "%2E%2E", so each stays a single literal
// segment.
QByteArray CourierClient::requestDetailsPath(const QString &bookingId)
{
    // "/", "?" and "#" must not reach another resource, nor "." or "..", which clients and servers
    // resolve as dot segments; an encoded dot is the same character to the server.
    return "/api/integracao/v1/request/" + QUrl::toPercentEncoding(bookingId, QByteArray(), ".");
}

DeliveryLookup CourierClient::requestDetails(const QString &key, const QString &email,
                                             const QString &password, const QString &bookingId) const
{
    DeliveryLookup lookup;
    // A blank id is answered without any request, and the outcome stays at its Failed default.
    if (bookingId.trimmed().isEmpty()) {
        lookup.text = QStringLiteral("Solicitação sem código na Trevant");
        return lookup;
    }
    try {
        const HttpReply reply = HttpClient::perform(
            request(HttpRequest::Method::Get, requestDetailsPath(bookingId), key, email, password));
        // Only a missing reply is Unreachable; a reply with any status counts as arrived.
        if (!reply.arrived()) {
            lookup.outcome = DeliveryLookup::Outcome::Unreachable;
            lookup.text = noConnectionText(reply.fault);
            return lookup;
        }
        // A 404 means the booking does not exist, and it is decided before the body is looked at.
        if (reply.status == 404) {
            lookup.outcome = DeliveryLookup::Outcome::NotFound;
            lookup.text = QStringLiteral("Solicitação %1 não encontrada na Trevant").arg(bookingId);
            return lookup;
        }
        // The body is decoded by its declared charset before any error messages are extracted.
        const QString body = TextConversion::decode(reply.body, reply.header("Content-Type"));
        // A non-empty result of ExtrairErros is taken as the platform's own error messages.
        const QString messages = ExtrairErros(body).trimmed();
        // Any other status outside 200 to 299 stays Failed; the log excerpt prefers the extracted
        // messages over the raw body.
        if (reply.status < 200 || reply.status > 299) {
            lookup.text = QStringLiteral("Trevant respondeu %1 à consulta da solicitação %2: %3")
                              .arg(reply.status)
                              .arg(bookingId, logExcerpt(messages.isEmpty() ? body : messages));
            return lookup;
        }
        // A success status that carries the platform's error shape is a refusal all the same.
        std::optional<DeliveryStatus> status;
        // The decoded text is encoded again as UTF-8 for the JSON reader.
        if (messages.isEmpty())
            status = readDeliveryStatus(body.toUtf8());
        // Two cases end here: messages on a success status, and a body that is not a readable JSON
        // object.
        if (!status) {
            lookup.text = QStringLiteral("Resposta inválida da Trevant à consulta da solicitação %1: %2")
                              .arg(bookingId, logExcerpt(messages.isEmpty() ? body : messages));
            return lookup;
        }
        lookup.outcome = DeliveryLookup::Outcome::Found;
        lookup.status = std::move(*status);
    } catch (const std::exception &e) {
        lookup.outcome = DeliveryLookup::Outcome::Failed;
        lookup.text = QString::fromUtf8(e.what());
    } catch (...) {
        lookup.outcome = DeliveryLookup::Outcome::Failed;
        lookup.text = QStringLiteral("Erro desconhecido");
    }
    return lookup;
}

} // namespace brisfold
