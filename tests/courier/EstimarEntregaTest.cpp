/*
 * Tests EstimarEntrega against a fake HTTP server. Each test gives the fake a canned JSON reply,
 * inserts an order row into PEDIDOS, calls the client with that row's id, and then checks the
 * recorded request and the row's estimate columns. The helpers build a full query, decode the sent
 * query string back into ordered pairs, insert a row holding placeholder text, and read back the
 * three estimate columns. The tests cover how the query is encoded, what is stored on success,
 * that a faulty reply leaves the row as it was, and that a row id that is not an integer stops the
 * call before any request goes out.
 */
#include "CourierFixture.h"

#include <QUrl>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Every test registers its GET reply on this path and checks the recorded path against it.
const QByteArray estimatePath = "/api/integracao/estimarEntrega";

// The destination address holds '&', '=', '#', '+', '%' and spaces, so any value sent unencoded
// would split the query, cut it at a fragment or change on decoding.
EstimateQuery sampleQuery()
{
    EstimateQuery q;
    q.enderecoPartida = QStringLiteral("Rua das Flores, 10");
    q.bairroPartida = QStringLiteral("Centro");
    q.cidadePartida = QStringLiteral("Maringá");
    q.estadoPartida = QStringLiteral("PR");
    q.latPartida = QStringLiteral("-23.4210");
    q.lngPartida = QStringLiteral("-51.9331");
    q.enderecoDesejado = QStringLiteral("Av. Brasil 1500 apto 3 & fundos = casa #2 + 50% off");
    q.bairroDesejado = QStringLiteral("Centro");
    q.cidadeDesejado = QStringLiteral("Maringá");
    q.estadoDesejado = QStringLiteral("PR");
    q.latDesejado = QStringLiteral("-23.4300");
    q.lngDesejado = QStringLiteral("-51.9400");
    q.categoriaNome = QStringLiteral("Moto");
    q.comRetorno = QStringLiteral("false");
    return q;
}

// The query as the platform parses it: keys in order, values decoded.
QList<QPair<QString, QString>> decodeQuery(const QByteArray &raw)
{
    // Splits on '&' and then on the first '='; a raw '&' or '=' left inside a value would add or
    // shift pairs and fail the whole-list comparison.
    QList<QPair<QString, QString>> items;
    for (const QByteArray &pair : raw.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // fromPercentEncoding decodes only %XX escapes, so a '+' would come back as '+' rather
        // than as a space; that is why the raw query is also checked for '+'.
        items.append({QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1))});
    }
    return items;
}

// The placeholder texts let a test tell whether EstimarEntrega overwrote the fee and coordinates;
// the id comes from last_insert_rowid() on the same connection.
qint64 insertOrder(Database &db, const char *idPedido)
{
    db.execute("INSERT INTO PEDIDOS (ORIGEM, IDPEDIDO, TAXAENTREGA, LATITUDEMCH, LONGITUDEMCH) "
               "VALUES (1, :ID, 'old fee', 'old lat', 'old lng')",
               {{":ID", QString::fromLatin1(idPedido)}});
    return db.query("SELECT last_insert_rowid() AS ID").integer(0, u"ID");
}

// Returns fee, latitude and longitude in that order, matching the `stored` lists of the cases.
QStringList storedEstimate(Database &db, qint64 id)
{
    const ResultSet r =
        db.query("SELECT TAXAENTREGA, LATITUDEMCH, LONGITUDEMCH FROM PEDIDOS WHERE ID = :ID", {{":ID", id}});
    return {r.text(0, u"TAXAENTREGA"), r.text(0, u"LATITUDEMCH"), r.text(0, u"LONGITUDEMCH")};
}

} // namespace

TEST_F(CourierTest, EstimarEntregaSendsEveryValueWholeAndInOrder)
{
    fake.setReply("GET", estimatePath,
                  FakeReply::json(R"({"response":{"estimativa_valor":7,"desejado":{"lat":1,"lng":2}}})"));
    const qint64 id = insertOrder(db(), "A1");
    EstimateQuery q = sampleQuery();
    // Cleared coordinates must still be sent as keys with empty values, not dropped.
    q.latDesejado.clear(); // an order without coordinates
    q.lngDesejado.clear();

    ASSERT_EQ(
        client().EstimarEntrega(platformKey, companyEmail, companyPassword, q, QString::number(id), db()),
        u"TRUE");

    const RecordedRequest r = fake.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, estimatePath);
    // A GET with an empty body, so every value travels in the query string alone.
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.header("api-key"), platformKey.toUtf8());
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
    // Nothing in the raw query may be read as a separator, a fragment or a blank.
    EXPECT_FALSE(r.query.contains(' ') || r.query.contains('#') || r.query.contains('+'))
        << r.query.constData();
    // latlng_paradas is never set by sampleQuery, yet it must appear, empty, between lng_desejado
    // and categoria_nome.
    EXPECT_TRUE(r.query.contains("lat_desejado=&lng_desejado=&latlng_paradas=&")) << r.query.constData();

    // Fifteen pairs compared as one list, which checks names, values, order and count together.
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("endereco_partida"), q.enderecoPartida},
        {QStringLiteral("bairro_partida"), q.bairroPartida},
        {QStringLiteral("cidade_partida"), q.cidadePartida},
        {QStringLiteral("estado_partida"), q.estadoPartida},
        {QStringLiteral("lat_partida"), q.latPartida},
        {QStringLiteral("lng_partida"), q.lngPartida},
        {QStringLiteral("endereco_desejado"), q.enderecoDesejado},
        {QStringLiteral("bairro_desejado"), q.bairroDesejado},
        {QStringLiteral("cidade_desejado"), q.cidadeDesejado},
        {QStringLiteral("estado_desejado"), q.estadoDesejado},
        {QStringLiteral("lat_desejado"), QString()},
        {QStringLiteral("lng_desejado"), QString()},
        {QStringLiteral("latlng_paradas"), QString()},
        {QStringLiteral("categoria_nome"), q.categoriaNome},
        {QStringLiteral("com_retorno"), q.comRetorno},
    };
    EXPECT_EQ(decodeQuery(r.query), expected);
}

