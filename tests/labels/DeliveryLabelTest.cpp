/*
 * Tests how a delivery label is read from the order, company and booking tables, and the text
 * helpers that turn stored fields into printed lines: the courier's state, the fee, a map search
 * link, and text cut down to what the shipped font can draw. Each test builds its own
 * TestDatabase, so rows inserted in one never reach another. readDeliveryLabel takes the database,
 * an order ID and the regional separators. It returns an empty optional for an ID with no row and
 * throws DatabaseError when its statement fails.
 */
#include "labels/DeliveryLabel.h"

#include "labels/LabelFonts.h"
#include "labels/LabelRenderer.h"
#include "store/DeliveriesStore.h"
#include "support/Orders.h"
#include "support/TestDatabase.h"

#include <QRawFont>
#include <gtest/gtest.h>

using namespace brisfold;
using brisfold::test::insertOrder;
using brisfold::test::TestDatabase;

namespace {

// The separators given to readDeliveryLabel for the arrival time. Traced in the first test, '-'
// goes between the date's parts and '.' between the time's, so the stored "2024-03-05 18:07:09"
// reads as "05-03-2024 18.07.09" with the day first.
constexpr RegionalSeparators dashAndDot{u'-', u'.'};

TEST(ReadDeliveryLabel, ReadsTheOrderAndTheRestaurantAsStored)
{
    TestDatabase test;
    // The only company row; restaurantName is taken from it, though nothing in the order row
    // points at it.
    test.db().execute("INSERT INTO EMPRESA (NOME) VALUES ('Cantina Bella')");
    test.db().execute(
        "INSERT INTO PEDIDOS (ID, ORIGEM, IDPEDIDO, CLIENTE, TELEFONE, ENDERECO, ID_MCH, TAXAENTREGA, "
        "LATITUDE, "
        "LONGITUDE, DATAHORA) VALUES (7, 1, '12345', 'Ana', '44999990000', 'Rua A, 1', 'MACHINE', '7.50', "
        "'-23.42', '-51.93', '2024-03-05 18:07:09')");
    // Order 8 fills only a few columns, and its DATAHORA is a word rather than a date, to give the
    // sparse case below.
    test.db().execute("INSERT INTO PEDIDOS (ID, ORIGEM, IDPEDIDO, DATAHORA) VALUES (8, 1, '999', 'ontem')");

    const std::optional<DeliveryLabel> label = readDeliveryLabel(test.db(), 7, dashAndDot);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->restaurantName, u"Cantina Bella");
    EXPECT_EQ(label->IDPEDIDO, u"12345");
    EXPECT_EQ(label->arrivalTime, u"05-03-2024 18.07.09");
    EXPECT_EQ(label->CLIENTE, u"Ana");
    EXPECT_EQ(label->TELEFONE, u"44999990000");
    EXPECT_EQ(label->ENDERECO, u"Rua A, 1");
    EXPECT_EQ(label->ID_MCH, u"MACHINE");
    EXPECT_EQ(label->TAXAENTREGA, u"7.50");
    EXPECT_EQ(label->LATITUDE, u"-23.42");
    EXPECT_EQ(label->LONGITUDE, u"-51.93");

    // Nulls read as empty texts; a time that cannot be converted leaves the time empty.
    const std::optional<DeliveryLabel> sparse = readDeliveryLabel(test.db(), 8, dashAndDot);
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->IDPEDIDO, u"999");
    EXPECT_TRUE(sparse->arrivalTime.isEmpty());
    EXPECT_TRUE(sparse->CLIENTE.isEmpty());
    EXPECT_TRUE(sparse->ID_MCH.isEmpty());
    EXPECT_TRUE(sparse->TAXAENTREGA.isEmpty());

    // No order 9 was inserted: the answer is an empty optional, not an exception.
    EXPECT_FALSE(readDeliveryLabel(test.db(), 9, dashAndDot));
}

