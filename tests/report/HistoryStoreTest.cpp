// The orders kept 90 days for the day's report and the search: written with the import, the
// marks and the bookings; purged on their own; found again as a person types.
#include "HistoryFixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

QString utcAgo(qint64 hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(-hours * 3600).toString(u"yyyy-MM-dd HH:mm:ss");
}

class History : public ::testing::Test, protected HistoryFixture
{
};

TEST_F(History, EveryImportedOrderIsKeptWithWhatBecameOfItAndOutlivesTheTwoDayPurge)
{
    const QString day = QStringLiteral("2026-12-12 ");
    const qint64 delivered =
        import(QStringLiteral("101"), QStringLiteral("Ana"), day + QStringLiteral("10:00:00"));
    const qint64 refused =
        import(QStringLiteral("102"), QStringLiteral("Bia"), day + QStringLiteral("11:00:00"));
    const qint64 unknown =
        import(QStringLiteral("103"), QStringLiteral("Caio"), day + QStringLiteral("12:00:00"));
    const qint64 cancelled =
        import(QStringLiteral("104"), QStringLiteral("Duda"), day + QStringLiteral("13:00:00"));
    const qint64 lostLink =
        import(QStringLiteral("105"), QStringLiteral("Edu"), day + QStringLiteral("14:00:00"));
    OrderStore(db()).markDelivered(delivered);
    settle(refused, DispatchClaim::Outcome::Refused);
    settle(refused, DispatchClaim::Outcome::Refused);
    settle(unknown, DispatchClaim::Outcome::Unknown);
    settle(lostLink, DispatchClaim::Outcome::NotBooked); // the post never went out: no refusal
    cancelByMarketplace(cancelled);

    // PEDIDOS lets them go after two days; the history keeps them.
    db().execute("UPDATE PEDIDOS SET DATAHORA = '2000-01-01 00:00:00'");
    OrderStore(db()).purgeOld();
    const std::vector<HistoryOrder> orders = HistoryStore(db()).day(QDate(2026, 12, 12));
    ASSERT_EQ(orders.size(), 5u);
    EXPECT_EQ(orders[0].IDPEDIDO, QStringLiteral("101"));
    EXPECT_EQ(orders[0].TELEFONE, QStringLiteral("(44) 99876-5432"));
    EXPECT_TRUE(orders[0].deliveredWithoutCourier);
    EXPECT_EQ(orders[1].refusals, 2);
    EXPECT_TRUE(orders[2].outcomeUnknown);
    EXPECT_TRUE(orders[3].cancelledByMarketplace);
    EXPECT_EQ(orders[4].refusals, 0);
    EXPECT_FALSE(orders[4].outcomeUnknown);

    // A label reprinted from the history: the order, its state and its courier.
    book(refused, true, QStringLiteral("Moto"), QStringLiteral("D"), QStringLiteral("7,50"),
         progress(QStringLiteral("saiu"), {}, {}, {}, QStringLiteral("João Silva")));
    const std::optional<LabelOrder> label = OrderStore(db()).labelOrder(refused);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->IDPEDIDO, QStringLiteral("102"));
    EXPECT_EQ(label->ENDERECO, QStringLiteral("Rua das Flores, 10"));
    EXPECT_EQ(label->LATITUDE, QStringLiteral("-23.41"));
    EXPECT_EQ(label->ID_MCH, QStringLiteral("MACHINE"));
    EXPECT_EQ(label->courierName, QStringLiteral("João Silva"));
    EXPECT_EQ(label->TAXAENTREGA, QStringLiteral("7,50"));
    EXPECT_EQ(OrderStore(db()).labelOrder(delivered)->ID_MCH, QStringLiteral("JA ENTREGUE"));
    EXPECT_FALSE(OrderStore(db()).labelOrder(lostLink + 1));
}

