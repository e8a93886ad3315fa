#include "board/OrderCardDelegate.h"

#include "board/OrderCard.h"
#include "board/OrderListModel.h"
#include "ui/ImageCollection.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <QtMath>
#include <algorithm>

namespace brisfold {

namespace {

const QColor cardColour(0x2a, 0x2e, 0x33);
const QColor logoGroundColour(0x24, 0x27, 0x2b);
const QColor textColour(0xee, 0xf1, 0xf4);
const QColor detailColour(0xc9, 0xd1, 0xd9);

// Roboto is the designed face; where it is missing a plain sans of similar width stands in,
// and the pictographs fall back to the colour emoji font.
QFont cardFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Roboto"), QStringLiteral("Segoe UI"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Past this many laid-out lines the cache starts again: the four cards in view have five lines
// or so each, and a line kept costs about a kilobyte and a half all day.
constexpr qsizetype laidOutLimit = 128;

} // namespace

int OrderCardDelegate::drawLine(QPainter *painter, const QRect &area, const QFont &font,
                                const QString &text) const
{
    // Shaping the text is most of a repaint; its layout is kept, so a repaint only draws glyphs.
    const QString key = font.key() + QChar(0x1f) + QString::number(area.width()) + QChar(0x1f) + text;
    auto found = laidOut_.constFind(key);
    if (found == laidOut_.constEnd()) {
        if (laidOut_.size() >= laidOutLimit)
            laidOut_.clear();
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        line.setTextWidth(area.width());
        line.setTextOption(QTextOption(Qt::AlignHCenter));
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        line.prepare(QTransform(), font);
        found = laidOut_.insert(key, line);
    }
    painter->setFont(font);
    painter->drawStaticText(area.topLeft(), *found);
    return qCeil(found->size().height());
}

CardGeometry::CardGeometry(const QRect &cardRect)
    : card(cardRect)
    , logo(cardRect.left(), cardRect.top(), logoWidth, cardRect.height())
    , requestPanel(cardRect.right() + 1 - requestPanelWidth, cardRect.top(), requestPanelWidth,
                   cardRect.height())
{
    textArea =
        QRect(QPoint(logo.right() + 1, cardRect.top()), QPoint(requestPanel.left() - 1, cardRect.bottom()));
    // Anchored to the panel's left and bottom edges, one pixel above the bottom as designed.
    requestImage = QRect(
        QPoint(requestPanel.left() + requestImageLeft, requestPanel.bottom() - requestImageSize.height()),
        requestImageSize);
}

OrderCardDelegate::OrderCardDelegate(const ImageCollection &images, std::function<bool()> automaticDispatchOn,
                                     QObject *parent)
    : QStyledItemDelegate(parent)
    , images_(images)
    , automaticDispatchOn_(std::move(automaticDispatchOn))
    , orderFont_(cardFont(17, true))
    , customerFont_(cardFont(15, true))
    , detailFont_(cardFont(13, false))
    , badgeFont_(cardFont(12, true))
{}

void OrderCardDelegate::loadFaces() const
{
    // The pictographs that start the lines and the accents of Portuguese.
    const QString sample = QStringLiteral("🧾👤📍🕗 Ação à média");
    for (const QFont &font : {orderFont_, customerFont_, detailFont_, badgeFont_}) {
        QTextLayout layout(sample, font);
        layout.beginLayout();
        layout.createLine().setLineWidth(1000);
        layout.endLayout();
    }
}

CardContent OrderCardDelegate::content(const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderListModel *>(index.model());
    return DBCtrlGrid1PaintPanel(model->row(index.row()), automaticDispatchOn_ && automaticDispatchOn_(),
                                 separators_);
}

void OrderCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const CardContent card = content(index);
    if (!card.errorName.isEmpty()) {
        const qint64 id = static_cast<const OrderListModel *>(index.model())->row(index.row()).ID;
        if (!reportedTimeErrors_.contains(id)) {
            reportedTimeErrors_.insert(id);
            emit timeNotShown(id, card.errorName);
        }
    }
    // The current card looks like every other: no highlight, no focus frame.
    const CardGeometry geometry(option.rect);
    drawCard(painter, geometry, card);
    if (const std::optional<CourierBadge> shown = badge(index))
        drawBadge(painter, geometry, *shown);
}

void OrderCardDelegate::setDeliveries(const std::vector<DeliveryOnCard> &deliveries)
{
    deliveries_.clear();
    for (const DeliveryOnCard &d : deliveries)
        deliveries_.insert(d.orderId, d);
}

void OrderCardDelegate::setCancelledOrders(const QList<qint64> &orders)
{
    cancelled_ = QSet<qint64>(orders.begin(), orders.end());
}

