/*
 * Posted texts reach this object's thread through a queued call; while no window is set, the text
 * waits there.
 */
#include "app/LogNotice.h"

#include "app/TMainForm.h"

namespace brisfold {

void LogNotice::post(const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { show(text); }, Qt::QueuedConnection);
}

void LogNotice::setWindow(TMainForm *window)
{
    window_ = window;
    if (window_ && !pending_.isEmpty())
        window_->showProgramNotice(std::exchange(pending_, {}));
}

void LogNotice::show(const QString &text)
{
    // Without a window, only the latest text is kept.
    if (window_)
        window_->showProgramNotice(text);
    else
        pending_ = text;
}

} // namespace brisfold
