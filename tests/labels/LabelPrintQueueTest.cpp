// Printing labels from the main window: the card's context menu, the automatic printing after a
// real check against the HTTPS fakes, the tray's choice of printer and of the paper's width and
// the failures, with a recording printer in place of the system's.
#include "labels/LabelPrintQueue.h"

#include "app/CheckSchedule.h"
#include "board/OrderBoard.h"
#include "board/OrderGrid.h"
#include "common/HttpClient.h"
#include "marketplace/MarketplaceClient.h"
#include "store/PreferencesStore.h"
#include "support/FakeServices.h"
#include "support/HttpsFake.h"
#include "support/MainWindowHarness.h"
#include "support/Orders.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// What the recording printers were asked, and how they answer; shared with the worker.
struct PrintLog
{
    // Guards every field below; the print worker and the UI thread both touch them.
    std::mutex mutex;
    QStringList printed;     // IDPEDIDO of every label printed
    QStringList customers;   // its CLIENTE
    QStringList openedNames; // the printer name of every opening
    QList<int> openedWidths; // and the paper's width
    // The thread of each print call, checked against the UI thread.
    QList<QThread *> threads;
    // Every look for printers, by its thread.
    QList<QThread *> lookups;
    // The width the print dialog offered, once for each time it opened.
    QList<int> offeredWidths;
    // Set before printing; read on the worker.
    QString failure;
    // The answer to anyInstalled, and a gate on installed as well.
    bool anyInstalled = true;
    // Names installed accepts; an empty name, the default printer, is accepted whenever
    // anyInstalled is true.
    QStringList installed{QStringLiteral("Termica")};
    // Returned as is by choose; left empty, the dialog yields no choice.
    std::optional<ChosenPrinter> chosen;
    // While held, each print waits for a release.
    bool held = false;
    // Released once by each held print as it starts waiting, so a test can tell that a print has
    // reached the printer.
    QSemaphore entered;
    // Each held print takes one permit, waiting at most 10 seconds, and goes on even without it.
    QSemaphore release;
    // While held, each look for printers waits for a release.
    bool lookupHeld = false;
    // Same as release, for held lookups.
    QSemaphore lookupRelease;

    // Copies under the lock, so callers can compare the result without holding the mutex.
    QStringList printedNow()
    {
        std::lock_guard lock(mutex);
        return printed;
    }
    QList<int> widthsNow()
    {
        std::lock_guard lock(mutex);
        return openedWidths;
    }
    qsizetype lookupsNow()
    {
        std::lock_guard lock(mutex);
        return lookups.size();
    }
};

class RecordingPrinter final : public LabelDevice
{
public:
    RecordingPrinter(std::shared_ptr<PrintLog> log)
        : log_(std::move(log))
    {}

    QString print(const DeliveryLabel &label) override
    {
        // held is read under the lock, but the wait happens outside it, so the test can take the
        // mutex while a print is blocked.
        bool held = false;
        {
            std::lock_guard lock(log_->mutex);
            held = log_->held;
        }
        if (held) {
            log_->entered.release();
            log_->release.tryAcquire(1, 10000);
        }
        std::lock_guard lock(log_->mutex);
        // The thread is recorded even for a failed print; printed and customers record only
        // successes.
        log_->threads.append(QThread::currentThread());
        // A non-empty failure text is this device's error; an empty string returned means the
        // label printed.
        if (!log_->failure.isEmpty())
            return log_->failure;
        log_->printed.append(label.IDPEDIDO);
        log_->customers.append(label.CLIENTE);
        return {};
    }

private:
    std::shared_ptr<PrintLog> log_;
};

class RecordingPrinters final : public SystemPrinters
{
public:
    explicit RecordingPrinters(std::shared_ptr<PrintLog> log)
        : log_(std::move(log))
    {}

