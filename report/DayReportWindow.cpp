/*
 * Shows one day's closing and searches the kept orders, reading both from the database through a
 * background call so the UI thread never waits on it. Choosing a day calls load, whose worker
 * builds a DayReport and whose reply hands it to display, which fills the three summary labels,
 * the hourly chart and the order table and keeps the report in report_ for export and printing.
 * Typing in the search box restarts a single-shot timer that calls runSearch, whose reply goes to
 * showFound, which keeps the rows in found_ for the reprint and follow buttons. Each background
 * call runs one read at a time: a request made while one is busy is remembered, only the latest,
 * and started when the running one finishes.
 */
#include "report/DayReportWindow.h"

#include "common/BackgroundCall.h"
#include "common/Clock.h"
#include "report/OrdersPerHourChart.h"
#include "store/Database.h"
#include "store/HistoryStore.h"
#include "ui/MessageBoxes.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace brisfold {

namespace {

// A day read's result: error stays empty on success; on a database failure the report is empty
// except for its day.
struct DayRead
{
    DayReport report;
    QString error;
};

// A search's result: on a database failure, no orders and the error's text.
struct SearchRead
{
    std::vector<HistoryOrder> orders;
    QString error;
};

// Two columns, names on the left and values right-aligned in bold; both are escaped so a '<' or
// '&' in a category or payment name shows as written in the rich-text labels.
QString htmlRows(const std::vector<std::pair<QString, QString>> &rows)
{
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const auto &[name, value] : rows)
        html += QStringLiteral(
                    "<tr><td>%1</td><td align=\"right\" style=\"padding-left:18px\"><b>%2</b></td></tr>")
                    .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

// The group's total, with " *" when part of it is estimates, e.g. "R$ 52,50 *"; the footnote that
// display adds explains the mark.
QString feeValue(const ReportFees &fees)
{
    QString text = DayReports::money(fees.total);
    if (fees.withEstimates)
        text += QStringLiteral(" *");
    return text;
}

// `stretched` takes the width the others leave.
QTableWidget *makeTable(const QStringList &headers, int stretched, const QString &name, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return table;
}

// One new item per cell; columns past the list are left as they were, and the default -1 matches
// no column, so every cell stays left-aligned.
void setRow(QTableWidget *table, int row, const QStringList &cells, int rightAligned = -1)
{
    for (int column = 0; column < cells.size(); ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        if (column == rightAligned)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
}

} // namespace

// Both background calls are parented to the window, so they are deleted with it.
DayReportWindow::DayReportWindow(Database &db, MessageBoxes &messages, const Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , db_(db)
    , messages_(messages)
    , clock_(clock)
    , dayRead_(new BackgroundCall(this))
    , searchRead_(new BackgroundCall(this))
{
    setObjectName(QStringLiteral("RelatorioDoDia"));
    setWindowTitle(QStringLiteral("Relatório do dia"));
    resize(900, 760);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("Abas"));
    tabs->addTab(makeReportPage(), QStringLiteral("Relatório do dia"));
    tabs->addTab(makeSearchPage(), QStringLiteral("Buscar pedido"));
    column->addWidget(tabs);

    // The latest day asked for during the read is taken and cleared in one step, so it is read
    // once; with none pending nothing happens.
    connect(dayRead_, &BackgroundCall::finished, this, [this] {
        if (const std::optional<QDate> day = std::exchange(pendingDay_, std::nullopt))
            load(*day);
    });
    // The pending search reads the box as it is now, so it covers whatever was typed while the
    // last one ran.
    connect(searchRead_, &BackgroundCall::finished, this, [this] {
        if (std::exchange(searchPending_, false))
            runSearch();
    });
}

QWidget *DayReportWindow::makeReportPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Dia:"), page));
    day_ = new QDateEdit(page);
    day_->setObjectName(QStringLiteral("Dia"));
    day_->setCalendarPopup(true);
    day_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Every date change reads the day again; while a read runs, the change only replaces the
    // pending day.
    connect(day_, &QDateEdit::dateChanged, this, [this](const QDate &day) { load(day); });
    top->addWidget(day_);
    top->addStretch();
    // Alt+E and Alt+I, for hands on the keyboard.
    exportButton_ = new QPushButton(QStringLiteral("&Exportar CSV"), page);
    exportButton_->setObjectName(QStringLiteral("ExportarCSV"));
    connect(exportButton_, &QPushButton::clicked, this, &DayReportWindow::exportCsv);
    top->addWidget(exportButton_);
    printButton_ = new QPushButton(QStringLiteral("&Imprimir"), page);
    printButton_->setObjectName(QStringLiteral("Imprimir"));
    connect(printButton_, &QPushButton::clicked, this, &DayReportWindow::print);
    top->addWidget(printButton_);
    column->addLayout(top);

