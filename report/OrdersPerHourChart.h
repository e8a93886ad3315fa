#pragma once

#include <QWidget>
#include <array>

namespace brisfold {

// The day's orders per hour as bars, with the count above each bar and the hours below.
class OrdersPerHourChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrdersPerHourChart)

public:
    explicit OrdersPerHourChart(QWidget *parent = nullptr);

    void setCounts(const std::array<int, 24> &counts);
    const std::array<int, 24> &counts() const { return counts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<int, 24> counts_{};
};

} // namespace brisfold
