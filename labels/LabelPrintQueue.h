#pragma once

#include "courier/Schedule.h"
#include "labels/LabelDevice.h"
#include "labels/LabelRenderer.h"
#include "store/OrderRecords.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace brisfold {

class BackgroundCall;
class Database;
class MessageBoxes;

// What the print dialog was left with.
struct ChosenPrinter
{
    QString name;
    // The page's width as laid out, turned as chosen; 0 when the dialog gave none.
    qreal pageWidthMm = 0;
};

// The system's printers as the labels use them. Every call but choose() may come from a worker;
// the first of them loads Qt's printing plugin and the system's printing library.
class SystemPrinters
{
public:
    virtual ~SystemPrinters() = default;
    virtual bool anyInstalled() const;
    // For an empty name, whether there is a default printer.
    virtual bool installed(const QString &printerName) const;
    // The printer of that name, the default one for an empty name, on paper that wide.
    virtual std::unique_ptr<LabelDevice> open(const QString &printerName, int paperWidthMm) const;
    // The system's print dialog, offering a page `paperWidthMm` wide; none when cancelled. Only
    // after anyInstalled() has run somewhere.
    virtual std::optional<ChosenPrinter> choose(QWidget *parent, const QString &current,
                                                int paperWidthMm) const;
};

// Prints delivery labels from the program: the card's "Imprimir etiqueta", the labels of the
// orders a check stores when the tray's "Imprimir etiqueta dos pedidos novos" is on, and the
// tray's choice of printer and of the paper's width. The labels are read and printed one at a time on a
// worker, so a slow printer never holds up the window; a label that does not print is reported once.
class LabelPrintQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelPrintQueue)

public:
    // Adds its entries to `trayMenu` above `before`; `window` parents the boxes and dialogs.
    LabelPrintQueue(Database &db, MessageBoxes &messages, QMenu &trayMenu, QAction *before, QWidget &window,
                    std::unique_ptr<SystemPrinters> printers = std::make_unique<SystemPrinters>(),
                    QObject *parent = nullptr);
    // Waits for the label being printed.
    ~LabelPrintQueue() override;

    // For tests: printers of their own. Waits for the labels queued so far first.
    void setPrinters(std::unique_ptr<SystemPrinters> printers);
    // Blocks until every queued label has been handled by the worker (not yet reported).
    void waitForWorker();
    bool isBusy() const { return pending_ > 0; }

    // The order's label, now.
    void printOrder(qint64 orderId, const QString &IDPEDIDO);
    // For the automatic printing: remembered while the check runs, printed when it ends.
    void orderStored(const StoredOrder &order);
    void checkEnded();

signals:
    // After a queued label has been printed or reported.
    void labelHandled();

private:
    struct Job
    {
        qint64 orderId = 0;
        QString IDPEDIDO;
        bool automatic = false;
    };
    struct Outcome
    {
        QString IDPEDIDO;
        bool automatic = false;
        bool noPrinter = false;
        bool printerFound = false;
        QString missingPrinter; // the chosen printer, gone, when the default one was used
        QString error;          // empty when printed
    };

    void enqueue(Job job);
    Outcome run(const Job &job, const QString &printerName, int paperWidthMm,
                RegionalSeparators separators) const;
    void report(const Outcome &outcome);
    void choosePrinter();
    void showPrinterDialog(bool anyInstalled);
    void setLabelWidth(int widthMm);
    void setPrintNewOrders(bool on);

    Database &db_;
    MessageBoxes &messages_;
    QWidget &window_;
    std::unique_ptr<SystemPrinters> printers_;
    QAction *printNew_;
    QAction *printerEntry_;
    // In the tray's menu, which may outlive this object: removed from it by the destructor.
    QPointer<QMenu> widthMenu_;
    QAction *width80_;
    QAction *width58_;
    QString printerName_;
    int labelWidthMm_ = receiptPaper80mm;
    // From the printer entry's trigger until its message or dialog has closed.
    bool choosingPrinter_ = false;
    QList<StoredOrder> storedDuringCheck_;
    QSet<QString> missingReported_;
    bool noPrinterReported_ = false;
    int pending_ = 0;
    // One thread, so the labels come out in the order they were asked for.
    QThreadPool worker_;
    // Whether any printer is installed, asked for the printer entry beside the labels, so a label
    // stuck in a printer does not hold up the choice of another. Declared after printers_, so it
    // has waited for its worker before they go.
    std::unique_ptr<BackgroundCall> printerCheck_;
};

} // namespace brisfold