    auto *boxes = new QHBoxLayout;
    // Each box is a group with one rich-text label, all stretched equally; the label is returned
    // so display can set its text.
    const auto box = [&](const QString &title, const QString &name) {
        auto *group = new QGroupBox(title, page);
        auto *inside = new QVBoxLayout(group);
        auto *label = new QLabel(group);
        label->setObjectName(name);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        inside->addWidget(label);
        inside->addStretch();
        boxes->addWidget(group, 1);
        return label;
    };
    counts_ = box(QStringLiteral("Pedidos"), QStringLiteral("Contagens"));
    fees_ = box(QStringLiteral("Taxas dos entregadores"), QStringLiteral("Taxas"));
    times_ = box(QStringLiteral("Tempos"), QStringLiteral("Tempos"));
    column->addLayout(boxes);

    auto *perHour = new QGroupBox(QStringLiteral("Pedidos por hora"), page);
    auto *chartColumn = new QVBoxLayout(perHour);
    chart_ = new OrdersPerHourChart(perHour);
    chartColumn->addWidget(chart_);
    column->addWidget(perHour);

    // The client column takes the spare width.
    orders_ = makeTable({QStringLiteral("Hora"), QStringLiteral("Pedido"), QStringLiteral("Cliente"),
                         QStringLiteral("Etapa"), QStringLiteral("Entregador"), QStringLiteral("Taxa")},
                        2, QStringLiteral("PedidosDoDia"), page);
    column->addWidget(orders_, 1);
    return page;
}

QWidget *DayReportWindow::makeSearchPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Número, cliente ou telefone:"), page));
    searchText_ = new QLineEdit(page);
    searchText_->setObjectName(QStringLiteral("Busca"));
    searchText_->setClearButtonEnabled(true);
    searchText_->setPlaceholderText(QStringLiteral("Pedidos dos últimos 90 dias"));
    top->addWidget(searchText_, 1);
    column->addLayout(top);
    // Asked once the user pauses, not at every key.
    searchDelay_ = new QTimer(this);
    searchDelay_->setSingleShot(true);
    searchDelay_->setInterval(250);
    // Each keystroke restarts the 250 ms timer, so the search runs only after the last key; Enter
    // stops the timer and searches at once, so the same text is not searched twice.
    connect(searchText_, &QLineEdit::textChanged, searchDelay_, qOverload<>(&QTimer::start));
    connect(searchText_, &QLineEdit::returnPressed, this, [this] {
        searchDelay_->stop();
        runSearch();
    });
    connect(searchDelay_, &QTimer::timeout, this, &DayReportWindow::runSearch);

    searchStatus_ = new QLabel(page);
    searchStatus_->setObjectName(QStringLiteral("ResultadoBusca"));
    column->addWidget(searchStatus_);
    results_ = makeTable({QStringLiteral("Data"), QStringLiteral("Hora"), QStringLiteral("Pedido"),
                          QStringLiteral("Cliente"), QStringLiteral("Telefone"), QStringLiteral("Etapa")},
                         3, QStringLiteral("PedidosEncontrados"), page);
    column->addWidget(results_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    reprint_ = new QPushButton(QStringLiteral("Reimprimir etiqueta"), page);
    reprint_->setObjectName(QStringLiteral("ReimprimirEtiqueta"));
    follow_ = new QPushButton(QStringLiteral("Acompanhar entrega"), page);
    follow_->setObjectName(QStringLiteral("AcompanharEntrega"));
    buttons->addWidget(reprint_);
    buttons->addWidget(follow_);
    column->addLayout(buttons);
    // Reprint needs a chosen order; follow also needs it to have at least one booking. Run once
    // here, with nothing found, both start disabled.
    const auto enable = [this] {
        const std::optional<HistoryOrder> order = chosenOrder();
        reprint_->setEnabled(order.has_value());
        follow_->setEnabled(order && !order->bookings.empty());
    };
    connect(results_, &QTableWidget::itemSelectionChanged, this, enable);
    connect(this, &DayReportWindow::searchAnswered, this, enable);
    connect(reprint_, &QPushButton::clicked, this, [this] {
        if (const std::optional<HistoryOrder> order = chosenOrder())
            emit reprintLabelRequested(order->ID, order->IDPEDIDO);
    });
    connect(follow_, &QPushButton::clicked, this, [this] {
        if (const std::optional<HistoryOrder> order = chosenOrder())
            emit followDeliveryRequested(order->ID, order->IDPEDIDO);
    });
    enable();
    return page;
}

