/*
 * Checks three things: the JSON that DeliveryDocument writes for a delivery request, the Schedule
 * that turns the current time plus a delay into date and time text, and the two-way PaymentTypes
 * mapping. normalOrder builds one fully filled document. The JSON tests change a field or two,
 * then either compare the exact text or parse it with RapidJSON to check that every value reads
 * back unchanged. Json::bare decides whether a numeric-looking value is written bare or quoted.
 * Parsing with numbers kept as strings lets both forms be compared with the original text.
 */
#include "courier/DeliveryDocument.h"

#include "common/JsonWriting.h"
#include "courier/PaymentTypes.h"
#include "courier/Schedule.h"
#include "support/SettableClock.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

DeliveryDocument normalOrder()
{
    DeliveryDocument d;
    // Payment code "X", which PaymentTypes maps to Pix.
    d.formaPagamento = QStringLiteral("X");
    d.empresaId = QStringLiteral("4711");
    // "Sim" is written as JSON true, and "Não" as false.
    d.retorno = QStringLiteral("Sim");
    d.categoriaNome = QStringLiteral("Moto");
    // The schedule is set directly, so the exact JSON does not depend on the clock.
    d.schedule = {QStringLiteral("15/03/2024"), QStringLiteral("12:30")};
    d.partidaEndereco = QStringLiteral("Rua das Flores, 10");
    d.partidaBairro = QStringLiteral("Centro");
    d.partidaCidade = QStringLiteral("Maringá");
    d.partidaEstado = QStringLiteral("PR");
    d.partidaLat = QStringLiteral("-23.4210");
    d.partidaLng = QStringLiteral("-51.9331");
    d.nomeCliente = QStringLiteral("Ana Souza");
    d.telefoneCliente = QStringLiteral("44 98888-7777");
    d.idPedido = QStringLiteral("123456");
    d.enderecoParada = QStringLiteral("Av. Brasil, 1500");
    d.latParada = QStringLiteral("-23.4300");
    d.lngParada = QStringLiteral("-51.9400");
    return d;
}

} // namespace

TEST(DeliveryDocument, NormalOrderIsOneExactLine)
{
    // Fields come in a fixed order with no spaces except after "retorno":. empresa_id and the
    // stop's coordinates are bare numbers, while the start coordinates stay strings. complemento
    // is null, referencia is empty, and the stop's district, city and state are "-". The estimates
    // are the fixed 5, 8 and 11, and id_externo is the order id behind a fixed prefix.
    const QString expected = QStringLiteral(
        R"({"forma_pagamento":"X","empresa_id":4711,"retorno": true,"categoria_nome":"Moto",)"
        R"("data":"15/03/2024","hora":"12:30",)"
        R"("estimativas":{"estimativa_km":5,"estimativa_minutos":8,"estimativa_valor":11},)"
        R"("partida":{"endereco":"Rua das Flores, 10","complemento":null,"bairro":"Centro","cidade":"Maringá",)"
        R"("estado":"PR","referencia":"","lat":"-23.4210","lng":"-51.9331"},)"
        R"("paradas":[{"nome_cliente_parada":"Ana Souza","telefone_cliente_parada":"44 98888-7777",)"
        R"("id_externo":"aiqfome 123456","endereco_parada":"Av. Brasil, 1500","bairro_parada":"-",)"
        R"("cidade_parada":"-","estado_parada":"-","lat_parada":-23.4300,"lng_parada":-51.9400}]})");
    EXPECT_EQ(normalOrder().toJson(), expected);

    DeliveryDocument noReturn = normalOrder();
    noReturn.retorno = QStringLiteral("Não");
    // Only the boolean changes; the space after the colon stays.
    EXPECT_TRUE(noReturn.toJson().contains(u"\"retorno\": false,"));
}

TEST(DeliveryDocument, HostileValuesStayValidJsonAndIntact)
{
    DeliveryDocument d = normalOrder();
    // Quotes, a backslash, a newline, a tab and a control character, all of which must be escaped.
    d.nomeCliente = QStringLiteral("Zé \"Gordo\" C:\\temp\n\t\x01");
    // Tries to close the string and inject members; it must stay one string value.
    d.enderecoParada = QStringLiteral("Rua \"A\", 1\",\"lat_parada\":0,\"x\":\"");
    // An empty coordinate is written as null.
    d.latParada.clear();
    // A comma decimal is no JSON number, so it must go out quoted.
    d.lngParada = QStringLiteral("-51,94");
    // Not numeric, so empresa_id becomes a string instead of a bare number.
    d.empresaId = QStringLiteral("4711; DROP");

    const QByteArray json = d.toJson().toUtf8();
    rapidjson::Document parsed;
    parsed.Parse(json.constData(), size_t(json.size()));
    ASSERT_FALSE(parsed.HasParseError()) << json.constData();

    const rapidjson::Value &stop = parsed["paradas"][0];
    EXPECT_EQ(QString::fromUtf8(stop["nome_cliente_parada"].GetString()), d.nomeCliente);
    EXPECT_EQ(QString::fromUtf8(stop["endereco_parada"].GetString()), d.enderecoParada);
    EXPECT_TRUE(stop["lat_parada"].IsNull());
    EXPECT_EQ(QString::fromUtf8(stop["lng_parada"].GetString()), d.lngParada);
    EXPECT_EQ(QString::fromUtf8(parsed["empresa_id"].GetString()), d.empresaId);
    // Nine members in the stop and nine at the top level, the same counts as the normal document,
    // so no injected key got in.
    EXPECT_EQ(stop.MemberCount(), 9u);
    EXPECT_EQ(parsed.MemberCount(), 9u);
}

