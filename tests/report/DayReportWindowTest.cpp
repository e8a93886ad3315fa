// "Relatório do dia" as the user sees it: today's report by the local calendar, another day
// chosen, the CSV saved, the search answering with the label and the delivery at hand.
#include "report/DayReportWindow.h"

#include "HistoryFixture.h"
#include "report/OrdersPerHourChart.h"
#include "support/RecordingMessageBoxes.h"
#include "support/SettableClock.h"
#include "support/WaitFor.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

class DayReportWindowTest : public ::testing::Test, protected HistoryFixture
{
protected:
    // 01:30 UTC on the 13th is still the 12th in São Paulo.
    SettableClock clock{
        QDateTime::fromString(QStringLiteral("2026-12-13T01:30:00Z"), Qt::ISODate).toLocalTime()};
    RecordingMessageBoxes messages;
};

TEST_F(DayReportWindowTest, ShowsTodayByTheLocalCalendarAndFindsAnOrderToReprintOrFollow)
{
    ASSERT_EQ(qgetenv("TZ"), QByteArray("America/Sao_Paulo"));
    ASSERT_EQ(applyTabletDark(*qobject_cast<QApplication *>(QCoreApplication::instance())), QString());
    const qint64 booked = import(QStringLiteral("7001"), QStringLiteral("Renata Gonçalves"),
                                 QStringLiteral("2026-12-12 19:10:00"));
    book(booked, true, QStringLiteral("Moto"), QStringLiteral("D"), {},
         progress(QStringLiteral("saiu"), QStringLiteral("2026-12-12 19:14:00"),
                  QStringLiteral("2026-12-12 19:31:00"), QStringLiteral("9.90"),
                  QStringLiteral("Mariana Lopes")));
    import(QStringLiteral("7002"), QStringLiteral("Paulo"), QStringLiteral("2026-12-12 21:45:00"));
    import(QStringLiteral("6001"), QStringLiteral("Renato"), QStringLiteral("2026-12-11 12:00:00"));

    DayReportWindow window(db(), messages, clock);
    QSignalSpy shown(&window, &DayReportWindow::reportShown);
    window.showToday();
    ASSERT_TRUE(waitFor([&] { return shown.count() >= 1; }));
    auto *day = window.findChild<QDateEdit *>(QStringLiteral("Dia"));
    EXPECT_EQ(day->date(), QDate(2026, 12, 12));
    EXPECT_EQ(day->maximumDate(), QDate(2026, 12, 12)) << "no day to come";
    auto *orders = window.findChild<QTableWidget *>(QStringLiteral("PedidosDoDia"));
    ASSERT_EQ(orders->rowCount(), 2);
    EXPECT_EQ(orders->item(0, 1)->text(), QStringLiteral("7001"));
    EXPECT_EQ(orders->item(0, 3)->text(), QStringLiteral("Saiu para entrega"));
    EXPECT_EQ(orders->item(0, 4)->text(), QStringLiteral("Mariana Lopes"));
    EXPECT_EQ(orders->item(0, 5)->text(), QStringLiteral("R$ 9,90"));
    EXPECT_EQ(window.findChild<OrdersPerHourChart *>()->counts()[19], 1);
    const QString folder = QStringLiteral(BRISFOLD_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    window.resize(900, 760);
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/day-report.png")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relatorio.csv"));
    ASSERT_TRUE(window.saveCsv(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), DayReports::csv(window.report()));
    EXPECT_FALSE(window.saveCsv(dir.filePath(QStringLiteral("no/such/folder.csv"))));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith(QStringLiteral("Não foi possível salvar o relatório em")));

    day->setDate(QDate(2026, 12, 11));
    ASSERT_TRUE(waitFor([&] { return window.report().day == QDate(2026, 12, 11); }));
    EXPECT_EQ(orders->rowCount(), 1);
    EXPECT_EQ(orders->item(0, 3)->text(), QStringLiteral("Sem entregador"));

    // The search over the kept days, as the user types.
    window.findChild<QTabWidget *>()->setCurrentIndex(1);
    QSignalSpy answered(&window, &DayReportWindow::searchAnswered);
    auto *reprint = window.findChild<QPushButton *>(QStringLiteral("ReimprimirEtiqueta"));
    auto *follow = window.findChild<QPushButton *>(QStringLiteral("AcompanharEntrega"));
    EXPECT_FALSE(reprint->isEnabled());
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("Busca")), QStringLiteral("RENAT"));
    ASSERT_TRUE(waitFor([&] { return window.found().size() == 2; }));
    auto *results = window.findChild<QTableWidget *>(QStringLiteral("PedidosEncontrados"));
    EXPECT_EQ(results->item(0, 2)->text(), QStringLiteral("7001"));
    EXPECT_EQ(results->item(0, 0)->text(), QStringLiteral("12/12/2026"));
    EXPECT_TRUE(reprint->isEnabled());
    EXPECT_TRUE(follow->isEnabled());
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/day-report-search.png")));

    QSignalSpy reprinted(&window, &DayReportWindow::reprintLabelRequested);
    QSignalSpy followed(&window, &DayReportWindow::followDeliveryRequested);
    reprint->click();
    follow->click();
    ASSERT_EQ(reprinted.count(), 1);
    EXPECT_EQ(reprinted[0][0].toLongLong(), booked);
    ASSERT_EQ(followed.count(), 1);
    EXPECT_EQ(followed[0][1].toString(), QStringLiteral("7001"));

    results->selectRow(1); // never booked: nothing to follow
    EXPECT_TRUE(reprint->isEnabled());
    EXPECT_FALSE(follow->isEnabled());
}

} // namespace
