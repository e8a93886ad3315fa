#pragma once

#include "dispatch/UnknownOutcomes.h"

#include <QObject>
#include <functional>

class QWidget;

namespace brisfold {

class BackgroundCall;
class CheckRunner;
class Clock;
class CounterAlerts;
class DayReportWindow;
class FollowUpRunner;
class Database;
class LabelPrintQueue;
class MessageBoxes;
class OrderBoard;
class Platform;
class ProgramFolder;

// The features the counter has beyond the window's own, in one place: the alerts and the tray,
// the question about bookings of unknown outcome, the delivery labels, the support log's tray
// entry and the following of the booked couriers, each wired to the checks and the board. They only listen:
// every text and timer of the check stays as it is.
class CounterFeatures final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CounterFeatures)

public:
    struct Services
    {
        Platform &platform;
        MessageBoxes &messages;
        Database &db;
        const Clock &clock;
        const CourierSettings &courier;
        const ProgramFolder &folder;
    };

    // `window` is the main window: its clicks acknowledge, it parents the questions and boxes.
    // `bookingSettings` gives what a booking made again posts with, as the window stands then.
    // `signedIn` tells whether the booked couriers are followed now.
    CounterFeatures(QWidget &window, const Services &services, CheckRunner &runner, OrderBoard &board,
                    std::function<UnknownOutcomes::BookingSettings()> bookingSettings,
                    std::function<bool()> signedIn, QObject *parent = nullptr);

    CounterAlerts &alerts() { return *alerts_; }
    // The day's report window once it was opened; null before.
    DayReportWindow *dayReport() const { return dayReport_; }
    FollowUpRunner &followUp() { return *followUp_; }
    // A notification of the program's own, beside the tray icon.
    void notify(const QString &text);

private slots:
    // "Acompanhar entrega": the booking is read off the UI thread, then shown.
    void showDelivery(qint64 orderId);
    // "Relatório do dia", made at its first use and kept.
    void showDayReport();

private:
    CounterAlerts *alerts_;
    UnknownOutcomes *unknownOutcomes_;
    LabelPrintQueue *labelQueue_;
    FollowUpRunner *followUp_;
    QWidget &window_;
    Database &db_;
    Platform &platform_;
    MessageBoxes &messages_;
    BackgroundCall *deliveryRead_;
    const Clock &clock_;
    DayReportWindow *dayReport_ = nullptr;
};

} // namespace brisfold