TEST(ReadDeliveryLabel, TheLatestBookingsCourierUnlessThePlatformCancelledIt)
{
    TestDatabase test;
    test.db().execute("INSERT INTO PEDIDOS (ID, ORIGEM, IDPEDIDO, ID_MCH) VALUES (7, 1, '12345', 'MACHINE')");
    // Before DeliveriesStore exists, ENTREGAS is absent; reading must still succeed, since the
    // optional is dereferenced directly, and give no courier.
    EXPECT_TRUE(readDeliveryLabel(test.db(), 7, {})->courierName.isEmpty()) << "no bookings table yet";
    // Constructing the store is what creates the bookings table used below.
    DeliveriesStore bookings(test.db());
    bookings.add({7, QStringLiteral("12345"), QStringLiteral("1"), {}, {}, {}, {}, {}, true, {}});
    // The only booking so far names a courier but is marked cancelled, and a cancelled booking
    // must name no one.
    test.db().execute("UPDATE ENTREGAS SET ENTREGADOR = 'Ana Lima', PLACA = 'XYZ9A87', ETAPA = 'cancelada'");
    EXPECT_TRUE(readDeliveryLabel(test.db(), 7, {})->courierName.isEmpty()) << "cancelled";
    // A second, later booking for the same order, told apart by its ID_MCH "2".
    bookings.add({7, QStringLiteral("12345"), QStringLiteral("2"), {}, {}, {}, {}, {}, false, {}});
    // The padded name shows the courier's name is trimmed; the plate is expected exactly as
    // stored.
    test.db().execute("UPDATE ENTREGAS SET ENTREGADOR = ' João Silva ', PLACA = 'ABC1D23', ETAPA = 'aceita' "
                      "WHERE ID_MCH = '2'");
    const std::optional<DeliveryLabel> label = readDeliveryLabel(test.db(), 7, {});
    EXPECT_EQ(label->courierName, u"João Silva");
    EXPECT_EQ(label->courierPlate, u"ABC1D23");
}

TEST(ReadDeliveryLabel, WithoutCompanyRowTheNameIsEmpty)
{
    TestDatabase test;
    // insertOrder fills the order; no EMPRESA row is inserted in this test.
    const qint64 id = insertOrder(test.db(), {.IDPEDIDO = QStringLiteral("5")});
    const std::optional<DeliveryLabel> label = readDeliveryLabel(test.db(), id, {});
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->restaurantName.isEmpty());
}

TEST(ReadDeliveryLabel, AFailedStatementThrows)
{
    TestDatabase test;
    // With PEDIDOS gone the query fails, and this surfaces as DatabaseError rather than as the
    // empty optional that a missing order gives.
    test.db().execute("DROP TABLE PEDIDOS");
    EXPECT_THROW(readDeliveryLabel(test.db(), 1, {}), DatabaseError);
}

