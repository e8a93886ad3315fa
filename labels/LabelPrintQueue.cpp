/*
 * Prints delivery labels on a single worker thread, reports the outcomes on the UI thread, and
 * adds the tray entries for the label preferences. printOrder queues a label by hand, while
 * orderStored collects orders stored while the new-orders switch is on and checkEnded queues them
 * as automatic labels. enqueue snapshots the printer name, width and regional separators, run
 * reads the label and prints it through SystemPrinters on the worker, and report, queued back,
 * shows the problems. The printer entry first checks for printers on a separate background call,
 * then opens the print dialog on the UI thread.
 */
#include "labels/LabelPrintQueue.h"

#include "common/BackgroundCall.h"
#include "labels/DeliveryLabel.h"
#include "store/Database.h"
#include "store/OrderRecords.h"
#include "store/OrderStore.h"
#include "store/PreferencesStore.h"
#include "supportlog/EventLog.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <exception>
#include <tuple>

namespace brisfold {

namespace {

// The length of the page the print dialog is offered: receipt paper is continuous, and each label
// sets its own length when it prints.
const qreal offeredPageLengthMm = 200;

QString failureText(const QString &IDPEDIDO, const QString &reason)
{
    return QStringLiteral("Não foi possível imprimir a etiqueta do pedido aiqfome %1: %2")
        .arg(IDPEDIDO, reason);
}

// Reads one preference and falls back to the given value only when the store throws DatabaseError;
// other exceptions are not caught.
template <typename T, typename Read> T preference(Database &db, Read read, T fallback)
{
    try {
        return read(PreferencesStore(db));
    } catch (const DatabaseError &) {
        return fallback;
    }
}

} // namespace

bool SystemPrinters::anyInstalled() const
{
    return anyPrinterInstalled();
}

bool SystemPrinters::installed(const QString &printerName) const
{
    return printerInstalled(printerName);
}

std::unique_ptr<LabelDevice> SystemPrinters::open(const QString &printerName, int paperWidthMm) const
{
    return std::make_unique<SystemLabelDevice>(SystemLabelDevice::named(printerName, paperWidthMm));
}

std::optional<ChosenPrinter> SystemPrinters::choose(QWidget *parent, const QString &current,
                                                    int paperWidthMm) const
{
    // An empty current name opens the dialog on the system's default printer.
    const QPrinterInfo info =
        current.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(current);
    QPrinter printer(info);
    // The label's width offered as a page of its own; a printer that refuses it keeps its page.
    printer.setPageSize(QPageSize(QSizeF(paperWidthMm, offeredPageLengthMm), QPageSize::Millimeter, QString(),
                                  QPageSize::ExactMatch));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Impressora das etiquetas"));
    // The printer and the paper are chosen here; every label is one page.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The width is the page's full width in millimetres, margins included; showPrinterDialog maps
    // it onto a receipt paper size.
    return ChosenPrinter{printer.printerName(),
                         printer.pageLayout().fullRect(QPageLayout::Millimeter).width()};
}

LabelPrintQueue::LabelPrintQueue(Database &db, MessageBoxes &messages, QMenu &trayMenu, QAction *before,
                                 QWidget &window, std::unique_ptr<SystemPrinters> printers, QObject *parent)
    : QObject(parent)
    , db_(db)
    , messages_(messages)
    , window_(window)
    , printers_(std::move(printers))
    , printNew_(new QAction(QStringLiteral("Imprimir etiqueta dos pedidos novos"), this))
    , printerEntry_(new QAction(QStringLiteral("Impressora…"), this))
    , widthMenu_(new QMenu(QStringLiteral("Largura da etiqueta"), &trayMenu))
    , width80_(new QAction(QStringLiteral("80 mm"), this))
    , width58_(new QAction(QStringLiteral("58 mm"), this))
    , printerCheck_(std::make_unique<BackgroundCall>())
{
    setObjectName(QStringLiteral("LabelPrintQueue"));
    // One thread: labels print in the order queued, never two at once from this queue.
    worker_.setMaxThreadCount(1);
    // When the preferences cannot be read, the name stays empty (the default printer) and the
    // width is 80 mm.
    printerName_ = preference<QString>(db_, [](const PreferencesStore &p) { return p.printerName(); }, {});
    labelWidthMm_ = preference<int>(
        db_, [](const PreferencesStore &p) { return p.labelWidthMm(); }, receiptPaper80mm);

    printNew_->setObjectName(QStringLiteral("TrayImprimirEtiquetas"));
    printNew_->setCheckable(true);
    // Set before the toggled connection, so loading the stored value neither logs nor writes it
    // back.
    printNew_->setChecked(preference<bool>(
        db_, [](const PreferencesStore &p) { return p.printNewOrders(); }, false));
    connect(printNew_, &QAction::toggled, this, &LabelPrintQueue::setPrintNewOrders);
    // No printer is looked for until the entry is used: that loads the system's printing library.
    printerEntry_->setObjectName(QStringLiteral("TrayImpressora"));
    connect(printerEntry_, &QAction::triggered, this, &LabelPrintQueue::choosePrinter);

    widthMenu_->setObjectName(QStringLiteral("TrayLarguraEtiqueta"));
    auto *widths = new QActionGroup(this);
    widths->setExclusive(true);
    for (const auto &[action, widthMm, name] : {std::tuple{width80_, receiptPaper80mm, "TrayLargura80"},
                                                std::tuple{width58_, receiptPaper58mm, "TrayLargura58"}}) {
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        // A stored width matching neither size leaves both entries unchecked.
        action->setChecked(widthMm == labelWidthMm_);
        widths->addAction(action);
        widthMenu_->addAction(action);
        // triggered, not toggled: only the user's choice is saved, not the menu following the dialog.
        connect(action, &QAction::triggered, this, [this, widthMm = widthMm] { setLabelWidth(widthMm); });
    }

    trayMenu.insertAction(before, printNew_);
    trayMenu.insertAction(before, printerEntry_);
    trayMenu.insertMenu(before, widthMenu_);
}

LabelPrintQueue::~LabelPrintQueue()
{
    // The workers' lambdas use this object's members, so both must finish before anything goes.
    worker_.waitForDone();
    printerCheck_->waitForWorker();
    // The width menu's parent is the tray menu, not this object, so it is deleted here to leave
    // the tray along with the queue.
    delete widthMenu_;
}

void LabelPrintQueue::setPrinters(std::unique_ptr<SystemPrinters> printers)
{
    worker_.waitForDone();
    // run and the printer check both use printers_ on other threads, so they finish before it is
    // replaced.
    printerCheck_->waitForWorker();
    printers_ = std::move(printers);
}

void LabelPrintQueue::waitForWorker()
{
    // Waits only for the labels; a printer check in progress is not waited for.
    worker_.waitForDone();
}

void LabelPrintQueue::printOrder(qint64 orderId, const QString &IDPEDIDO)
{
    enqueue({orderId, IDPEDIDO, false});
}

void LabelPrintQueue::orderStored(const StoredOrder &order)
{
    if (printNew_->isChecked())
        storedDuringCheck_.append(order);
}

void LabelPrintQueue::checkEnded()
{
    // The list is emptied before queueing, so orders stored during the next check start a fresh
    // batch.
    const QList<StoredOrder> stored = std::exchange(storedDuringCheck_, {});
    for (const StoredOrder &order : stored)
        enqueue({order.ID, order.IDPEDIDO, true});
}

void LabelPrintQueue::enqueue(Job job)
{
    // Counts labels queued but not yet reported; report decrements it.
    ++pending_;
    // Read here, on the UI thread: the locale and the preferences as they stand now.
    worker_.start([this, job = std::move(job), name = printerName_, widthMm = labelWidthMm_,
                   separators = RegionalSeparators::system()] {
        const Outcome outcome = run(job, name, widthMm, separators);
        // Queued to this object: dropped if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, outcome] { report(outcome); }, Qt::QueuedConnection);
    });
}

LabelPrintQueue::Outcome LabelPrintQueue::run(const Job &job, const QString &printerName, int paperWidthMm,
                                              RegionalSeparators separators) const
{
    // Starts with the job's order number, replaced by the stored one once the label is read.
    Outcome outcome{job.IDPEDIDO, job.automatic, false, false, {}, {}};
    try {
        const std::optional<DeliveryLabel> label = readDeliveryLabel(db_, job.orderId, separators);
        if (!label) {
            outcome.error = QStringLiteral("o pedido não está mais gravado.");
            return outcome;
        }
        outcome.IDPEDIDO = label->IDPEDIDO;
        // Without any printer the job ends here with noPrinter set, which report treats specially
        // for automatic labels.
        if (!printers_->anyInstalled()) {
            outcome.noPrinter = true;
            outcome.error = QStringLiteral("nenhuma impressora está instalada.");
            return outcome;
        }
        outcome.printerFound = true;
        QString name = printerName;
        // A named printer that is gone falls back to the default printer, the empty name, and the
        // name is kept for a notice.
        if (!name.isEmpty() && !printers_->installed(name)) {
            outcome.missingPrinter = name;
            name.clear();
        }
        // A fresh device each time, so a printer added or removed since the last label is seen.
        outcome.error = printers_->open(name, paperWidthMm)->print(*label);
    } catch (const std::exception &e) {
        // Any std::exception from reading or printing becomes the error text instead of leaving
        // the worker.
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

void LabelPrintQueue::report(const Outcome &outcome)
{
    --pending_;
    // A missing printer is announced once per name, for as long as this queue lives or until that
    // printer is chosen again.
    if (!outcome.missingPrinter.isEmpty() && !missingReported_.contains(outcome.missingPrinter)) {
        missingReported_.insert(outcome.missingPrinter);
        messages_.showMessage(&window_,
                              QStringLiteral("A impressora %1 não está disponível; usando a impressora "
                                             "padrão.")
                                  .arg(outcome.missingPrinter));
    }
    // A label printed by hand with no printer falls to the else branch: its error is shown each
    // time and the flag stays as it is.
    if (outcome.noPrinter && outcome.automatic) {
        // Every new order would say the same: once, until a printer is seen again.
        if (!noPrinterReported_) {
            noPrinterReported_ = true;
            messages_.showMessage(&window_,
                                  QStringLiteral("Nenhuma impressora está instalada: as etiquetas dos "
                                                 "pedidos novos não serão impressas."));
        }
    } else {
        // Any label that found a printer rearms the one-time no-printer notice.
        if (outcome.printerFound)
            noPrinterReported_ = false;
        if (!outcome.error.isEmpty())
            messages_.showMessage(&window_, failureText(outcome.IDPEDIDO, outcome.error));
    }
    // Emitted for every outcome, success or failure.
    emit labelHandled();
}

void LabelPrintQueue::choosePrinter()
{
    // Ignores the entry while a check or dialog from an earlier use is still open.
    if (choosingPrinter_)
        return;
    choosingPrinter_ = true;
    // The check runs on the worker, so the printing library is first loaded off the UI thread.
    printerCheck_->start([this] { return printers_->anyInstalled(); },
                         [this](bool anyInstalled) { showPrinterDialog(anyInstalled); });
}

void LabelPrintQueue::showPrinterDialog(bool anyInstalled)
{
    std::optional<ChosenPrinter> chosen;
    if (anyInstalled)
        chosen = printers_->choose(&window_, printerName_, labelWidthMm_);
    else
        messages_.showMessage(&window_, QStringLiteral("Nenhuma impressora está instalada."));
    // Cleared before any early return, so the entry works again after a cancelled dialog.
    choosingPrinter_ = false;
    if (!chosen)
        return;
    // Applied before the name test, so a new paper on the same printer still changes the width.
    if (chosen->pageWidthMm > 0)
        setLabelWidth(receiptPaperForPage(chosen->pageWidthMm));
    // The same printer chosen again is neither logged nor saved.
    if (chosen->name == printerName_)
        return;
    eventlog::write(
        eventlog::settingChanged(QStringLiteral("impressora das etiquetas"), printerName_, chosen->name));
    printerName_ = chosen->name;
    // Forgets an earlier missing-printer notice for this name, so it is announced again if it goes
    // missing later.
    missingReported_.remove(printerName_);
    try {
        PreferencesStore(db_).setPrinterName(printerName_);
    } catch (const DatabaseError &e) {
        messages_.showMessage(&window_, e.text());
    }
}

void LabelPrintQueue::setLabelWidth(int widthMm)
{
    // Both entries are set on every call so the menu follows a width chosen in the dialog;
    // setChecked does not fire triggered, so this does not loop.
    width80_->setChecked(widthMm == receiptPaper80mm);
    width58_->setChecked(widthMm == receiptPaper58mm);
    if (widthMm == labelWidthMm_)
        return;
    eventlog::write(eventlog::settingChanged(QStringLiteral("largura da etiqueta"),
                                             QStringLiteral("%1 mm").arg(labelWidthMm_),
                                             QStringLiteral("%1 mm").arg(widthMm)));
    // Kept in memory even when saving fails, so labels use the new width for this session.
    labelWidthMm_ = widthMm;
    try {
        PreferencesStore(db_).setLabelWidthMm(widthMm);
    } catch (const DatabaseError &e) {
        messages_.showMessage(&window_, e.text());
    }
}

void LabelPrintQueue::setPrintNewOrders(bool on)
{
    // The action is already toggled; a failed save is shown but the switch stays as the user set
    // it.
    eventlog::write(eventlog::switchChanged(QStringLiteral("etiqueta dos pedidos novos"), on));
    try {
        PreferencesStore(db_).setPrintNewOrders(on);
    } catch (const DatabaseError &e) {
        messages_.showMessage(&window_, e.text());
    }
}

} // namespace brisfold
