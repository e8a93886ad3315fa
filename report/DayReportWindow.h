#pragma once

#include "report/DayReport.h"
#include "store/OrderRecords.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTimer;

namespace brisfold {

class BackgroundCall;
class Clock;
class Database;
class MessageBoxes;
class OrdersPerHourChart;

// "Relatório do dia": the closing of a chosen day (today's by default) with its counts, the
// couriers' fees, the times, the orders per hour and the orders, exported as CSV or printed; and
// the search over the 90 days kept, with the label reprinted or the delivery followed for the
// order found. Everything is read off the UI thread.
class DayReportWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayReportWindow)

public:
    DayReportWindow(Database &db, MessageBoxes &messages, const Clock &clock, QWidget *parent = nullptr);

    // Shows the window on today's report, read again.
    void showToday();
    // The report on screen.
    const DayReport &report() const { return report_; }
    // Writes the report on screen as CSV; false, with the reason told, when it cannot.
    bool saveCsv(const QString &path);
    // Prints the report on screen.
    void printTo(QPrinter &printer) const;
    // The orders the last search found.
    const std::vector<HistoryOrder> &found() const { return found_; }

signals:
    void reprintLabelRequested(qint64 orderId, const QString &IDPEDIDO);
    void followDeliveryRequested(qint64 orderId, const QString &IDPEDIDO);
    // A day's report, or a search's answer, is on screen.
    void reportShown();
    void searchAnswered();

private:
    QWidget *makeReportPage();
    QWidget *makeSearchPage();
    void load(const QDate &day);
    void display(const DayReport &report);
    void runSearch();
    void showFound(std::vector<HistoryOrder> orders);
    std::optional<HistoryOrder> chosenOrder() const;
    void exportCsv();
    void print();

    Database &db_;
    MessageBoxes &messages_;
    const Clock &clock_;
    BackgroundCall *dayRead_;
    BackgroundCall *searchRead_;
    std::optional<QDate> pendingDay_;
    bool searchPending_ = false;
    DayReport report_;
    std::vector<HistoryOrder> found_;

    QDateEdit *day_ = nullptr;
    QLabel *counts_ = nullptr;
    QLabel *fees_ = nullptr;
    QLabel *times_ = nullptr;
    OrdersPerHourChart *chart_ = nullptr;
    QTableWidget *orders_ = nullptr;
    QPushButton *exportButton_ = nullptr;
    QPushButton *printButton_ = nullptr;
    QLineEdit *searchText_ = nullptr;
    QTimer *searchDelay_ = nullptr;
    QLabel *searchStatus_ = nullptr;
    QTableWidget *results_ = nullptr;
    QPushButton *reprint_ = nullptr;
    QPushButton *follow_ = nullptr;
};

} // namespace brisfold
