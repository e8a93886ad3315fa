#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace brisfold {

// The program's icon in the desktop's tray: its tooltip, its notifications and its menu
// ("Abrir", "Som de alerta", the other features' settings, "Sair"). The icon is there from the
// start whether or not the desktop has a tray yet; its settings are offered elsewhere as well, for
// a desktop that never has one.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    explicit TrayIcon(bool soundOn, QObject *parent = nullptr);
    ~TrayIcon() override;

    bool isShown() const;
    void notify(const QString &text);
    void setToolTip(const QString &text);
    // For further entries, which go above "Sair".
    QMenu *menu() const { return menu_; }
    QAction *quitAction() const { return quit_; }
    // The separator above "Sair": further settings go just before it.
    QAction *entriesEnd() const { return entriesEnd_; }
    // Adds a setting or an action of another feature among the others, above "Sair".
    void addEntry(QAction *action);
    // The menu's settings and actions, "Abrir" and "Sair" aside, as they stand now.
    QList<QAction *> settings() const;

signals:
    void openRequested();
    void soundToggled(bool on);
    void quitRequested();
    void notificationClicked();
    // Each notification given, shown or not (a desktop without a tray shows none).
    void notified(const QString &text);

private:
    QMenu *menu_;
    QAction *quit_;
    QAction *entriesEnd_;
    QSystemTrayIcon *icon_;
    // The notifications' picture, looked up once: the toolkit looks it up in the desktop's icon
    // themes at every message, which took milliseconds of the window's time at each new order.
    QIcon messageIcon_;
};

} // namespace brisfold
