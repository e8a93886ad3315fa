#pragma once

#include "labels/DeliveryLabel.h"

namespace brisfold::test {

// An address long enough to wrap on both paper widths, with quotes and accents.
inline const QString longAddress = QStringLiteral(
    "Rua São João, 12 \"fundos\", Apartamento 1203 Bloco B, Jardim das Américas, próximo à padaria do "
    "Zé, portão azul com interfone quebrado, Maringá - PR, 87000-000");

// A label with every part filled: a pictograph in the name, a fee, a mark and usable coordinates.
inline DeliveryLabel sampleLabel()
{
    DeliveryLabel label;
    label.restaurantName = QStringLiteral("Cantina Bella");
    label.IDPEDIDO = QStringLiteral("12345");
    label.arrivalTime = QStringLiteral("05/03/2024 18:07:09");
    label.CLIENTE = QStringLiteral("Maria 😀 Silva");
    label.TELEFONE = QStringLiteral("(44) 99999-0000");
    label.ENDERECO = longAddress;
    label.ID_MCH = QStringLiteral("MACHINE");
    label.TAXAENTREGA = QStringLiteral("7,50");
    label.LATITUDE = QStringLiteral("-23.4205");
    label.LONGITUDE = QStringLiteral("-51.93310");
    return label;
}

} // namespace brisfold::test
