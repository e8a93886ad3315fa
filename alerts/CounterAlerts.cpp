/*
 * Connects AlertCenter to the desktop. Acting as the center's AlertSurface, it passes
 * notifications and tooltips to the tray and flashes the main window. The tray's menu opens the
 * window, toggles the sound and quits through the window's close. An application-wide event filter
 * acknowledges a standing alert on a mouse release or key press in the main window. The sound
 * preference is read from the database at start and written back when toggled.
 */
#include "alerts/CounterAlerts.h"

#include "alerts/TrayIcon.h"
#include "platform/AlertSound.h"
#include "platform/Platform.h"
#include "store/Database.h"
#include "store/PreferencesStore.h"
#include "supportlog/EventLog.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace brisfold {

namespace {

// If the preference can't be read, the sound stays on.
bool soundPreference(Database &db)
{
    try {
        return PreferencesStore(db).alertSound();
    } catch (const DatabaseError &) {
        return true;
    }
}

} // namespace

CounterAlerts::CounterAlerts(QWidget &window, Platform &platform, MessageBoxes &messages, Database &db,
                             const Clock &clock, QObject *parent)
    : QObject(parent)
    , window_(window)
    , platform_(platform)
    , messages_(messages)
    , db_(db)
    , sound_(platform.createAlertSound(newOrderAlertWav()))
{
    // The same value sets the tray's check mark and the center, so both start in agreement.
    const bool soundOn = soundPreference(db);
    tray_ = new TrayIcon(soundOn, this);
    // sound_ is built in the initializer list, before this lambda can run.
    center_ = new AlertCenter([this] { sound_->play(); }, *this, clock, this);
    center_->setSoundOn(soundOn);

    connect(tray_, &TrayIcon::openRequested, this, &CounterAlerts::openWindow);
    connect(tray_, &TrayIcon::notificationClicked, this, &CounterAlerts::openWindow);
    connect(tray_, &TrayIcon::soundToggled, this, &CounterAlerts::setSoundOn);
    // Through the window's own closing question.
    connect(tray_, &TrayIcon::quitRequested, &window_, &QWidget::close);
    // Installed on the whole application because clicks land on child widgets, not on the window;
    // the destructor removes it.
    qApp->installEventFilter(this);
}

CounterAlerts::~CounterAlerts()
{
    qApp->removeEventFilter(this);
}

// Comparing window() with the main window lets events in other top-level windows, such as dialogs,
// leave the alert standing.
bool CounterAlerts::eventFilter(QObject *watched, QEvent *event)
{
    // A click acknowledges once it is whole: a question the acknowledgement brings opens after the
    // click has done what it was for, instead of taking its release away from it.
    if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress) &&
        center_->isActive() && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == &window_)
        center_->acknowledge();
    // Never consumed: the click or key still does what it does.
    return QObject::eventFilter(watched, event);
}

void CounterAlerts::notify(const QString &text)
{
    tray_->notify(text);
}

void CounterAlerts::setToolTip(const QString &text)
{
    tray_->setToolTip(text);
}

void CounterAlerts::flash()
{
    QApplication::alert(&window_);
}

void CounterAlerts::openWindow()
{
    // Opening from the tray or a notification counts as having seen the alert.
    platform_.bringToFront(window_.windowHandle());
    center_->acknowledge();
}

void CounterAlerts::setSoundOn(bool on)
{
    center_->setSoundOn(on);
    // The new setting takes effect and is logged even if saving it fails; the failure only shows a
    // message.
    eventlog::write(eventlog::switchChanged(QStringLiteral("som de alerta"), on));
    try {
        PreferencesStore(db_).setAlertSound(on);
    } catch (const DatabaseError &e) {
        messages_.showMessage(&window_, e.text());
    }
}

} // namespace brisfold
