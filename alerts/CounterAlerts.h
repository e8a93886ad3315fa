#pragma once

#include "alerts/AlertCenter.h"

#include <QObject>
#include <memory>

class QWidget;

namespace brisfold {

class AlertSound;
class Clock;
class Database;
class MessageBoxes;
class Platform;
class TrayIcon;

// The alerts as the counter meets them: the sound through the platform, the tray icon and its
// menu, the taskbar flash of the main window and the acknowledgement by any click or key in that
// window. The window connects the checks to center(); nothing here changes what a check does.
class CounterAlerts final : public QObject, private AlertSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CounterAlerts)

public:
    CounterAlerts(QWidget &window, Platform &platform, MessageBoxes &messages, Database &db,
                  const Clock &clock, QObject *parent = nullptr);
    ~CounterAlerts() override;

    AlertCenter &center() { return *center_; }
    TrayIcon &tray() { return *tray_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify(const QString &text) override;
    void setToolTip(const QString &text) override;
    void flash() override;

    void openWindow();
    void setSoundOn(bool on);

    QWidget &window_;
    Platform &platform_;
    MessageBoxes &messages_;
    Database &db_;
    std::unique_ptr<AlertSound> sound_;
    TrayIcon *tray_;
    AlertCenter *center_;
};

} // namespace brisfold