    bool anyInstalled() const override
    {
        bool held = false;
        {
            std::lock_guard lock(log_->mutex);
            // Each lookup is counted, with its thread, before any hold, so a lookup still waiting
            // already counts.
            log_->lookups.append(QThread::currentThread());
            held = log_->lookupHeld;
        }
        if (held)
            log_->lookupRelease.tryAcquire(1, 10000);
        std::lock_guard lock(log_->mutex);
        return log_->anyInstalled;
    }
    bool installed(const QString &name) const override
    {
        std::lock_guard lock(log_->mutex);
        return log_->anyInstalled && (name.isEmpty() || log_->installed.contains(name));
    }
    // Every opening succeeds and records the name and width asked for; each device shares this
    // log.
    std::unique_ptr<LabelDevice> open(const QString &name, int paperWidthMm) const override
    {
        std::lock_guard lock(log_->mutex);
        log_->openedNames.append(name);
        log_->openedWidths.append(paperWidthMm);
        return std::make_unique<RecordingPrinter>(log_);
    }
    // Records the width the dialog was offered; the parent and the name are not looked at.
    std::optional<ChosenPrinter> choose(QWidget *, const QString &, int paperWidthMm) const override
    {
        std::lock_guard lock(log_->mutex);
        log_->offeredWidths.append(paperWidthMm);
        return log_->chosen;
    }

private:
    std::shared_ptr<PrintLog> log_;
};

// The auth reply runCheck gives the marketplace fake.
const QByteArray token = R"({"data":{"access_token":"tok","expires_in":3600}})";

class LabelPrintQueueTest : public ::testing::Test
{
protected:
    LabelPrintQueueTest()
    {
        h.db().execute("INSERT INTO EMPRESA (IDMACHINE, NOME, EMAIL, SENHA, LAT, LNG, STATUS) "
                       "VALUES ('5', 'Cantina', 'loja@exemplo.com.br', 'pw', '-23', '-51', 'A')");
        // Swaps the window's real printers for recording ones before any test uses the queue.
        printing->setPrinters(std::make_unique<RecordingPrinters>(log));
    }

    qint64 addOrder(const QString &number, const QString &customer, int hoursAgo)
    {
        // The age is given as text such as "-2 hours"; the test adding "111" two hours back and
        // "222" one hour back relies on this.
        return insertOrder(h.db(), {.IDPEDIDO = number,
                                    .CLIENTE = customer,
                                    .ENDERECO = QStringLiteral("Rua A, 1"),
                                    .age = QStringLiteral("-%1 hours").arg(hoursAgo)});
    }

    // The marketplace offers these orders, created now.
    void offerOrders(const QStringList &numbers)
    {
        // Offered orders carry the current time as created_at.
        const QByteArray now =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        QByteArray search;
        for (const QString &number : numbers) {
            const QByteArray n = number.toUtf8();
            // The comma goes only between entries, so the search reply stays valid JSON.
            if (!search.isEmpty())
                search += ',';
            search += R"({"order_id":")" + n + R"(","created_at":")" + now +
                      R"(","is_read":true,"is_ready":false,"order_is_pickup":false})";
            // Each order's detail reply names the customer "Cliente" with the order number as
            // surname, giving the "Cliente M1" checked later.
            marketplace.setReply(
                "GET", "/alfredo/orders/" + n,
                FakeReply::json(
                    R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,"is_delivered":false,)"
                    R"("created_at":")" +
                    now + R"(","user":{"name":"Cliente","surname":")" + n +
                    R"(","address":{"street_name":"R","number":"1","complement":"","reference":"","phone":"44",)"
                    R"("mobile_phone":"","city_name":"C","state_uf":"PR","latitude":"-23","longitude":"-51"}}}})"));
        }
        // Set once after the loop, so the search reply lists every number passed.
        marketplace.setReply("GET", "/alfredo/orders/search", FakeReply::json("{\"data\":[" + search + "]}"));
    }

    bool runCheck()
    {
        // Marketplace login settings and an auth reply, so the check can sign in to the fake.
        h.db().execute("INSERT INTO CONFIGDELIVERY (ID, LOGIN, SENHA) VALUES (1, 'loja', 'pw')");
        marketplace.setReply("POST", "/alfredo/auth/token", FakeReply::json(token));
        h.form().show();
        h.signInFace();
        // Fires the check's timer slot directly rather than waiting for the schedule; the wait
        // gives it up to 15 seconds to end.
        h.form().checkSchedule().TimerDeliveryTimer();
        return waitFor([&] { return !h.form().checkRunning(); }, 15000);
    }

    bool waitForLabels()
    {
        // Uses waitFor's default timeout; false means the queue was still busy.
        return waitFor([&] { return !printing->isBusy(); });
    }

    QAction *action(const char *name) { return h.find<QAction>(name); }

    // The printer entry used, up to its message or dialog.
    bool usePrinterEntry()
    {
        // Counts are taken before triggering, so the wait ends only on a new dialog or a new
        // message.
        const qsizetype dialogs = log->offeredWidths.size();
        const qsizetype messages = h.messages.shown.size();
        action("TrayImpressora")->trigger();
        return waitFor([&] {
            std::lock_guard lock(log->mutex);
            return log->offeredWidths.size() > dialogs || h.messages.shown.size() > messages;
        });
    }

    // One label printed now; the paper's width it was opened with.
    int printedWidth(LabelPrintQueue &queue, qint64 orderId)
    {
        // Returns 0 if the print does not finish or did not open exactly one printer, so a wrong
        // count never passes off an older width.
        const qsizetype before = log->widthsNow().size();
        queue.printOrder(orderId, QStringLiteral("12345"));
        if (!waitFor([&] { return !queue.isBusy(); }))
            return 0;
        const QList<int> widths = log->widthsNow();
        return widths.size() == before + 1 ? widths.last() : 0;
    }

    HttpsFake courier;
    HttpsFake marketplace;
    // Built from the two fakes, which is why they are declared first.
    MainWindowHarness h{servicesAt(courier, marketplace)};
    // The queue the window made, found by its object name; the constructor replaces its printers.
    LabelPrintQueue *printing = h.find<LabelPrintQueue>("LabelPrintQueue");
    std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>();
};

} // namespace

