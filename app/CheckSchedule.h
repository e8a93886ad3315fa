#pragma once

#include "cycle/MarketplaceCheck.h"

#include <QObject>
#include <functional>

class QLabel;
class QLineEdit;
class QTimer;

namespace brisfold {

class CheckRunner;

// When the marketplace is checked: every 30 seconds while signed in, every 5 while signed out,
// at once when asked, never two at a time; with the countdown in the first status-bar panel.
// The minutes box is held still while a check runs.
class CheckSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckSchedule)

public:
    // What a check starts with, read from the window when it starts.
    using InputSource = std::function<CheckInput()>;

    CheckSchedule(CheckRunner &runner, QLineEdit &minutesBox, QLabel &countdownPanel,
                  std::function<bool()> signedIn, InputSource input, QObject *parent = nullptr);

    // The next check runs at once, or as soon as the running one has ended.
    void checkNow();

public slots:
    void TimerDeliveryTimer();
    void TimerCountDeliveryTimer();

private:
    void checkFinished();

    CheckRunner &runner_;
    QLineEdit &ComboBoxAgendar;
    QLabel &StatusPanel0;
    std::function<bool()> signedIn_;
    InputSource input_;
    // Seconds shown until the next check.
    int CountDelivery = 0;
    QTimer *TimerDelivery;
    QTimer *TimerCountDelivery;
};

} // namespace brisfold