// RapidJSON refuses these outright although they follow the grammar; they go as strings.
TEST(DeliveryDocument, NumbersPastTheRangeOfADoubleGoAsStrings)
{
    // 400 digits is far above the largest double, about 1.8e308, while the 308 nines below stay
    // under it.
    const QString longInteger = QString(400, u'7');
    const struct
    {
        QString in;
        bool bare;
    } cases[] = {
        {QStringLiteral("2222e222222"), false},
        {QStringLiteral("0e400"), false},
        {QStringLiteral("9e308"), false},
        {QStringLiteral("1E+0309"), false},
        {longInteger, false},
        {QStringLiteral("-") + longInteger + QStringLiteral("e-300"), false},
        {QStringLiteral("1e308"), true},
        {QStringLiteral("1e-400"), true},
        {QStringLiteral("-0.5E+0308"), true},
        {QString(308, u'9'), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        DeliveryDocument d = normalOrder();
        d.empresaId = c.in;
        const QByteArray json = d.toJson().toUtf8();
        rapidjson::Document parsed;
        // Keeping numbers as strings lets GetString read a bare number too, so the check below
        // works for both forms; the encoding is validated as well.
        parsed.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(
            json.constData(), size_t(json.size()));
        ASSERT_FALSE(parsed.HasParseError());
        // bare returns the text unchanged when it may go out as a number and the quoted form
        // otherwise; for example, 9e308 is quoted and 1e308 stays bare.
        EXPECT_EQ(Json::bare(c.in), c.bare ? c.in : Json::quoted(c.in));
        EXPECT_EQ(QString::fromUtf8(parsed["empresa_id"].GetString()), c.in);
    }
}

TEST(Schedule, AddsTheDelayAndDropsTheSeconds)
{
    // Default separators: "/" for the date and ":" for the time, as the expected texts show.
    const RegionalSeparators brazil;
    // 23:30 plus 120 minutes crosses into the next day. 10:05:59 plus 5 gives 10:10, with the
    // seconds dropped, not rounded. 23:59:30 plus 5 crosses into the new year, and 28 Feb 2024
    // 23:00 plus 90 lands on the leap day.
    const struct
    {
        QDateTime now;
        int minutes;
        const char *data;
        const char *hora;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 15), QTime(23, 30)), 120, "16/03/2024", "01:30"},
        {QDateTime(QDate(2024, 3, 15), QTime(10, 5, 59)), 5, "15/03/2024", "10:10"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 30)), 5, "01/01/2025", "00:04"},
        {QDateTime(QDate(2024, 2, 28), QTime(23, 0)), 90, "29/02/2024", "00:30"},
    };
    for (const auto &c : cases) {
        // A fixed clock, so from() reads the case's time as now.
        SettableClock clock(c.now);
        const Schedule s = Schedule::from(clock, c.minutes, brazil);
        EXPECT_EQ(s.data, QString::fromLatin1(c.data));
        EXPECT_EQ(s.hora, QString::fromLatin1(c.hora));
    }
}

TEST(Schedule, UsesTheRegionalSeparators)
{
    const RegionalSeparators pt = RegionalSeparators::of(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(pt.date, u'/');
    EXPECT_EQ(pt.time, u':');
    const RegionalSeparators de = RegionalSeparators::of(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.date, u'.');

    // Explicit separators in place of a locale's; day, month, hours and minutes are zero-padded to
    // two digits.
    const Schedule s = Schedule::at(QDateTime(QDate(2024, 3, 5), QTime(9, 7)), 0, {u'-', u'.'});
    EXPECT_EQ(s.data, u"05-03-2024");
    EXPECT_EQ(s.hora, u"09.07");
}

TEST(PaymentTypes, CodesAndNamesMapBothWays)
{
    const QStringList names = {QStringLiteral("Faturado"),
                               QStringLiteral("Dinheiro"),
                               QStringLiteral("Debito (Maquina)"),
                               QStringLiteral("Credito (Maquina)"),
                               QStringLiteral("Pix"),
                               QStringLiteral("Picpay"),
                               QStringLiteral("Whatsapp"),
                               QStringLiteral("Carteira de creditos")};
    const QStringList codes = {QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("B"),
                               QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("P"),
                               QStringLiteral("H"), QStringLiteral("R")};
    // Each code maps to the name at the same position, in the order given.
    EXPECT_EQ(PaymentTypes::namesForCodes(codes), names);
    for (int i = 0; i < codes.size(); ++i)
        EXPECT_EQ(PaymentTypes::codeForName(names.at(i)), codes.at(i));

    // Stored order kept, lower case accepted, unknown codes add nothing.
    EXPECT_EQ(PaymentTypes::namesForCodes({QStringLiteral("x"), QStringLiteral("Z"), QStringLiteral(""),
                                           QStringLiteral("FD"), QStringLiteral("R")}),
              (QStringList{QStringLiteral("Pix"), QStringLiteral("Carteira de creditos")}));

    // codeForName ignores case but nothing else: a trailing space or an accented letter makes the
    // name unknown, which gives an empty code.
    EXPECT_EQ(PaymentTypes::codeForName(QStringLiteral("pix")), u"X");
    EXPECT_EQ(PaymentTypes::codeForName(QStringLiteral("dEBITO (mAQUINA)")), u"B");
    for (const char *unknown : {"", "Pix ", "Cartão", "Débito (Maquina)"})
        EXPECT_EQ(PaymentTypes::codeForName(QString::fromUtf8(unknown)), QString()) << unknown;
    // The text used when a delivery has no payment type.
    EXPECT_EQ(PaymentTypes::missingMessage(), u"Tipo do pagamento da entrega não especificado!");
}