TEST_F(LabelPrintQueueTest, ACheckThatStoresThreeOrdersPrintsTheirLabelsAfterItOnAWorker)
{
    QAction *printNew = action("TrayImprimirEtiquetas");
    EXPECT_EQ(printNew->text(), QStringLiteral("Imprimir etiqueta dos pedidos novos"));
    ASSERT_FALSE(printNew->isChecked()) << "off by default";
    // Checking the entry alone is enough to store the preference.
    printNew->setChecked(true);
    EXPECT_TRUE(PreferencesStore(h.db()).printNewOrders()) << "kept in PREFERENCIAS";
    // In the tray's menu, above the separator and "Sair".
    auto *trayMenu = qobject_cast<QMenu *>(printNew->associatedObjects().value(0));
    ASSERT_NE(trayMenu, nullptr);
    const QList<QAction *> entries = trayMenu->actions();
    ASSERT_GE(entries.size(), 4);
    // The entry sits before the last two entries, which are the separator and the quit entry.
    EXPECT_LT(entries.indexOf(printNew), entries.size() - 2);
    EXPECT_TRUE(entries.at(entries.size() - 2)->isSeparator());
    EXPECT_EQ(entries.last()->objectName(), QStringLiteral("TraySair"));

    {
        std::lock_guard lock(log->mutex);
        // Held before the check, so the first label blocks inside the printer.
        log->held = true;
    }
    offerOrders({QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")});
    ASSERT_TRUE(runCheck());

    // A probe on the UI thread while the first label is held in the printer.
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    // A 10 ms timer on the UI thread records the longest gap between its ticks; the gap grows only
    // if the UI thread is blocked.
    QObject::connect(&probe, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    probe.start(10);
    sinceTick.start();
    // A permit in entered means the first print is waiting in the printer.
    ASSERT_TRUE(waitFor([&] { return log->entered.available() > 0; })) << "printing began after the check";
    QTest::qWait(100);
    // The held print has not recorded anything yet.
    EXPECT_TRUE(log->printedNow().isEmpty());
    EXPECT_LT(longestStall, 1000) << "the UI thread waited on the printer";
    // Three permits, one for each offered order's print.
    log->release.release(3);
    ASSERT_TRUE(waitForLabels());

    std::lock_guard lock(log->mutex);
    // Labels print in the order the marketplace offered the orders.
    EXPECT_EQ(log->printed, (QStringList{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")}));
    EXPECT_EQ(log->customers.first(), QStringLiteral("Cliente M1"));
    // One opening per label, each with an empty name, meaning the default printer.
    EXPECT_EQ(log->openedNames, QStringList(3, QString())) << "the default printer";
    for (QThread *thread : log->threads)
        EXPECT_NE(thread, qApp->thread());
    EXPECT_TRUE(h.messages.shown.isEmpty()) << h.messages.shown.join(u'|').toStdString();
}

TEST_F(LabelPrintQueueTest, WithThePreferenceOffACheckPrintsNothing)
{
    offerOrders({QStringLiteral("M1"), QStringLiteral("M2")});
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(h.db().query("SELECT COUNT(*) AS N FROM PEDIDOS").integer(0, u"N"), 2);
    // Events are processed, then the worker is waited for, then events again, so any queued
    // printing would have run before the checks below.
    QApplication::processEvents();
    printing->waitForWorker();
    QApplication::processEvents();
    EXPECT_FALSE(printing->isBusy());
    EXPECT_TRUE(log->openedNames.isEmpty());
}

TEST_F(LabelPrintQueueTest, ARightClickMakesTheCardCurrentAndItsMenuPrintsThatOrder)
{
    addOrder(QStringLiteral("111"), QStringLiteral("Ana"), 2);
    addOrder(QStringLiteral("222"), QStringLiteral("Bia"), 1);
    h.signInFace();
    h.form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.form()));
    h.board().reopen();
    h.form().TimerPedidosTimer();
    QApplication::processEvents();

    auto *grid = h.find<OrderGrid>("DBCtrlGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Picks the row that is not current, so becoming current can be observed.
    const QModelIndex other = grid->model()->index(grid->currentIndex().row() == 0 ? 1 : 0, 0);
    const QPoint at = grid->visualRect(other).center();
    // Press, context menu event, release: the event sequence a real right click makes on the
    // viewport.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &menuEvent);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(grid->currentIndex(), other) << "the card became current first";

    auto *menu = h.find<QMenu>("CardMenu");
    ASSERT_TRUE(menu->isVisible());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Imprimir etiqueta"));
    // The label settings come along, for a desktop without a tray.
    auto *widthMenu = qobject_cast<QMenu *>(action("TrayLargura80")->associatedObjects().value(0));
    ASSERT_NE(widthMenu, nullptr);
    EXPECT_TRUE(menu->actions().contains(action("TrayImpressora")));
    EXPECT_TRUE(menu->actions().contains(widthMenu->menuAction()));
    // Read after the click, so this is the order the click made current.
    const QString expected = h.board().currentOrder()->order.IDPEDIDO;
    menu->actions().first()->trigger();
    menu->hide();
    ASSERT_TRUE(waitForLabels());
    EXPECT_EQ(log->printedNow(), QStringList{expected});
    EXPECT_TRUE(h.messages.shown.isEmpty());
}

TEST_F(LabelPrintQueueTest, AFailedPrintIsReportedOnceNamingTheOrderAndLeavesTheOrderAlone)
{
    const qint64 id = addOrder(QStringLiteral("12345"), QStringLiteral("Ana"), 1);
    // A snapshot of every column of the order, to show that a failed print changes none of them.
    const auto row = [&] {
        const ResultSet r = h.db().query("SELECT * FROM PEDIDOS WHERE ID = :ID", {{":ID", id}});
        QStringList cells;
        for (const QString &column : r.columns())
            cells << r.text(0, column);
        return cells;
    };
    const QStringList before = row();
    // Every print now returns this text as its failure.
    log->failure = QStringLiteral("Papel esgotado");
    // The board's print request, sent straight from its signal without the menu.
    emit h.board().printLabelRequested(id, QStringLiteral("12345"));
    ASSERT_TRUE(waitForLabels());
    // The message joins a fixed prefix, the order number and the printer's own failure text, and
    // is shown once.
    EXPECT_EQ(h.messages.shown,
              QStringList{QStringLiteral(
                  "Não foi possível imprimir a etiqueta do pedido aiqfome 12345: Papel esgotado")});
    EXPECT_EQ(row(), before);

    // An order deleted meanwhile is reported the same way.
    h.db().execute("DELETE FROM PEDIDOS WHERE ID = :ID", {{":ID", id}});
    // Once the order's row is gone, the message keeps the same prefix; only its reason may differ.
    emit h.board().printLabelRequested(id, QStringLiteral("12345"));
    ASSERT_TRUE(waitForLabels());
    ASSERT_EQ(h.messages.shown.size(), 2);
    EXPECT_TRUE(h.messages.shown.last().startsWith(
        QStringLiteral("Não foi possível imprimir a etiqueta do pedido aiqfome 12345: ")));
}

TEST_F(LabelPrintQueueTest, AChosenPrinterIsKeptAndWhenItHasGoneTheDefaultIsUsedSayingSoOnce)
{
    const qint64 id = addOrder(QStringLiteral("12345"), QStringLiteral("Ana"), 1);
    QAction *entry = action("TrayImpressora");
    EXPECT_EQ(entry->text(), QStringLiteral("Impressora…"));
    EXPECT_TRUE(entry->isEnabled());
    // The dialog answers with the "Termica" printer and a page width of 0.
    log->chosen = ChosenPrinter{QStringLiteral("Termica"), 0};
    ASSERT_TRUE(usePrinterEntry());
    EXPECT_EQ(PreferencesStore(h.db()).printerName(), QStringLiteral("Termica"));
    printing->printOrder(id, QStringLiteral("12345"));
    ASSERT_TRUE(waitForLabels());

    // "Termica" disappears while anyInstalled stays true, so the default printer can still be
    // used.
    log->installed.clear();
    printing->printOrder(id, QStringLiteral("12345"));
    printing->printOrder(id, QStringLiteral("12345"));
    ASSERT_TRUE(waitForLabels());
    // The first print used the chosen printer; the next two fell back to the default, and the
    // notice was shown once for both.
    EXPECT_EQ(log->openedNames, (QStringList{QStringLiteral("Termica"), QString(), QString()}));
    EXPECT_EQ(log->printedNow().size(), 3);
    EXPECT_EQ(
        h.messages.shown,
        QStringList{QStringLiteral("A impressora Termica não está disponível; usando a impressora padrão.")});
}

TEST_F(LabelPrintQueueTest, WithoutAnyPrinterTheEntrySaysSoInsteadOfTheDialogAndAutomaticPrintingReportsOnce)
{
    log->anyInstalled = false;
    QAction *entry = action("TrayImpressora");
    EXPECT_EQ(entry->text(), QStringLiteral("Impressora…"));
    EXPECT_TRUE(entry->isEnabled());
    // With no printer installed the entry shows a message instead of opening the dialog.
    ASSERT_TRUE(usePrinterEntry());
    EXPECT_EQ(h.messages.shown, QStringList{QStringLiteral("Nenhuma impressora está instalada.")});
    EXPECT_TRUE(log->offeredWidths.isEmpty()) << "no dialog";

    const qint64 ana = addOrder(QStringLiteral("1"), QStringLiteral("Ana"), 1);
    const qint64 bia = addOrder(QStringLiteral("2"), QStringLiteral("Bia"), 1);
    action("TrayImprimirEtiquetas")->setChecked(true);
    // Two checks, each storing two orders. Nothing prints until checkEnded; the second message
    // appears once over both checks and no printer is opened.
    for (int check = 0; check < 2; ++check) {
        printing->orderStored(StoredOrder{QStringLiteral("1"), QStringLiteral("Ana"), QString(), ana});
        printing->orderStored(StoredOrder{QStringLiteral("2"), QStringLiteral("Bia"), QString(), bia});
        EXPECT_FALSE(printing->isBusy()) << "nothing prints before the check ends";
        printing->checkEnded();
        ASSERT_TRUE(waitForLabels());
    }
    EXPECT_TRUE(log->openedNames.isEmpty());
    EXPECT_EQ(h.messages.shown,
              (QStringList{QStringLiteral("Nenhuma impressora está instalada."),
                           QStringLiteral("Nenhuma impressora está instalada: as etiquetas dos pedidos novos "
                                          "não serão impressas.")}));
}

// The system's printing library is large: nothing looks for printers until a label is printed or
// the printer entry is used, and then not on the UI thread.
TEST_F(LabelPrintQueueTest, PrintersAreLookedForOnlyWhenTheEntryIsUsedAndOffTheUIThread)
{
    // The window as the program's start makes it, with the system's printers.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // /proc/self/maps lists the shared objects loaded into this process. Where it can be read,
    // neither the printing library nor Qt's print plugin may be mapped yet, though the harness's
    // window already exists.
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray mapped = maps.readAll();
        EXPECT_FALSE(mapped.contains("libcups")) << "the printing library was loaded at start";
        EXPECT_FALSE(mapped.contains("/printsupport/")) << "Qt's printing plugin was loaded at start";
    }

    QWidget window;
    QMenu tray;
    // A queue of its own, with its own window and tray, given recording printers directly.
    LabelPrintQueue queue(h.db(), h.messages, tray, nullptr, window,
                          std::make_unique<RecordingPrinters>(log));
    // Showing the tray and its menu must not look for printers.
    emit tray.aboutToShow();
    auto *trayMenu = qobject_cast<QMenu *>(action("TrayImpressora")->associatedObjects().value(0));
    ASSERT_NE(trayMenu, nullptr);
    emit trayMenu->aboutToShow();
    QApplication::processEvents();
    EXPECT_EQ(log->lookupsNow(), 0);

    // A second use while the first is still looking is ignored.
    {
        std::lock_guard lock(log->mutex);
        // Holds lookups so the first use stays in progress.
        log->lookupHeld = true;
    }
    // No choice from the dialog, so nothing is stored.
    log->chosen = std::nullopt;
    // The entry is a child of the queue itself.
    QAction *entry = queue.findChild<QAction *>(QStringLiteral("TrayImpressora"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // The first use has reached the lookup, which is now held.
    ASSERT_TRUE(waitFor([&] { return log->lookupsNow() == 1; }));
    // A second trigger while the first is still looking.
    entry->trigger();
    QTest::qWait(50);
    log->lookupRelease.release();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(log->mutex);
        return log->offeredWidths.size() == 1;
    }));
    // Leaves time for any second lookup or dialog to show up before counting.
    QTest::qWait(50);
    QApplication::processEvents();

    std::lock_guard lock(log->mutex);
    // Exactly one lookup and one dialog for the two triggers, and the lookup ran off the UI
    // thread.
    EXPECT_EQ(log->lookups.size(), 1);
    EXPECT_EQ(log->offeredWidths.size(), 1);
    EXPECT_NE(log->lookups.value(0), qApp->thread());
    EXPECT_TRUE(h.messages.shown.isEmpty()) << h.messages.shown.join(u'|').toStdString();
}

// The width chosen in the tray's submenu, or the page chosen in the print dialog, is the width
// of every label printed after it and of the next start.
TEST_F(LabelPrintQueueTest, TheLabelWidthFromTheMenuOrTheDialogsPageIsPrintedAndKept)
{
    const qint64 id = addOrder(QStringLiteral("12345"), QStringLiteral("Ana"), 1);
    QAction *wide = action("TrayLargura80");
    QAction *narrow = action("TrayLargura58");
    EXPECT_EQ(wide->text(), QStringLiteral("80 mm"));
    EXPECT_EQ(narrow->text(), QStringLiteral("58 mm"));
    auto *submenu = qobject_cast<QMenu *>(wide->associatedObjects().value(0));
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->objectName(), QStringLiteral("TrayLarguraEtiqueta"));
    EXPECT_EQ(submenu->title(), QStringLiteral("Largura da etiqueta"));
    // Beside the printer entry in the tray's menu.
    auto *trayMenu = qobject_cast<QMenu *>(action("TrayImpressora")->associatedObjects().value(0));
    ASSERT_NE(trayMenu, nullptr);
    const QList<QAction *> entries = trayMenu->actions();
    // The width submenu comes directly after the printer entry.
    EXPECT_EQ(entries.indexOf(submenu->menuAction()), entries.indexOf(action("TrayImpressora")) + 1);
    EXPECT_TRUE(wide->isChecked()) << "80 mm by default";
    EXPECT_FALSE(narrow->isChecked());
    EXPECT_EQ(printedWidth(*printing, id), 80);

    struct Case
    {
        const char *how;
        const char *entry; // the submenu's entry triggered, or
        qreal pageWidthMm; // the page the dialog was left with
        int expected;
    };
    // Menu entries set their width directly. A dialog page of 58 mm or less, such as 57.5 or 48,
    // gives 58; pages from 72 mm up to A4 turned give 80. pageWidthMm is unused for the menu
    // cases.
    const Case cases[] = {
        {"menu 58", "TrayLargura58", 0, 58},      {"menu 80", "TrayLargura80", 0, 80},
        {"58 mm roll", nullptr, 58, 58},          {"80 mm roll", nullptr, 80, 80},
        {"57.5 mm printable", nullptr, 57.5, 58}, {"72 mm printable", nullptr, 72, 80},
        {"narrow again", nullptr, 48, 58},        {"A4", nullptr, 210, 80},
        {"58 mm roll again", nullptr, 58, 58},    {"Letter", nullptr, 215.9, 80},
        {"A4 turned", nullptr, 297, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // The width currently checked, which is what the dialog must be offered.
        const int before = wide->isChecked() ? 80 : 58;
        if (c.entry) {
            action(c.entry)->trigger();
        } else {
            log->chosen = ChosenPrinter{QString(), c.pageWidthMm};
            ASSERT_TRUE(usePrinterEntry());
            std::lock_guard lock(log->mutex);
            EXPECT_EQ(log->offeredWidths.last(), before) << "the dialog offers the width as it stands";
        }
        EXPECT_EQ(wide->isChecked(), c.expected == 80);
        EXPECT_EQ(narrow->isChecked(), c.expected == 58);
        EXPECT_EQ(PreferencesStore(h.db()).labelWidthMm(), c.expected);
        EXPECT_EQ(printedWidth(*printing, id), c.expected);

        // As the next start finds it.
        QWidget window;
        QMenu tray;
        LabelPrintQueue next(h.db(), h.messages, tray, nullptr, window,
                             std::make_unique<RecordingPrinters>(log));
        EXPECT_EQ(next.findChild<QAction *>(QStringLiteral("TrayLargura58"))->isChecked(), c.expected == 58);
        EXPECT_EQ(printedWidth(next, id), c.expected);
    }
    EXPECT_TRUE(h.messages.shown.isEmpty()) << h.messages.shown.join(u'|').toStdString();
    // A dialog answer with an empty name leaves the stored printer empty.
    EXPECT_EQ(PreferencesStore(h.db()).printerName(), QString()) << "the default printer, still";
}

TEST_F(LabelPrintQueueTest, AStoredWidthOtherThan58IsTakenAs80)
{
    const qint64 id = addOrder(QStringLiteral("12345"), QStringLiteral("Ana"), 1);
    // Only the exact text "58" gives 58; "57", "58.5", "100", letters and empty text all give 80.
    for (const char *stored : {"58", "abc", "", "100", "57", "58.5"}) {
        SCOPED_TRACE(stored);
        // Writes the raw preference text under its key, bypassing the menu.
        PreferencesStore(h.db()).setValue(QStringLiteral("LARGURA_ETIQUETA"), QString::fromLatin1(stored));
        const int expected = QByteArray(stored) == "58" ? 58 : 80;
        EXPECT_EQ(PreferencesStore(h.db()).labelWidthMm(), expected);
        QWidget window;
        QMenu tray;
        LabelPrintQueue queue(h.db(), h.messages, tray, nullptr, window,
                              std::make_unique<RecordingPrinters>(log));
        EXPECT_EQ(queue.findChild<QAction *>(QStringLiteral("TrayLargura80"))->isChecked(), expected == 80);
        EXPECT_EQ(printedWidth(queue, id), expected);
    }
}
