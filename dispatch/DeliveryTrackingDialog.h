#pragma once

#include "store/OrderRecords.h"

#include <QDialog>
#include <functional>

class QLineEdit;

namespace brisfold {

// "Acompanhar entrega": what is known of an order's latest booking, as the follow-up last heard
// it from the platform: the timeline, the courier and his vehicle, the fees and a cancellation's
// reason, with the platform's management page a click away. It only shows; nothing here asks
// the platform.
class DeliveryTrackingDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveryTrackingDialog)

public:
    // `openPlatform` opens the platform's management page.
    DeliveryTrackingDialog(const DeliveryDetails &details, std::function<void()> openPlatform,
                           QWidget *parent = nullptr);

    // "HH:MM" of a kept "yyyy-MM-dd HH:mm:ss", with the day ("dd/MM HH:MM") when it is not
    // `today`'s; "—" when unknown.
    static QString clockText(const QString &kept, const QDate &today);
    // A fee kept as decimal text with a '.' or a ',', as "R$ 12,50"; "—" when unknown.
    static QString feeText(const QString &kept);

private:
    QLineEdit *phone_ = nullptr;
};

} // namespace brisfold