// The range ends today and holds keptDays days, e.g. 90 gives today minus 89 through today.
// Signals are blocked while it moves, so the day is loaded explicitly afterwards, which also reads
// today again when the date did not change.
void DayReportWindow::showToday()
{
    const QDate today = clock_.now().date();
    {
        // Quiet while the range moves: a date clamped into it on the way is no day to read.
        const QSignalBlocker quiet(day_);
        day_->setDateRange(today.addDays(-(HistoryStore::keptDays - 1)), today);
        day_->setDate(today);
    }
    load(today);
    show();
    raise();
    activateWindow();
}

// While a read runs, only the day is remembered, and a later day overwrites an earlier one, so
// after quick changes only the last is read. The worker takes the database by reference and the
// day by value and makes its own HistoryStore; a DatabaseError still yields a report for the day.
void DayReportWindow::load(const QDate &day)
{
    if (dayRead_->isBusy()) {
        pendingDay_ = day;
        return;
    }
    dayRead_->start(
        [&db = db_, day] {
            DayRead read;
            try {
                read.report = DayReports::make(day, HistoryStore(db).day(day));
            } catch (const DatabaseError &e) {
                read.report.day = day;
                read.error = e.text();
            }
            return read;
        },
        [this](const DayRead &read) {
            display(read.report);
            if (!read.error.isEmpty())
                messages_.showMessage(this, read.error);
        });
}

// The copy kept in report_ is what export and printing use, so both always match the screen.
void DayReportWindow::display(const DayReport &r)
{
    report_ = r;
    counts_->setText(htmlRows({
        {QStringLiteral("Importados"), QString::number(r.imported)},
        {QStringLiteral("Entregador automático"), QString::number(r.bookedAutomatically)},
        {QStringLiteral("Entregador manual"), QString::number(r.bookedByHand)},
        {QStringLiteral("Entregues sem entregador"), QString::number(r.deliveredWithoutCourier)},
        {QStringLiteral("Recusados pela Trevant"), QString::number(r.refused)},
        {QStringLiteral("Resultado desconhecido"), QString::number(r.outcomeUnknown)},
        {QStringLiteral("Cancelados pelo aiqfome"), QString::number(r.cancelledByMarketplace)},
        {QStringLiteral("Cancelados pela Trevant"), QString::number(r.cancelledByPlatform)},
    }));
    // Total first, then categories, then payments, in the order the report gives them.
    std::vector<std::pair<QString, QString>> fees{{QStringLiteral("Total"), feeValue(r.fees)}};
    for (const ReportFees &group : r.byCategory)
        fees.emplace_back(QStringLiteral("Categoria: ") + group.name, feeValue(group));
    for (const ReportFees &group : r.byPayment)
        fees.emplace_back(QStringLiteral("Pagamento: ") + group.name, feeValue(group));
    QString feeText = htmlRows(fees);
    // The footnote explains the asterisks; the second note counts bookings with neither a final
    // value nor an estimate.
    if (r.fees.withEstimates)
        feeText +=
            QStringLiteral("<p>* inclui %1 de estimativas</p>").arg(DayReports::money(r.fees.estimated));
    if (r.fees.unknown > 0)
        feeText += QStringLiteral("<p>%1 sem valor conhecido</p>").arg(r.fees.unknown);
    fees_->setText(feeText);
    times_->setText(htmlRows({
        {QStringLiteral("Até o aceite (mediana)"), DayReports::duration(r.medianToAccepted)},
        {QStringLiteral("Até o aceite (pior)"), DayReports::duration(r.worstToAccepted)},
        {QStringLiteral("Até chegar no local (mediana)"), DayReports::duration(r.medianToCounter)},
        {QStringLiteral("Até chegar no local (pior)"), DayReports::duration(r.worstToCounter)},
    }));
    chart_->setCounts(r.perHour);
    // Emptied first: items put into rows that are already there make the header measure every
    // row again for each one.
    orders_->setRowCount(0);
    orders_->setRowCount(int(r.lines.size()));
    for (int row = 0; row < int(r.lines.size()); ++row) {
        const ReportLine &line = r.lines[size_t(row)];
        // An order with no fee gets an empty cell rather than the dash money gives for none.
        QString fee = line.fee ? DayReports::money(line.fee) : QString();
        if (line.fee && line.feeEstimated)
            fee += QStringLiteral(" *");
        setRow(orders_, row, {line.time, line.IDPEDIDO, line.CLIENTE, line.stage, line.courier, fee});
    }
    emit reportShown();
}