TEST(DeliveryLabelTexts, CourierStateFollowsTheMark)
{
    // With the mark alone, an empty ID_MCH means no courier has been asked for. Only the exact
    // upper-case "JA ENTREGUE" means delivered, as the lower-case row shows. Any other text, even
    // a single space, means a courier was requested.
    const struct
    {
        const char16_t *mark;
        const char16_t *state;
    } cases[] = {
        {u"", u"Aguardando entregador"},      {u"MACHINE", u"Entregador solicitado"},
        {u"JA ENTREGUE", u"Já entregue"},     {u"ja entregue", u"Entregador solicitado"},
        {u"OUTRA", u"Entregador solicitado"}, {u" ", u"Entregador solicitado"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(courierStateText(QString::fromUtf16(c.mark)), QString::fromUtf16(c.state))
            << QString::fromUtf16(c.mark).toStdString();
    // The booked courier, once the platform has named him.
    const QString machine = QStringLiteral("MACHINE");
    // With a name, and optionally a plate, the requested text becomes the courier's line. The
    // delivered mark still wins over a name, as the last case shows.
    EXPECT_EQ(courierStateText(machine, QStringLiteral("João Silva"), QStringLiteral("ABC1D23")),
              u"Entregador: João Silva, placa ABC1D23");
    EXPECT_EQ(courierStateText(machine, QStringLiteral("João Silva")), u"Entregador: João Silva");
    EXPECT_EQ(courierStateText(QStringLiteral("JA ENTREGUE"), QStringLiteral("João")), u"Já entregue");
}

TEST(DeliveryLabelTexts, FeeAsStoredOnlyWhenEstimated)
{
    // feeText puts "R$ " before the stored text without reformatting it, so a comma decimal stays.
    // An empty fee gives empty text.
    EXPECT_EQ(feeText(QStringLiteral("7.50")), u"R$ 7.50");
    EXPECT_EQ(feeText(QStringLiteral("12,3")), u"R$ 12,3");
    EXPECT_TRUE(feeText(QString()).isEmpty());
}

TEST(DeliveryLabelTexts, MapLinkOnlyForNumericCoordinates)
{
    const QString prefix = QStringLiteral("https://www.google.com/maps/search/?api=1&query=");
    // A link needs both texts, after trimming, to parse as finite numbers with a dot decimal, with
    // latitude within ±90 and longitude within ±180. So 91 and -181 fail. The query then keeps the
    // trimmed stored texts, trailing zeros included.
    const struct
    {
        const char *lat;
        const char *lng;
        const char *query; // nullptr: no link
    } cases[] = {
        {"-23.4200", "-51.930", "-23.4200,-51.930"}, // stored texts unchanged, zeros kept
        {"0", "0", "0,0"},
        {" -23.42 ", "-51.93", "-23.42,-51.93"},
        {"", "-51.93", nullptr},
        {"-23.42", "", nullptr},
        {"-23,42", "-51,93", nullptr},
        {"abc", "-51.93", nullptr},
        {"nan", "-51.93", nullptr},
        {"-23.42", "inf", nullptr},
        {"91", "-51.93", nullptr},
        {"-23.42", "-181", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> link = mapLink(QString::fromUtf8(c.lat), QString::fromUtf8(c.lng));
        if (c.query)
            EXPECT_EQ(link.value_or(QString()), prefix + QString::fromUtf8(c.query)) << c.lat << ' ' << c.lng;
        else
            EXPECT_FALSE(link) << c.lat << ' ' << c.lng;
    }
}

TEST(PrintableText, LeavesOutWhatTheShippedFontCannotDraw)
{
    // The font loaded through labelfonts::raw for 12 points; the test stops if it cannot be
    // loaded.
    const QRawFont font = labelfonts::raw(false, 12);
    ASSERT_TRUE(font.isValid());
    const struct
    {
        const char16_t *stored;
        const char16_t *printed;
    } cases[] = {
        {u"Rua São João, 12 \"fundos\" – ção ÀÉÎÕÜ ç ñ", u"Rua São João, 12 \"fundos\" – ção ÀÉÎÕÜ ç ñ"},
        {u"Maria 😀 Silva", u"Maria Silva"},
        {u"🍕Pizza🍕", u"Pizza"},
        {u"Família 👨‍👩‍👧 Souza", u"Família Souza"}, // a joined sequence leaves no joiner behind
        {u"Ok ❤️ obrigado ❤", u"Ok obrigado ❤"},            // drawn as an emoji only when asked to
        {u"Pizzaria® © ™ ★ ½", u"Pizzaria® © ™ ★ ½"},
        {u"Apto 1️⃣ 🇧🇷 👍🏽", u"Apto 1"},
        {u"漢字 x", u"x"}, // not in the font: left out rather than boxed
        {u"linha 1\nlinha 2\tfim", u"linha 1 linha 2 fim"},
        {u"😀", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printableText(QString::fromUtf16(c.stored), font), QString::fromUtf16(c.printed));
}

} // namespace
