/*
 * Turns a stored order into the texts its delivery label prints. readDeliveryLabel loads the order
 * and formats its arrival time, and the other functions map single stored fields to printed lines,
 * checking the coordinates before a map link is built.
 */
#include "labels/DeliveryLabel.h"

#include "board/OrderCard.h"
#include "store/OrderStore.h"

#include <cmath>

namespace brisfold {

namespace {

// The coordinate as a number within `limit`, or none. Blanks around it are not part of it.
std::optional<QString> coordinate(const QString &text, double limit)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // For example, " 23.5 " trims to "23.5" and passes as a latitude, "91" fails the 90 limit, and
    // text that does not parse, or parses to infinity or NaN, gives none.
    if (!ok || !std::isfinite(value) || std::abs(value) > limit)
        return std::nullopt;
    // Returns the trimmed text, not the parsed number, so the link keeps the stored digits:
    // "-23.50" stays "-23.50".
    return trimmed;
}

} // namespace

std::optional<DeliveryLabel> readDeliveryLabel(Database &db, qint64 orderId, RegionalSeparators separators)
{
    std::optional<LabelOrder> order = OrderStore(db).labelOrder(orderId);
    if (!order)
        return std::nullopt;
    DeliveryLabel label{std::move(*order), {}};
    // An arrival time that cannot be formatted leaves the field empty instead of failing the whole
    // label.
    label.arrivalTime = formatArrivalTime(label.DATAHORA, separators).value_or(QString());
    return label;
}

QString orderLineText(const DeliveryLabel &label)
{
    return QStringLiteral("aiqfome ") + label.IDPEDIDO;
}

QString courierStateText(const QString &idMch, const QString &courierName, const QString &courierPlate)
{
    // The order of tests matters: an empty mark means waiting, the delivered mark is tested before
    // any courier name, and the plate is added only after a name.
    if (idMch.isEmpty())
        return QStringLiteral("Aguardando entregador");
    if (idMch == u"JA ENTREGUE")
        return QStringLiteral("Já entregue");
    if (courierName.isEmpty())
        return QStringLiteral("Entregador solicitado");
    QString text = QStringLiteral("Entregador: ") + courierName;
    if (!courierPlate.isEmpty())
        text += QStringLiteral(", placa ") + courierPlate;
    return text;
}

QString feeText(const QString &taxaEntrega)
{
    return taxaEntrega.isEmpty() ? QString() : QStringLiteral("R$ ") + taxaEntrega;
}

std::optional<QString> mapLink(const QString &latitude, const QString &longitude)
{
    const std::optional<QString> lat = coordinate(latitude, 90);
    const std::optional<QString> lng = coordinate(longitude, 180);
    // Both coordinates must be valid; one bad value drops the link.
    if (!lat || !lng)
        return std::nullopt;
    return QStringLiteral("https://www.google.com/maps/search/?api=1&query=%1,%2").arg(*lat, *lng);
}

} // namespace brisfold