std::optional<CourierBadge> OrderCardDelegate::badge(const QModelIndex &index) const
{
    if (!index.isValid() || (deliveries_.isEmpty() && cancelled_.isEmpty()))
        return std::nullopt;
    const OrderRow &row = static_cast<const OrderListModel *>(index.model())->row(index.row());
    // The customer's cancellation outweighs anything a courier is doing.
    if (cancelled_.contains(row.ID))
        return CourierBadge{QStringLiteral("Cancelado pelo aiqfome"), CourierBadge::Tone::Trouble};
    const auto found = deliveries_.constFind(row.ID);
    // A mark by hand after the booking ("JA ENTREGUE") says more than the booking.
    if (found == deliveries_.constEnd() || row.ID_MCH != u"MACHINE")
        return std::nullopt;
    return courierBadge(*found, QDateTime::currentDateTime());
}

void OrderCardDelegate::drawBadge(QPainter *painter, const CardGeometry &geometry,
                                  const CourierBadge &badge) const
{
    QColor tone;
    switch (badge.tone) {
    case CourierBadge::Tone::Waiting:
        tone = QColor(0xe3, 0xb3, 0x41);
        break;
    case CourierBadge::Tone::Coming:
        tone = QColor(0x58, 0xa6, 0xff);
        break;
    case CourierBadge::Tone::Here:
        tone = QColor(0x3f, 0xb9, 0x50);
        break;
    case CourierBadge::Tone::Trouble:
        tone = QColor(0xf8, 0x51, 0x49);
        break;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(badgeFont_);
    const QFontMetrics metrics(badgeFont_);
    // In the corner beside the request picture, level with the order line, which is short and
    // centred: nothing painted there moves.
    const int maxWidth = geometry.textArea.width() / 2 - 70;
    const QString text = metrics.elidedText(badge.text, Qt::ElideRight, maxWidth - 24);
    const int width = metrics.horizontalAdvance(text) + 24;
    const int height = metrics.height() + 4;
    const QRect pill(geometry.textArea.right() - width - 6, geometry.textArea.top() + 7, width, height);
    QColor ground = tone;
    ground.setAlpha(40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ground);
    painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
    painter->setBrush(tone);
    painter->drawEllipse(QPointF(pill.left() + 10, pill.center().y() + 0.5), 3.5, 3.5);
    painter->setPen(tone.lighter(125));
    painter->drawText(pill.adjusted(18, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

void OrderCardDelegate::drawCard(QPainter *painter, const CardGeometry &geometry,
                                 const CardContent &card) const
{
    painter->save();
    painter->setClipRect(geometry.card);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // A small gap between cards keeps them apart without a border.
    const QRectF ground = QRectF(geometry.card).adjusted(0, 2, 0, -2);
    QPainterPath shape;
    shape.addRoundedRect(ground, 8, 8);
    painter->fillPath(shape, cardColour);

    QPainterPath logoGround;
    logoGround.addRoundedRect(QRectF(geometry.logo).adjusted(10, 6, -10, -6), 10, 10);
    painter->fillPath(logoGround, logoGroundColour);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto drawPicture = [&](int position, const QRect &target) {
        const QSize side(std::min(target.width(), target.height()),
                         std::min(target.width(), target.height()));
        QRect placed(QPoint(), side);
        placed.moveCenter(target.center());
        painter->drawPixmap(placed, images_.pixmap(position, side, dpr));
    };
    drawPicture(picture::logoAiqfome, QRect(geometry.logo).adjusted(14, 9, -14, -9));
    drawPicture(card.requestPicture, geometry.requestImage);

    painter->setPen(textColour);
    const QRect text = geometry.textArea;
    // The centred lines keep clear of the time column on both sides, so a long line wraps
    // instead of running over the time, and stays centred on the card.
    const int side = CardGeometry::timeColumnPos.x() + CardGeometry::timeColumnWidth;
    const QRect lines = text.adjusted(side, 0, -side, 0);
    int y = text.top() + 5;
    y += drawLine(painter, QRect(lines.left(), y, lines.width(), text.bottom() - y), orderFont_,
                  card.orderLine) +
         5;
    y += drawLine(painter, QRect(lines.left(), y, lines.width(), text.bottom() - y), customerFont_,
                  card.customerLine);
    painter->setPen(detailColour);
    drawLine(painter, QRect(lines.left(), y, lines.width(), text.bottom() - y), detailFont_,
             card.addressLine);
    if (!card.timeLine.isEmpty()) {
        const QPoint at = text.topLeft() + CardGeometry::timeColumnPos;
        drawLine(painter, QRect(at.x(), at.y(), CardGeometry::timeColumnWidth, text.bottom() - at.y()),
                 detailFont_, card.timeLine);
    }
    painter->restore();
}

QSize OrderCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(std::max(option.rect.width(), 1), cardHeight_);
}

bool OrderCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        CardGeometry(option.rect).requestImage.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Solicitar entregador"), view);
        return true;
    }
    QToolTip::hideText();
    return false;
}

} // namespace brisfold
