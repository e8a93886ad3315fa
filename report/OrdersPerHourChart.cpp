/*
 * Draws a 24-column bar chart of integer counts, one column per hour, scaled so the largest count
 * fills the plot height. setCounts stores the array and schedules a repaint. paintEvent then lays
 * out a plot area with room for labels above and below, draws a baseline and an hour label every
 * third column, and for each nonzero count draws a rounded bar with its number above it.
 */
#include "report/OrdersPerHourChart.h"

#include <QPainter>
#include <algorithm>

namespace brisfold {

OrdersPerHourChart::OrdersPerHourChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PedidosPorHora"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrdersPerHourChart::setCounts(const std::array<int, 24> &counts)
{
    counts_ = counts;
    // update() only queues a repaint, so several calls in a row cost one paint.
    update();
}

QSize OrdersPerHourChart::sizeHint() const
{
    return {24 * 26, 150};
}

QSize OrdersPerHourChart::minimumSizeHint() const
{
    return {24 * 16, 150};
}

void OrdersPerHourChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int labelHeight = metrics.height() + 4;
    // One label height is kept at the top for the count above the tallest bar, and one at the
    // bottom for the hour labels.
    const QRectF area = QRectF(rect()).adjusted(4, labelHeight, -4, -labelHeight);
    const qreal slot = area.width() / 24;
    // The result is at least 1, so an all-zero day never divides by zero. Zero counts are skipped
    // below anyway.
    const int highest = std::max(1, *std::max_element(counts_.cbegin(), counts_.cend()));
    const QColor bar = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor faint = palette().color(QPalette::Disabled, QPalette::WindowText);

    painter.setPen(faint);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    for (int hour = 0; hour < 24; ++hour) {
        const QRectF column(area.left() + hour * slot, area.top(), slot, area.height());
        if (hour % 3 == 0) {
            painter.setPen(faint);
            // The label box is two slots wide so "21h" can run into the next, unlabelled column
            // without being clipped.
            painter.drawText(QRectF(column.left(), area.bottom() + 2, slot * 2, labelHeight),
                             Qt::AlignLeft | Qt::AlignTop, QStringLiteral("%1h").arg(hour));
        }
        const int count = counts_[size_t(hour)];
        if (count == 0)
            continue;
        // Bars scale against the busiest hour. With a highest count of 8 and a 100 px area, a
        // count of 2 gives a 25 px bar.
        const qreal height = area.height() * count / highest;
        const QRectF shape(column.left() + slot * 0.15, area.bottom() - height, slot * 0.7, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bar);
        painter.drawRoundedRect(shape, 2, 2);
        painter.setPen(text);
        painter.drawText(QRectF(column.left(), shape.top() - labelHeight, slot, labelHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, QString::number(count));
    }
}

} // namespace brisfold
