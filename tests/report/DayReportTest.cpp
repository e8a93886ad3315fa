// The day's closing from seeded days: counts, fees (final values, estimates marked), times, the
// day's boundary at local midnight, and the CSV a Brazilian spreadsheet opens as it is.
#include "report/DayReport.h"

#include "HistoryFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

class DayReportTest : public ::testing::Test, protected HistoryFixture
{
protected:
    DayReport reportOf(const QDate &day) { return DayReports::make(day, HistoryStore(db()).day(day)); }
};

// A day of every outcome, with the orders just before and after it.
TEST_F(DayReportTest, CountsFeesAndTimesOfADay)
{
    import(QStringLiteral("0"), QStringLiteral("Véspera"), QStringLiteral("2026-12-11 23:59:59"));
    const qint64 o1 =
        import(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("2026-12-12 10:05:00"));
    book(o1, true, QStringLiteral("Moto"), QStringLiteral("D"), {},
         progress(QStringLiteral("entregue"), QStringLiteral("2026-12-12 10:11:00"),
                  QStringLiteral("2026-12-12 10:20:00"), QStringLiteral("8.5"), QStringLiteral("João")));
    const qint64 o2 =
        import(QStringLiteral("2"), QStringLiteral("Bruno"), QStringLiteral("2026-12-12 10:40:00"));
    book(o2, false, QStringLiteral("Carro"), QStringLiteral("X"), QStringLiteral("12,00"),
         progress(QStringLiteral("aceita"), QStringLiteral("2026-12-12 10:50:00")));
    // The platform cancelled its first courier; the second one, booked by hand, came.
    const qint64 o3 =
        import(QStringLiteral("3"), QStringLiteral("Caio"), QStringLiteral("2026-12-12 12:15:00"));
    book(o3, true, QStringLiteral("Moto"), QStringLiteral("D"), {}, progress(QStringLiteral("cancelada")));
    book(o3, false, QStringLiteral("Carro"), QStringLiteral("D"), QStringLiteral("10,00"),
         progress(QStringLiteral("no local"), QStringLiteral("2026-12-12 12:17:00"),
                  QStringLiteral("2026-12-12 12:30:00"), QStringLiteral("9.00"), QStringLiteral("Rui")));
    const qint64 o4 =
        import(QStringLiteral("4"), QStringLiteral("Duda"), QStringLiteral("2026-12-12 12:30:00"));
    OrderStore(db()).markDelivered(o4);
    const qint64 o5 =
        import(QStringLiteral("5"), QStringLiteral("Edu"), QStringLiteral("2026-12-12 19:59:00"));
    settle(o5, DispatchClaim::Outcome::Refused);
    const qint64 o6 =
        import(QStringLiteral("6"), QStringLiteral("Fê"), QStringLiteral("2026-12-12 20:00:00"));
    settle(o6, DispatchClaim::Outcome::Unknown);
    const qint64 o7 =
        import(QStringLiteral("7"), QStringLiteral("Gil"), QStringLiteral("2026-12-12 23:59:59"));
    cancelByMarketplace(o7);
    import(QStringLiteral("8"), QStringLiteral("Amanhã"), QStringLiteral("2026-12-13 00:00:00"));

    const DayReport r = reportOf(QDate(2026, 12, 12));
    EXPECT_EQ(r.imported, 7);
    EXPECT_EQ(r.bookedAutomatically, 2);
    EXPECT_EQ(r.bookedByHand, 2);
    EXPECT_EQ(r.deliveredWithoutCourier, 1);
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(r.outcomeUnknown, 1);
    EXPECT_EQ(r.cancelledByMarketplace, 1);
    EXPECT_EQ(r.cancelledByPlatform, 1);

    // 8.50 final + 12,00 estimated + 0 for the cancelled courier + 9.00 final (its estimate ignored).
    EXPECT_DOUBLE_EQ(r.fees.total, 29.5);
    EXPECT_TRUE(r.fees.withEstimates);
    EXPECT_EQ(r.fees.bookings, 4);
    ASSERT_EQ(r.byCategory.size(), 2u);
    EXPECT_EQ(r.byCategory[0].name, QStringLiteral("Carro"));
    EXPECT_DOUBLE_EQ(r.byCategory[0].total, 21.0);
    EXPECT_TRUE(r.byCategory[0].withEstimates);
    EXPECT_EQ(r.byCategory[1].name, QStringLiteral("Moto"));
    EXPECT_DOUBLE_EQ(r.byCategory[1].total, 8.5);
    EXPECT_FALSE(r.byCategory[1].withEstimates);
    ASSERT_EQ(r.byPayment.size(), 2u);
    EXPECT_EQ(r.byPayment[0].name, QStringLiteral("Dinheiro"));
    EXPECT_DOUBLE_EQ(r.byPayment[0].total, 17.5);
    EXPECT_EQ(r.byPayment[1].name, QStringLiteral("Pix"));
    EXPECT_DOUBLE_EQ(r.byPayment[1].total, 12.0);

    // Accepted after 6, 10 and 2 minutes (the order's first acceptance); at the counter after 15 and 15.
    EXPECT_EQ(r.medianToAccepted, 360);
    EXPECT_EQ(r.worstToAccepted, 600);
    EXPECT_EQ(r.medianToCounter, 900);
    EXPECT_EQ(r.worstToCounter, 900);
    EXPECT_EQ(DayReports::duration(r.medianToAccepted), QStringLiteral("6 min"));
    EXPECT_EQ(DayReports::duration(qint64(3900)), QStringLiteral("1 h 05 min"));

    std::array<int, 24> perHour{};
    perHour[10] = 2;
    perHour[12] = 2;
    perHour[19] = 1;
    perHour[20] = 1;
    perHour[23] = 1;
    EXPECT_EQ(r.perHour, perHour);

    QStringList stages;
    for (const ReportLine &line : r.lines)
        stages << line.time + u' ' + line.stage + u' ' + line.courier + u' ' + DayReports::money(line.fee);
    EXPECT_EQ(stages, (QStringList{
                          QStringLiteral("10:05 Entregue João R$ 8,50"),
                          QStringLiteral("10:40 Entregador a caminho  R$ 12,00"),
                          QStringLiteral("12:15 Entregador no local Rui R$ 9,00"),
                          QStringLiteral("12:30 Entregue sem entregador  —"),
                          QStringLiteral("19:59 Recusado pela Trevant  —"),
                          QStringLiteral("20:00 Resultado desconhecido  —"),
                          QStringLiteral("23:59 Cancelado pelo aiqfome  —"),
                      }));
    EXPECT_TRUE(r.lines[1].feeEstimated);
    EXPECT_FALSE(r.lines[2].feeEstimated);
}

