#pragma once

#include "labels/DeliveryLabel.h"
#include "labels/LabelRenderer.h"

#include <QString>
#include <utility>

namespace brisfold {

// Prints one delivery label.
class LabelDevice
{
public:
    virtual ~LabelDevice() = default;
    // Empty on success, otherwise the reason the label was not printed.
    virtual QString print(const DeliveryLabel &label) = 0;
};

// A printer of the system, or a PDF file, through QPrinter. Needs no window, so it can print on
// a worker thread, two at once too; each call opens the printer anew, so a printer added or
// removed since is seen. Qt loads its printing plugin without a lock: code that uses QPrinter or
// QPrinterInfo elsewhere, on another thread, should have had anyPrinterInstalled() called first
// (the print dialog runs only after it has, on a worker).
class SystemLabelDevice final : public LabelDevice
{
public:
    // The printer named `printerName`; the system's default one when the name is empty.
    static SystemLabelDevice named(const QString &printerName, int paperWidthMm = receiptPaper80mm);
    // A PDF file at `path`, overwritten by every label.
    static SystemLabelDevice pdfFile(const QString &path, int paperWidthMm = receiptPaper80mm);

    QString print(const DeliveryLabel &label) override;

private:
    SystemLabelDevice(QString printerName, QString pdfPath, int paperWidthMm)
        : printerName_(std::move(printerName))
        , pdfPath_(std::move(pdfPath))
        , paperWidthMm_(paperWidthMm)
    {}

    QString printerName_;
    QString pdfPath_;
    int paperWidthMm_;
};

// Whether the system has any printer at all.
bool anyPrinterInstalled();
// Whether the printer named `printerName` is still installed; for an empty name, whether the
// system has a default printer.
bool printerInstalled(const QString &printerName);

} // namespace brisfold
