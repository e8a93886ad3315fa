/*
 * Gathers one delivery request from the company profile, an order and the booking choices, and
 * writes it as a single JSON line. of() copies the fields, and toJson() nests the objects by plain
 * text concatenation, relying on Json::quoted and Json::bare to make each value valid JSON.
 */
#include "DeliveryDocument.h"

#include "common/JsonWriting.h"
#include "store/CompanyStore.h"
#include "store/OrderRecords.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace brisfold {

DeliveryDocument DeliveryDocument::of(const CompanyProfile &company, const DispatchOrder &order,
                                      const DeliveryChoices &choices)
{
    DeliveryDocument d;
    d.formaPagamento = choices.paymentCode;
    d.empresaId = company.IDMACHINE;
    d.retorno = choices.returnChoice;
    d.categoriaNome = choices.category;
    d.schedule = choices.schedule;
    d.partidaEndereco = company.ENDERECO;
    d.partidaBairro = company.BAIRRO;
    d.partidaCidade = company.CIDADE;
    d.partidaEstado = company.UF;
    d.partidaLat = company.LAT;
    d.partidaLng = company.LNG;
    d.nomeCliente = order.CLIENTE;
    d.telefoneCliente = order.TELEFONE;
    d.idPedido = order.IDPEDIDO;
    d.enderecoParada = order.ENDERECO;
    d.latParada = order.LATITUDE;
    d.lngParada = order.LONGITUDE;
    return d;
}

namespace {

using Member = std::pair<const char *, QString>;

// Members keep the given order and are joined by ',' with no blanks. Names go in unescaped, so
// only plain literal names are passed; values must already be JSON text, such as quoted() or
// bare() return.
QString object(std::initializer_list<Member> members)
{
    QStringList parts;
    for (const auto &[name, value] : members)
        parts.append(QLatin1Char('"') + QLatin1String(name) + QLatin1String("\":") + value);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

QString DeliveryDocument::toJson() const
{
    using Json::bare;
    using Json::quoted;
    // The estimate block is fixed text sent with every request; none of its values comes from a
    // field.
    const QString estimativas = object({
        {"estimativa_km", text("5")},
        {"estimativa_minutos", text("8")},
        {"estimativa_valor", text("11")},
    });
    // "complemento" is the literal null, while "referencia" is an empty quoted string.
    const QString partida = object({
        {"endereco", quoted(partidaEndereco)},
        {"complemento", text("null")},
        {"bairro", quoted(partidaBairro)},
        {"cidade", quoted(partidaCidade)},
        {"estado", quoted(partidaEstado)},
        {"referencia", quoted({})},
        {"lat", quoted(partidaLat)},
        {"lng", quoted(partidaLng)},
    });
    // The stop's district, city and state are always sent as "-", and its external id is the order
    // number behind a fixed prefix.
    const QString parada = object({
        {"nome_cliente_parada", quoted(nomeCliente)},
        {"telefone_cliente_parada", quoted(telefoneCliente)},
        {"id_externo", quoted(text("aiqfome ") + idPedido)},
        {"endereco_parada", quoted(enderecoParada)},
        {"bairro_parada", quoted(text("-"))},
        {"cidade_parada", quoted(text("-"))},
        {"estado_parada", quoted(text("-"))},
        {"lat_parada", bare(latParada)},
        {"lng_parada", bare(lngParada)},
    });
    // Only the exact text "Sim" gives true; any other choice, the empty one included, gives false,
    // each with the one leading blank.
    return object({
        {"forma_pagamento", quoted(formaPagamento)},
        {"empresa_id", bare(empresaId)},
        {"retorno", retorno == text("Sim") ? text(" true") : text(" false")},
        {"categoria_nome", quoted(categoriaNome)},
        {"data", quoted(schedule.data)},
        {"hora", quoted(schedule.hora)},
        {"estimativas", estimativas},
        {"partida", partida},
        {"paradas", QLatin1Char('[') + parada + QLatin1Char(']')},
    });
}

} // namespace brisfold
