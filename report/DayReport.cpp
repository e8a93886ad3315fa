/*
 * Turns one day's imported orders into a report and writes it out as a semicolon-separated
 * spreadsheet file or as an HTML page. make walks each order once. It counts outcomes and fills
 * one line per order. It adds every booking's fee to the day's total, to its category group and to
 * its payment group, and it collects the seconds from arrival to the first accept and to the first
 * courier on site. csv and html only format a finished DayReport. amount, money, duration and
 * stageOf are the shared rules for reading kept amounts and showing values.
 */
#include "report/DayReport.h"

#include "courier/PaymentTypes.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

namespace brisfold::DayReports {

namespace {

// Reads only the first 19 characters as local date and time, so anything after the seconds, such
// as fractions or a zone, is ignored; any other layout gives an invalid QDateTime, which callers
// skip.
QDateTime localTime(const QString &kept)
{
    return QDateTime::fromString(kept.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString paymentName(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("Não informado");
    // A code the payment table does not know is shown as the code itself rather than dropped.
    const QStringList names = PaymentTypes::namesForCodes({code});
    return names.isEmpty() ? code : names.front();
}

QString categoryName(const QString &category)
{
    // Trimmed before use, so a category kept with surrounding spaces joins the same group as the
    // bare one, and a blank one gets its own named group.
    return category.trimmed().isEmpty() ? QStringLiteral("Não informada") : category.trimmed();
}

// A booking's fee as the report counts it: no value means unknown, and estimated marks a value
// taken from the estimate rather than the final charge.
struct Fee
{
    std::optional<double> value;
    bool estimated = false;
};

// A cancelled booking costs what the platform charged for it, if anything.
Fee feeOf(const HistoryBooking &booking)
{
    // A final value wins even on a cancelled booking; a cancelled one without it counts as zero,
    // not as an estimate or unknown.
    if (const auto final = amount(booking.finalValue))
        return {final, false};
    if (booking.stage == u"cancelada")
        return {0.0, false};
    if (const auto estimate = amount(booking.estimate))
        return {estimate, true};
    return {};
}

// Every booking counts in bookings; an unknown fee only raises unknown. An estimate is added to
// total as well as to estimated, so total always includes the estimates.
void add(ReportFees &fees, const Fee &fee)
{
    ++fees.bookings;
    if (!fee.value) {
        ++fees.unknown;
        return;
    }
    fees.total += *fee.value;
    if (fee.estimated) {
        fees.withEstimates = true;
        fees.estimated += *fee.value;
    }
}

// The map keeps its keys sorted, so groups come out in name order; the names must already be
// copied into the values, which make does before calling this.
std::vector<ReportFees> listed(const std::map<QString, ReportFees> &groups)
{
    std::vector<ReportFees> list;
    for (const auto &[name, fees] : groups)
        list.push_back(fees);
    return list;
}

// Sorts its own copy. With an even count the median is the truncated mean of the two middle
// values, for example 60, 90, 200 and 300 give (90+200)/2 = 145. An empty list leaves both outputs
// untouched.
void spread(std::vector<qint64> seconds, std::optional<qint64> &median, std::optional<qint64> &worst)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const size_t middle = seconds.size() / 2;
    median = seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    worst = seconds.back();
}

// The earliest of a time each booking may have, from the arrival; none when no booking has it.
std::optional<qint64> firstAfter(const QDateTime &arrival, const std::vector<HistoryBooking> &bookings,
                                 QString HistoryBooking::*time)
{
    std::optional<qint64> first;
    for (const HistoryBooking &booking : bookings) {
        const QDateTime at = localTime(booking.*time);
        if (!at.isValid())
            continue;
        // A time earlier than the arrival counts as zero seconds rather than negative.
        const qint64 seconds = std::max<qint64>(0, arrival.secsTo(at));
        if (!first || seconds < *first)
            first = seconds;
    }
    return first;
}

// A text starting with =, +, -, @, a tab or a carriage return gets a leading apostrophe.
QString csvField(QString text, bool typed = true)
{
    // A text a spreadsheet would run as a formula is kept as text.
    if (typed && !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    // A field with a semicolon, quote or line break is quoted, with inner quotes doubled: a "b"
    // becomes "a ""b""".
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

// Two decimals with a comma and no thousands separator, for example 1234.5 gives 1234,50, so a
// spreadsheet in Brazilian Portuguese reads it as a number.
QString decimal(double value)
{
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Reads a kept amount with or without "R$". When a comma is present, dots are thousands separators
// and the comma is the decimal point: "R$ 1.234,56" gives 1234.56. Without a comma the dot is the
// decimal point: "12.50" gives 12.5. Negative, non-finite or unreadable text gives none.
std::optional<double> amount(const QString &kept)
{
    QString text = kept.trimmed();
    text.remove(QStringLiteral("R$")).remove(u' ');
    if (text.contains(u',')) {
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    bool valid = false;
    const double value = text.toDouble(&valid);
    if (!valid || value < 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString money(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("—");
    // Brazilian grouping and decimal comma: 1234.5 shows as R$ 1.234,50.
    return QStringLiteral("R$ ") + QLocale(QLocale::Portuguese, QLocale::Brazil).toString(*value, 'f', 2);
}

QString duration(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("—");
    // Rounded to the nearest minute: 89 s gives 1 min, 29 s gives 0 min, 3630 s gives 61 min,
    // shown as 1 h 01 min.
    const qint64 minutes = (*seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A marketplace cancellation outranks everything. Otherwise the last booking in the list decides,
// and an unrecognised stage there reads as requested. Only orders with no booking fall to the
// outcome flags, checked in this order.
QString stageOf(const HistoryOrder &order)
{
    if (order.cancelledByMarketplace)
        return QStringLiteral("Cancelado pelo aiqfome");
    if (!order.bookings.empty()) {
        const QString &stage = order.bookings.back().stage;
        if (stage == u"procurando")
            return QStringLiteral("Procurando entregador");
        if (stage == u"aceita")
            return QStringLiteral("Entregador a caminho");
        if (stage == u"no local")
            return QStringLiteral("Entregador no local");
        if (stage == u"saiu")
            return QStringLiteral("Saiu para entrega");
        if (stage == u"entregue")
            return QStringLiteral("Entregue");
        if (stage == u"cancelada")
            return QStringLiteral("Cancelada pela Trevant");
        return QStringLiteral("Entregador solicitado");
    }
    if (order.deliveredWithoutCourier)
        return QStringLiteral("Entregue sem entregador");
    if (order.outcomeUnknown)
        return QStringLiteral("Resultado desconhecido");
    if (order.refusals > 0)
        return QStringLiteral("Recusado pela Trevant");
    return QStringLiteral("Sem entregador");
}

DayReport make(const QDate &day, const std::vector<HistoryOrder> &orders)
{
    DayReport report;
    report.day = day;
    std::map<QString, ReportFees> byCategory;
    std::map<QString, ReportFees> byPayment;
    std::vector<qint64> toAccepted;
    std::vector<qint64> toCounter;
    for (const HistoryOrder &order : orders) {
        ++report.imported;
        report.deliveredWithoutCourier += order.deliveredWithoutCourier ? 1 : 0;
        report.refused += order.refusals > 0 ? 1 : 0;
        report.outcomeUnknown += order.outcomeUnknown ? 1 : 0;
        report.cancelledByMarketplace += order.cancelledByMarketplace ? 1 : 0;
        const QDateTime arrival = localTime(order.DATAHORA);
        // Indexed by the arrival hour, 0 to 23; orders without a readable arrival are missing from
        // the hourly counts only.
        if (arrival.isValid())
            ++report.perHour[size_t(arrival.time().hour())];

        ReportLine line;
        line.ID = order.ID;
        // An unreadable arrival shows the kept text as it is.
        line.time = arrival.isValid() ? arrival.toString(u"HH:mm") : order.DATAHORA;
        line.IDPEDIDO = order.IDPEDIDO;
        line.CLIENTE = order.CLIENTE;
        line.stage = stageOf(order);
        line.booked = !order.bookings.empty();
        double orderFee = 0;
        bool orderFeeKnown = false;
        for (const HistoryBooking &booking : order.bookings) {
            (booking.automatic ? report.bookedAutomatically : report.bookedByHand) += 1;
            report.cancelledByPlatform += booking.stage == u"cancelada" ? 1 : 0;
            const Fee fee = feeOf(booking);
            // Each booking's fee lands in three groups at once: the day's total, its category and
            // its payment, so the category groups and the payment groups each add up to the total.
            for (ReportFees *group : {&report.fees, &byCategory[categoryName(booking.category)],
                                      &byPayment[paymentName(booking.payment)]})
                add(*group, fee);
            // The line's fee sums only the known fees of all its bookings. It is left empty when
            // none is known, while a mix shows only the known part.
            if (fee.value) {
                orderFee += *fee.value;
                orderFeeKnown = true;
                line.feeEstimated = line.feeEstimated || fee.estimated;
            }
        }
        if (!order.bookings.empty()) {
            const HistoryBooking &latest = order.bookings.back();
            line.courier = latest.courierName.trimmed();
            // The line shows the latest booking's category as kept, untrimmed, while the groups
            // use the trimmed name.
            line.category = latest.category;
            line.payment = paymentName(latest.payment);
            line.how = latest.automatic ? QStringLiteral("Automática") : QStringLiteral("Manual");
            if (orderFeeKnown)
                line.fee = orderFee;
        }
        // Waiting times need a readable arrival; an order without one adds to neither median.
        if (arrival.isValid()) {
            if (const auto seconds = firstAfter(arrival, order.bookings, &HistoryBooking::acceptedAt))
                toAccepted.push_back(*seconds);
            if (const auto seconds = firstAfter(arrival, order.bookings, &HistoryBooking::atCounterAt))
                toCounter.push_back(*seconds);
        }
        report.lines.push_back(std::move(line));
    }
    // The maps default-construct a group on first use, so names are filled in only here, before
    // listing.
    for (auto &[name, fees] : byCategory)
        fees.name = name;
    for (auto &[name, fees] : byPayment)
        fees.name = name;
    report.fees.name = QStringLiteral("Total");
    report.byCategory = listed(byCategory);
    report.byPayment = listed(byPayment);
    spread(std::move(toAccepted), report.medianToAccepted, report.worstToAccepted);
    spread(std::move(toCounter), report.medianToCounter, report.worstToCounter);
    return report;
}

// Starts with a UTF-8 byte order mark so spreadsheets detect the encoding, and separates lines
// with CRLF. Order lines come first, then a blank line, then name;value totals. An unknown fee
// leaves both fee columns empty.
QByteArray csv(const DayReport &r)
{
    QStringList lines;
    lines << QStringLiteral("Data;Hora;Pedido;Cliente;Etapa;Entregador;Categoria;Pagamento;Solicitação;"
                            "Taxa (R$);Taxa estimada");
    const QString date = r.day.toString(u"dd/MM/yyyy");
    for (const ReportLine &line : r.lines) {
        // Stage and request type come from fixed texts in this file and are not escaped; every
        // marketplace or user text goes through csvField.
        QStringList fields{date,
                           line.time,
                           csvField(line.IDPEDIDO),
                           csvField(line.CLIENTE),
                           line.stage,
                           csvField(line.courier),
                           csvField(line.category),
                           csvField(line.payment),
                           line.how,
                           line.fee ? decimal(*line.fee) : QString(),
                           line.fee ? (line.feeEstimated ? QStringLiteral("Sim") : QStringLiteral("Não"))
                                    : QString()};
        lines << fields.join(u';');
    }
    lines << QString();
    const auto total = [&](const QString &name, const QString &value) { lines << name + u';' + value; };
    total(QStringLiteral("Pedidos importados"), QString::number(r.imported));
    total(QStringLiteral("Entregadores solicitados automaticamente"), QString::number(r.bookedAutomatically));
    total(QStringLiteral("Entregadores solicitados manualmente"), QString::number(r.bookedByHand));
    total(QStringLiteral("Entregues sem entregador"), QString::number(r.deliveredWithoutCourier));
    total(QStringLiteral("Recusados pela Trevant"), QString::number(r.refused));
    total(QStringLiteral("Resultado desconhecido"), QString::number(r.outcomeUnknown));
    total(QStringLiteral("Cancelados pelo aiqfome"), QString::number(r.cancelledByMarketplace));
    total(QStringLiteral("Entregas canceladas pela Trevant"), QString::number(r.cancelledByPlatform));
    total(QStringLiteral("Taxas dos entregadores (R$)"), decimal(r.fees.total));
    total(QStringLiteral("Das quais estimativas (R$)"), decimal(r.fees.estimated));
    for (const ReportFees &fees : r.byCategory)
        total(QStringLiteral("Categoria ") + csvField(fees.name) + QStringLiteral(" (R$)"),
              decimal(fees.total));
    for (const ReportFees &fees : r.byPayment)
        total(QStringLiteral("Pagamento ") + csvField(fees.name) + QStringLiteral(" (R$)"),
              decimal(fees.total));
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// Every text goes through escaping before it enters the page.
QString html(const DayReport &r)
{
    QString page;
    page += QStringLiteral("<h2>Relatório do dia %1</h2>").arg(r.day.toString(u"dd/MM/yyyy"));
    const auto row = [](const QString &name, const QString &value) {
        return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
            .arg(escaped(name), escaped(value));
    };
    page += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    page += row(QStringLiteral("Pedidos importados"), QString::number(r.imported));
    page += row(QStringLiteral("Entregadores solicitados automaticamente"),
                QString::number(r.bookedAutomatically));
    page += row(QStringLiteral("Entregadores solicitados manualmente"), QString::number(r.bookedByHand));
    page += row(QStringLiteral("Entregues sem entregador"), QString::number(r.deliveredWithoutCourier));
    page += row(QStringLiteral("Recusados pela Trevant"), QString::number(r.refused));
    page += row(QStringLiteral("Resultado desconhecido"), QString::number(r.outcomeUnknown));
    page += row(QStringLiteral("Cancelados pelo aiqfome"), QString::number(r.cancelledByMarketplace));
    page += row(QStringLiteral("Entregas canceladas pela Trevant"), QString::number(r.cancelledByPlatform));
    page +=
        QStringLiteral("</table><h3>Taxas dos entregadores</h3><table cellspacing=\"0\" cellpadding=\"2\">");
    const auto feeRow = [&](const ReportFees &fees) {
        // A trailing asterisk marks a group whose total includes estimates; the footnote below
        // appears only when the day's total does.
        return row(fees.name, money(fees.total) + (fees.withEstimates ? QStringLiteral(" *") : QString()));
    };
    page += feeRow(r.fees);
    for (const ReportFees &fees : r.byCategory)
        page += feeRow(fees);
    for (const ReportFees &fees : r.byPayment)
        page += feeRow(fees);
    page += QStringLiteral("</table>");
    if (r.fees.withEstimates)
        page += QStringLiteral("<p>* inclui estimativas</p>");
    page += QStringLiteral("<h3>Tempos</h3><table cellspacing=\"0\" cellpadding=\"2\">");
    page += row(QStringLiteral("Do pedido ao aceite: mediana"), duration(r.medianToAccepted));
    page += row(QStringLiteral("Do pedido ao aceite: pior"), duration(r.worstToAccepted));
    page += row(QStringLiteral("Do pedido ao entregador no local: mediana"), duration(r.medianToCounter));
    page += row(QStringLiteral("Do pedido ao entregador no local: pior"), duration(r.worstToCounter));
    page += QStringLiteral("</table><h3>Pedidos por hora</h3><table cellspacing=\"0\" cellpadding=\"2\">");
    for (size_t hour = 0; hour < r.perHour.size(); ++hour) {
        // Hours without orders are left out.
        if (r.perHour[hour] > 0)
            page += row(QStringLiteral("%1h").arg(hour, 2, 10, QLatin1Char('0')),
                        QString::number(r.perHour[hour]));
    }
    page += QStringLiteral("</table><h3>Pedidos</h3><table cellspacing=\"0\" cellpadding=\"2\" border=\"1\">"
                           "<tr><th>Hora</th><th>Pedido</th><th>Cliente</th><th>Etapa</th><th>Entregador</th>"
                           "<th>Taxa</th></tr>");
    for (const ReportLine &line : r.lines) {
        page +=
            QStringLiteral(
                "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td align=\"right\">%6</td></tr>")
                .arg(escaped(line.time), escaped(line.IDPEDIDO), escaped(line.CLIENTE), escaped(line.stage),
                     escaped(line.courier),
                     line.fee ? money(line.fee) + (line.feeEstimated ? QStringLiteral(" *") : QString())
                              : QString());
    }
    page += QStringLiteral("</table>");
    return page;
}

} // namespace brisfold::DayReports