TEST_F(CourierTest, EstimarEntregaStoresTheFeeAndCoordinatesAsWritten)
{
    // A second row shows that the update reaches only the id passed in.
    const qint64 id = insertOrder(db(), "A1");
    const qint64 other = insertOrder(db(), "B2");
    // The stored text must match the JSON token as written: 5.50 keeps its trailing zero, 1e-3 is
    // not rewritten as 0.001, and a string fee keeps its currency text.
    const struct
    {
        QByteArray reply;
        QStringList stored;
    } cases[] = {
        {R"({"response":{"estimativa_valor":5.50,"desejado":{"lat":-23.5500,"lng":"-51.9"}}})",
         {QStringLiteral("5.50"), QStringLiteral("-23.5500"), QStringLiteral("-51.9")}},
        {R"({"response":{"estimativa_valor":"R$ 7,00","desejado":{"lat":"S\u00e3o","lng":1e-3}}})",
         {QStringLiteral("R$ 7,00"), QStringLiteral("São"), QStringLiteral("1e-3")}},
    };
    // Both cases write to the same row, so the second must overwrite every value the first stored.
    for (const auto &c : cases) {
        fake.setReply("GET", estimatePath, FakeReply::json(c.reply));
        EXPECT_EQ(client().EstimarEntrega(platformKey, companyEmail, companyPassword, sampleQuery(),
                                          QString::number(id), db()),
                  u"TRUE");
        EXPECT_EQ(storedEstimate(db(), id), c.stored);
    }
    // The other row still holds its placeholders after both updates.
    EXPECT_EQ(storedEstimate(db(), other),
              (QStringList{QStringLiteral("old fee"), QStringLiteral("old lat"), QStringLiteral("old lng")}));
}

TEST_F(CourierTest, EstimarEntregaLeavesTheRowAloneOnAFault)
{
    const qint64 id = insertOrder(db(), "A1");
    const QStringList untouched = {QStringLiteral("old fee"), QStringLiteral("old lat"),
                                   QStringLiteral("old lng")};
    const struct
    {
        const char *what;
        QByteArray reply;
        // True means the result starts with noConnection; text that is not JSON instead yields
        // another non-TRUE result.
        bool fault;
    } cases[] = {
        {"fee missing", R"({"response":{"desejado":{"lat":1,"lng":2}}})", true},
        {"desejado missing", R"({"response":{"estimativa_valor":7}})", true},
        {"desejado not an object", R"({"response":{"estimativa_valor":7,"desejado":"1,2"}})", true},
        {"lng missing", R"({"response":{"estimativa_valor":7,"desejado":{"lat":1}}})", true},
        {"lat an object", R"({"response":{"estimativa_valor":7,"desejado":{"lat":{},"lng":2}}})", true},
        {"lng a list", R"({"response":{"estimativa_valor":7,"desejado":{"lat":1,"lng":[2]}}})", true},
        {"lat null", R"({"response":{"estimativa_valor":7,"desejado":{"lat":null,"lng":2}}})", true},
        {"not JSON", "{response", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.setReply("GET", estimatePath, FakeReply::json(c.reply));
        const QString result = client().EstimarEntrega(platformKey, companyEmail, companyPassword,
                                                       sampleQuery(), QString::number(id), db());
        EXPECT_NE(result, u"TRUE");
        EXPECT_EQ(result.startsWith(noConnection), c.fault) << result.toStdString();
        // The row is unchanged in every case, so no value is written before the whole reply has
        // been checked.
        EXPECT_EQ(storedEstimate(db(), id), untouched);
    }
}

TEST_F(CourierTest, EstimarEntregaRefusesARowIdThatIsNoInteger)
{
    fake.setReply("GET", estimatePath,
                  FakeReply::json(R"({"response":{"estimativa_valor":7,"desejado":{"lat":1,"lng":2}}})"));
    // Empty, trailing letters, SQL text, hex, and a 20-digit number beyond the qint64 maximum of
    // 19 digits.
    for (const char *rowId : {"", "12a", "1 OR 1=1", "0x10", "99999999999999999999"}) {
        SCOPED_TRACE(rowId);
        const QString result = client().EstimarEntrega(platformKey, companyEmail, companyPassword,
                                                       sampleQuery(), QString::fromLatin1(rowId), db());
        EXPECT_TRUE(result.startsWith(noConnection)) << result.toStdString();
    }
    // No request at all, so the row id is refused before the HTTP call.
    EXPECT_TRUE(fake.requests().isEmpty());
}
