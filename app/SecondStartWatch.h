#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace brisfold {

class BackgroundCall;
class Platform;

// Watches for the signal file a second start of the program leaves, once a second, off the UI
// thread; the file is consumed and signalled() told on this object's thread.
class SecondStartWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecondStartWatch)

public:
    SecondStartWatch(Platform &platform, QString signalFile, QObject *parent = nullptr);
    // Waits for a look at the file still under way.
    ~SecondStartWatch() override;

signals:
    void signalled();

public slots:
    // Disarmed while the file is looked for, armed again once that is done.
    void TimerVersaoTimer();

private:
    // On the worker: consumes the signal file.
    static bool VerificaSinalAbertura(const QString &signalFile, Platform &platform);

    Platform &platform_;
    const QString signalFile_;
    QTimer *TimerVersao;
    std::unique_ptr<BackgroundCall> call_;
};

} // namespace brisfold
