#pragma once

#include "board/OrderCard.h"
#include "courier/Schedule.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace brisfold {

class ImageCollection;

// Where the parts of one card lie, from left to right: the marketplace logo, the text area with
// the time column, and the request panel holding the request picture.
struct CardGeometry
{
    static constexpr int logoWidth = 128;
    static constexpr int requestPanelWidth = 122;
    static constexpr QSize requestImageSize{79, 73};
    static constexpr int requestImageLeft = 43;
    static constexpr QPoint timeColumnPos{16, 19};
    static constexpr int timeColumnWidth = 67;

    explicit CardGeometry(const QRect &card);

    QRect card;
    QRect logo;
    QRect textArea;
    QRect requestPanel;
    QRect requestImage;
};

// Paints one card from its row alone: no query, no other row.
class OrderCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderCardDelegate)

public:
    static constexpr int designCardHeight = 75;

    OrderCardDelegate(const ImageCollection &images, std::function<bool()> automaticDispatchOn,
                      QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The separators of the cards' time lines; the system's, read once, until set.
    RegionalSeparators regionalSeparators() const { return separators_; }
    void setRegionalSeparators(RegionalSeparators separators) { separators_ = separators; }

    int cardHeight() const { return cardHeight_; }
    void setCardHeight(int height) { cardHeight_ = height; }

    // Finds the faces the cards' lines need, the colour emoji's among them, before a card needs
    // them: finding a fallback face holds the UI thread for 10 ms or more, too long for a check's
    // first card.
    void loadFaces() const;

    // The contents of the card of this row, as it is painted now.
    CardContent content(const QModelIndex &index) const;

    // Each order's latest booking, painted as a badge in the card's top right corner.
    void setDeliveries(const std::vector<DeliveryOnCard> &deliveries);
    bool hasDelivery(qint64 orderId) const { return deliveries_.contains(orderId); }
    // The orders the marketplace cancelled: their badge says so, whatever their booking.
    void setCancelledOrders(const QList<qint64> &orders);
    // The badge of the card of this row as it is painted now, if any.
    std::optional<CourierBadge> badge(const QModelIndex &index) const;

signals:
    // Emitted once per order whose arrival time could not be shown; connect it queued, so the
    // report comes after the paint.
    void timeNotShown(qint64 orderId, const QString &errorName) const;

private:
    void drawCard(QPainter *painter, const CardGeometry &geometry, const CardContent &card) const;
    void drawBadge(QPainter *painter, const CardGeometry &geometry, const CourierBadge &badge) const;
    // Draws centred, wrapped text from the top of `area` and returns the height it took.
    int drawLine(QPainter *painter, const QRect &area, const QFont &font, const QString &text) const;

    const ImageCollection &images_;
    std::function<bool()> automaticDispatchOn_;
    RegionalSeparators separators_ = RegionalSeparators::system();
    int cardHeight_ = designCardHeight;
    QFont orderFont_;
    QFont customerFont_;
    QFont detailFont_;
    QFont badgeFont_;
    mutable QSet<qint64> reportedTimeErrors_;
    mutable QHash<QString, QStaticText> laidOut_;
    QHash<qint64, DeliveryOnCard> deliveries_;
    QSet<qint64> cancelled_;
};

} // namespace brisfold
