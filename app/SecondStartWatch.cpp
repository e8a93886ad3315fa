/*
 * Each tick stops the timer and hands the file check to a background call. The timer starts again
 * only when the answer comes back, and a found file is removed and reported by signalled().
 */
#include "app/SecondStartWatch.h"

#include "common/BackgroundCall.h"
#include "platform/Platform.h"

#include <QTimer>

namespace brisfold {

SecondStartWatch::SecondStartWatch(Platform &platform, QString signalFile, QObject *parent)
    : QObject(parent)
    , platform_(platform)
    , signalFile_(std::move(signalFile))
    , TimerVersao(new QTimer(this))
    , call_(std::make_unique<BackgroundCall>())
{
    setObjectName(QStringLiteral("SecondStartWatch"));
    TimerVersao->setObjectName(QStringLiteral("TimerVersao"));
    TimerVersao->setInterval(1000);
    connect(TimerVersao, &QTimer::timeout, this, &SecondStartWatch::TimerVersaoTimer);
    TimerVersao->start();
}

SecondStartWatch::~SecondStartWatch() = default;

bool SecondStartWatch::VerificaSinalAbertura(const QString &signalFile, Platform &platform)
{
    // A present file is removed, so one second start is reported once.
    if (!platform.fileExists(signalFile))
        return false;
    platform.removeFile(signalFile);
    return true;
}

void SecondStartWatch::TimerVersaoTimer()
{
    TimerVersao->stop();
    // The path is copied into the work, but the platform is taken by reference.
    call_->start([signalFile = signalFile_,
                  &platform = platform_] { return VerificaSinalAbertura(signalFile, platform); },
                 [this](bool found) {
                     if (found)
                         emit signalled();
                     TimerVersao->start();
                 });
}

} // namespace brisfold