TEST_F(DayReportTest, ADayWithoutOrders)
{
    import(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("2026-12-12 10:05:00"));
    const DayReport r = reportOf(QDate(2026, 12, 10));
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.fees.total, 0);
    EXPECT_FALSE(r.medianToAccepted);
    EXPECT_EQ(DayReports::duration(r.worstToCounter), QStringLiteral("—"));
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(DayReports::csv(r).startsWith("\xEF\xBB\xBF"
                                              "Data;Hora;Pedido"));
}

// The arrival is the marketplace's local time; the bookings are kept in UTC and read in local
// time. Under São Paulo's time a booking made at 02:30 UTC belongs to the evening before.
TEST_F(DayReportTest, TheDayEndsAtLocalMidnight)
{
    ASSERT_EQ(qgetenv("TZ"), QByteArray("America/Sao_Paulo"));
    const qint64 late =
        import(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("2026-12-12 23:20:00"));
    book(late, true, QStringLiteral("Moto"), QStringLiteral("D"), {},
         progress(QStringLiteral("aceita"), QStringLiteral("2026-12-12 23:28:00")));
    db().execute("UPDATE ENTREGAS SET SOLICITADA_EM = '2026-12-13 02:25:00'");
    import(QStringLiteral("2"), QStringLiteral("Bia"), QStringLiteral("2026-12-13 00:00:00"));

    const std::vector<HistoryOrder> day = HistoryStore(db()).day(QDate(2026, 12, 12));
    ASSERT_EQ(day.size(), 1u);
    ASSERT_EQ(day[0].bookings.size(), 1u);
    EXPECT_EQ(day[0].bookings[0].requestedAt, QStringLiteral("2026-12-12 23:25:00"));
    const DayReport r = DayReports::make(QDate(2026, 12, 12), day);
    EXPECT_EQ(r.perHour[23], 1);
    EXPECT_EQ(r.medianToAccepted, 480);
    EXPECT_EQ(reportOf(QDate(2026, 12, 13)).imported, 1);
}

// Byte for byte: the mark, the separators, the decimals, the quoting, a name a spreadsheet would
// run as a formula, the line ends.
TEST_F(DayReportTest, TheCsvIsWhatABrazilianSpreadsheetOpensAsItIs)
{
    const qint64 a = import(QStringLiteral("501"), QStringLiteral("José; \"Zé\" Araújo"),
                            QStringLiteral("2026-12-12 11:02:00"));
    book(
        a, true, QStringLiteral("Moto"), QStringLiteral("D"), {},
        progress(QStringLiteral("entregue"), {}, {}, QStringLiteral("1234.5"), QStringLiteral("João Silva")));
    const qint64 b = import(QStringLiteral("502"), QStringLiteral("=HYPERLINK(\"x\")"),
                            QStringLiteral("2026-12-12 19:30:00"));
    book(b, false, QStringLiteral("Carro"), QStringLiteral("X"), QStringLiteral("R$ 12,00"),
         progress(QStringLiteral("procurando")));
    import(QStringLiteral("503"), QStringLiteral("Ana"), QStringLiteral("2026-12-12 20:00:00"));

    QFile expected(QStringLiteral(BRISFOLD_REPORT_FIXTURES "/day-2026-12-12.csv"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray csv = DayReports::csv(reportOf(QDate(2026, 12, 12)));
    EXPECT_EQ(csv, expected.readAll()) << csv.toStdString();
}

TEST(DayReportAmounts, KeptValuesAsTheyAreWritten)
{
    EXPECT_EQ(DayReports::amount(QStringLiteral("12.5")), 12.5);
    EXPECT_EQ(DayReports::amount(QStringLiteral("12,50")), 12.5);
    EXPECT_EQ(DayReports::amount(QStringLiteral("R$ 1.234,50")), 1234.5);
    EXPECT_FALSE(DayReports::amount(QString()));
    EXPECT_FALSE(DayReports::amount(QStringLiteral("grátis")));
    EXPECT_FALSE(DayReports::amount(QStringLiteral("-3")));
    EXPECT_EQ(DayReports::money(1234.5), QStringLiteral("R$ 1.234,50"));
}

} // namespace
