#include "app/CounterFeatures.h"

#include "alerts/CounterAlerts.h"
#include "alerts/TrayIcon.h"
#include "app/ProgramFolder.h"
#include "board/OrderBoard.h"
#include "common/BackgroundCall.h"
#include "cycle/CheckRunner.h"
#include "cycle/FollowUpRunner.h"
#include "dispatch/DeliveryTrackingDialog.h"
#include "labels/LabelPrintQueue.h"
#include "platform/Platform.h"
#include "report/DayReportWindow.h"
#include "store/Database.h"
#include "store/DeliveriesStore.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QUrl>
#include <QWidget>

namespace brisfold {

CounterFeatures::CounterFeatures(QWidget &window, const Services &services, CheckRunner &runner,
                                 OrderBoard &board,
                                 std::function<UnknownOutcomes::BookingSettings()> bookingSettings,
                                 std::function<bool()> signedIn, QObject *parent)
    : QObject(parent)
    , alerts_(
          new CounterAlerts(window, services.platform, services.messages, services.db, services.clock, this))
    , unknownOutcomes_(
          new UnknownOutcomes(services.db, services.courier, services.messages, services.clock, this))
    , labelQueue_(new LabelPrintQueue(services.db, services.messages, *alerts_->tray().menu(),
                                      alerts_->tray().entriesEnd(), window,
                                      std::make_unique<SystemPrinters>(), this))
    , followUp_(new FollowUpRunner(
          services.db, services.courier, services.clock, std::move(signedIn),
          [bookingSettings] { return bookingSettings().courierKey; }, this))
    , window_(window)
    , db_(services.db)
    , platform_(services.platform)
    , messages_(services.messages)
    , deliveryRead_(new BackgroundCall(this))
    , clock_(services.clock)
{
    AlertCenter &center = alerts_->center();
    connect(&runner, &CheckRunner::orderStored, &center, &AlertCenter::orderStored);
    connect(&runner, &CheckRunner::bookingFailed, &center, &AlertCenter::bookingFailed);
    connect(&runner, &CheckRunner::bookingOutcomeUnknown, &center, &AlertCenter::bookingOutcomeUnknown);
    connect(&runner, &CheckRunner::checkEnded, &center, &AlertCenter::checkEnded);
    connect(&board, &OrderBoard::countLineChanged, &center, &AlertCenter::setCountLine);

    // Bookings of unknown outcome are asked about after the click that acknowledged has been
    // delivered, not inside it; Sim posts the order again with the board's settings as they stand.
    unknownOutcomes_->setBookingSettings(std::move(bookingSettings));
    connect(
        &center, &AlertCenter::unknownBookingsToAsk, unknownOutcomes_,
        [this, &window](const QList<UnknownBooking> &bookings) {
            unknownOutcomes_->askAbout(&window, bookings);
        },
        Qt::QueuedConnection);
    connect(unknownOutcomes_, &UnknownOutcomes::settled, &center, &AlertCenter::unknownBookingSettled);
    connect(unknownOutcomes_, &UnknownOutcomes::putOff, &center, &AlertCenter::unknownBookingPutOff);
    connect(unknownOutcomes_, &UnknownOutcomes::bookingFailed, &center, &AlertCenter::bookingFailed);
    connect(unknownOutcomes_, &UnknownOutcomes::outcomeUnknown, &center, &AlertCenter::bookingOutcomeUnknown);

    // Labels: the card's menu, and the new orders of a check once it has ended.
    connect(&board, &OrderBoard::printLabelRequested, labelQueue_, &LabelPrintQueue::printOrder);
    connect(&runner, &CheckRunner::orderStored, labelQueue_, &LabelPrintQueue::orderStored);
    connect(&runner, &CheckRunner::checkEnded, labelQueue_, &LabelPrintQueue::checkEnded);

    // The support log's folder, in the system's file manager.
    auto *openLog = new QAction(QStringLiteral("Abrir registro"), alerts_);
    openLog->setObjectName(QStringLiteral("TrayAbrirRegistro"));
    connect(openLog, &QAction::triggered, this,
            [&platform = services.platform, logFolder = services.folder.file(QStringLiteral("log"))] {
                platform.openWebPage(QUrl::fromLocalFile(logFolder).toString());
            });
    alerts_->tray().addEntry(openLog);

    // The day's closing and the search over the kept orders, in the tray's menu and the board's.
    auto *dayReport = new QAction(QStringLiteral("Relatório do dia"), alerts_);
    dayReport->setObjectName(QStringLiteral("TrayRelatorioDoDia"));
    connect(dayReport, &QAction::triggered, this, &CounterFeatures::showDayReport);
    alerts_->tray().addEntry(dayReport);

    // The booked couriers, on their own timer beside the checks; the cards show what changed.
    connect(followUp_, &FollowUpRunner::roundEnded, &board,
            [&board](const FollowUpResult &result) { board.setDeliveries(result.onBoard); });
    // Bookings nobody accepted and cancelled couriers alert; a cancelled one is asked about after
    // the acknowledging click, as the unknown outcomes are.
    connect(followUp_, &FollowUpRunner::roundEnded, &center, &AlertCenter::followUpEnded);
    connect(
        &center, &AlertCenter::cancelledDeliveriesToAsk, unknownOutcomes_,
        [this, &window](const QList<CancelledDelivery> &deliveries) {
            unknownOutcomes_->askAboutCancelled(&window, deliveries);
        },
        Qt::QueuedConnection);
    connect(unknownOutcomes_, &UnknownOutcomes::cancellationAnswered, &center,
            &AlertCenter::cancelledDeliveryAnswered);
    connect(&board, &OrderBoard::followDeliveryRequested, this,
            [this](qint64 orderId, const QString &) { showDelivery(orderId); });
    // Orders the marketplace cancelled: the alert, the cards, and with a courier coming, the
    // platform's page offered after the acknowledging click (no cancel call of it is known).
    connect(&runner, &CheckRunner::orderCancelled, &center, &AlertCenter::orderCancelled);
    connect(&runner, &CheckRunner::checkEnded, &board,
            [&board](const CheckSummary &summary) { board.setCancelledOrders(summary.cancelledOrders); });
    connect(
        &center, &AlertCenter::cancelledOrdersWithCourier, this,
        [this](const QStringList &numbers) {
            for (const QString &number : numbers) {
                const QString text =
                    QStringLiteral("O aiqfome cancelou o pedido aiqfome %1, que tem entregador "
                                   "solicitado na Trevant. Cancele a entrega na página de gestão.")
                        .arg(number);
                const QStringList buttons{QStringLiteral("Abrir na Trevant"), QStringLiteral("Fechar")};
                if (messages_.askChoice(&window_, text, buttons, 1) == 0)
                    platform_.openWebPage(managementPageUrl());
            }
        },
        Qt::QueuedConnection);
    // A round after each check too, so a booking it made shows on its card at once.
    connect(&runner, &CheckRunner::finished, followUp_, &FollowUpRunner::runNow);
    followUp_->start();

    // Every tray setting, also where a desktop without a tray can reach it.
    board.setMenuEntries([&tray = alerts_->tray()] { return tray.settings(); });
}

void CounterFeatures::showDelivery(qint64 orderId)
{
    struct Read
    {
        std::optional<DeliveryDetails> details;
        QString error;
    };
    deliveryRead_->start(
        [&db = db_, orderId] {
            Read read;
            try {
                read.details = DeliveriesStore(db).detailsOf(orderId);
            } catch (const DatabaseError &e) {
                read.error = e.text();
            }
            return read;
        },
        [this](const Read &read) {
            if (!read.details) {
                messages_.showMessage(
                    &window_, read.error.isEmpty()
                                  ? QStringLiteral("Nenhum entregador foi solicitado para este pedido.")
                                  : read.error);
                return;
            }
            auto *dialog = new DeliveryTrackingDialog(
                *read.details, [&platform = platform_] { platform.openWebPage(managementPageUrl()); },
                &window_);
            dialog->show();
        });
}

void CounterFeatures::showDayReport()
{
    if (!dayReport_) {
        dayReport_ = new DayReportWindow(db_, messages_, clock_, &window_);
        connect(dayReport_, &DayReportWindow::reprintLabelRequested, labelQueue_,
                &LabelPrintQueue::printOrder);
        connect(dayReport_, &DayReportWindow::followDeliveryRequested, this,
                [this](qint64 orderId, const QString &) { showDelivery(orderId); });
    }
    dayReport_->showToday();
}

void CounterFeatures::notify(const QString &text)
{
    alerts_->tray().notify(text);
}

} // namespace brisfold