TEST_F(History, ThePurgeTakesWhatIsOlderThanNinetyDaysAndItsCancellation)
{
    const qint64 old = import(QStringLiteral("1"), QStringLiteral("Velho"), utcAgo(91 * 24));
    const qint64 recent = import(QStringLiteral("2"), QStringLiteral("Novo"), utcAgo(89 * 24));
    cancelByMarketplace(old);
    cancelByMarketplace(recent);
    db().execute(
        "UPDATE PEDIDOS_CANCELADOS SET CANCELADO_EM = strftime('%Y-%m-%d %H:%M:%S', 'now', '-91 days') "
        "WHERE PEDIDO = (SELECT MIN(PEDIDO) FROM PEDIDOS_CANCELADOS)");
    HistoryStore(db()).purgeOld();
    EXPECT_EQ(TestDatabase::contents(db(), "SELECT IDPEDIDO FROM HISTORICO_PEDIDOS"), texts({"2"}));
    EXPECT_EQ(TestDatabase::contents(db(), "SELECT IDPEDIDO FROM PEDIDOS_CANCELADOS"), texts({"2"}));
}

// The table appears with the first import into an older database, and the import survives a
// history that cannot be written.
TEST_F(History, AnOrderIsStoredEvenWhenItsHistoryCannotBe)
{
    db().execute("DROP TABLE IF EXISTS HISTORICO_PEDIDOS");
    import(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("2026-12-12 10:00:00"));
    EXPECT_EQ(HistoryStore(db()).day(QDate(2026, 12, 12)).size(), 1u);

    db().execute("CREATE TRIGGER recusa BEFORE INSERT ON HISTORICO_PEDIDOS BEGIN "
                 "SELECT RAISE(ABORT, 'gravação recusada'); END");
    import(QStringLiteral("2"), QStringLiteral("Bia"), QStringLiteral("2026-12-12 11:00:00"));
    EXPECT_EQ(TestDatabase::contents(db(), "SELECT IDPEDIDO FROM PEDIDOS ORDER BY ID"), texts({"1", "2"}));
}

TEST_F(History, SearchFindsAnOrderAsAPersonTypesIt)
{
    import(QStringLiteral("90001"), QStringLiteral("José da Silva"), QStringLiteral("2026-11-01 10:00:00"),
           QStringLiteral("(44) 99876-5432"));
    import(QStringLiteral("90002"), QStringLiteral("MARIA JOSÉ Araújo"),
           QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("+55 11 3333-4444"));
    import(QStringLiteral("90003"), QStringLiteral("Ana 100%"), QStringLiteral("2026-12-02 10:00:00"),
           QStringLiteral("44 3222-1111"));
    const struct
    {
        const char *typed;
        std::vector<const char *> found; // newest first
    } cases[] = {
        {"90001", {"90001"}},
        {"9000", {"90003", "90002", "90001"}},
        {"jose", {"90002", "90001"}},
        {"  JOSÉ   silva ", {"90001"}},
        {"silva josé", {"90001"}},
        {"araujo", {"90002"}},
        {"(44) 99876-5432", {"90001"}},
        {"9876-5432", {"90001"}},
        {"3333", {"90002"}},
        {"100%", {"90003"}},
        {"10%", {}},
        {"_", {}},
        {"pedro", {}},
        {"   ", {}},
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const HistoryOrder &order : HistoryStore(db()).search(QString::fromUtf8(c.typed)))
            found << order.IDPEDIDO;
        QStringList expected;
        for (const char *number : c.found)
            expected << QString::fromUtf8(number);
        EXPECT_EQ(found, expected) << c.typed;
    }
    // With its bookings, for "Acompanhar entrega".
    const qint64 id =
        import(QStringLiteral("90004"), QStringLiteral("Caio"), QStringLiteral("2026-12-03 10:00:00"));
    book(id, false, QStringLiteral("Moto"), QStringLiteral("X"), {}, progress(QStringLiteral("aceita")));
    const std::vector<HistoryOrder> found = HistoryStore(db()).search(QStringLiteral("caio"));
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].bookings.size(), 1u);
    EXPECT_EQ(found[0].bookings[0].stage, QStringLiteral("aceita"));
}

} // namespace