// The text is copied on the UI thread when the read starts, so the worker never touches the
// widget.
void DayReportWindow::runSearch()
{
    if (searchRead_->isBusy()) {
        searchPending_ = true;
        return;
    }
    searchRead_->start(
        [&db = db_, text = searchText_->text()] {
            SearchRead read;
            try {
                read.orders = HistoryStore(db).search(text);
            } catch (const DatabaseError &e) {
                read.error = e.text();
            }
            return read;
        },
        [this](SearchRead read) {
            if (!read.error.isEmpty())
                messages_.showMessage(this, read.error);
            showFound(std::move(read.orders));
        });
}

// Same refill as the day's table: rows emptied, then recreated.
void DayReportWindow::showFound(std::vector<HistoryOrder> orders)
{
    found_ = std::move(orders);
    results_->setRowCount(0);
    results_->setRowCount(int(found_.size()));
    for (int row = 0; row < int(found_.size()); ++row) {
        const HistoryOrder &order = found_[size_t(row)];
        // Only the first 19 characters are parsed, so a stamp with fractions or an offset after
        // the seconds still reads; when it does not parse, the raw text goes in the date column
        // and the hour stays empty.
        const QDateTime arrival =
            QDateTime::fromString(order.DATAHORA.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        setRow(results_, row,
               {arrival.isValid() ? arrival.toString(u"dd/MM/yyyy") : order.DATAHORA,
                arrival.isValid() ? arrival.toString(u"HH:mm") : QString(), order.IDPEDIDO, order.CLIENTE,
                order.TELEFONE, DayReports::stageOf(order)});
    }
    // The first result is selected so the buttons can act on it without a click.
    if (!found_.empty())
        results_->selectRow(0);
    // No status while the box is blank; otherwise the count, singular for one.
    searchStatus_->setText(searchText_->text().trimmed().isEmpty() ? QString()
                           : found_.empty() ? QStringLiteral("Nenhum pedido encontrado.")
                           : found_.size() == 1
                               ? QStringLiteral("1 pedido encontrado.")
                               : QStringLiteral("%1 pedidos encontrados.").arg(found_.size()));
    // Emitted after the selection is set, so the buttons are enabled against the final selection.
    emit searchAnswered();
}

// A copy of the chosen order, or none when there is no current row, the row is outside found_, or
// the current row is not selected, as the current row can outlive a cleared selection.
std::optional<HistoryOrder> DayReportWindow::chosenOrder() const
{
    const int row = results_->currentRow();
    if (row < 0 || row >= int(found_.size()) || results_->selectedItems().isEmpty())
        return std::nullopt;
    return found_[size_t(row)];
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an existing file untouched; the message shows the path with the platform's separators.
bool DayReportWindow::saveCsv(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(DayReports::csv(report_)) < 0 || !file.commit()) {
        messages_.showMessage(this, QStringLiteral("Não foi possível salvar o relatório em %1: %2")
                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

// Suggests relatorio-yyyy-MM-dd.csv for the shown day in the documents folder; a cancelled dialog
// returns an empty path and nothing is written.
void DayReportWindow::exportCsv()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested =
        QDir(folder).filePath(QStringLiteral("relatorio-%1.csv").arg(report_.day.toString(u"yyyy-MM-dd")));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"), suggested,
                                                      QStringLiteral("Planilha CSV (*.csv)"));
    if (!path.isEmpty())
        saveCsv(path);
}

// The report's HTML is laid out by a QTextDocument, which splits it into the printer's pages.
void DayReportWindow::printTo(QPrinter &printer) const
{
    QTextDocument document;
    document.setHtml(DayReports::html(report_));
    document.print(&printer);
}

// High resolution on A4, with the day in the document's name; nothing prints unless the dialog is
// accepted.
void DayReportWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("Relatório do dia %1").arg(report_.day.toString(u"dd/MM/yyyy")));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir relatório"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

} // namespace brisfold
