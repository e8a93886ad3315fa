/*
 * Shows a read-only window built once from a DeliveryDetails snapshot. It holds a title and stage,
 * then one form listing the timeline's times followed by the courier, phone, vehicle, both fees
 * and an optional cancellation reason. A line below says when the platform was last consulted.
 * clockText and feeText format the stored values and fall back to a dash for anything unreadable.
 * The only actions are copying the phone, calling `openPlatform` and closing; the dialog deletes
 * itself on close, so a pointer to it must not be kept after that.
 */
#include "dispatch/DeliveryTrackingDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace brisfold {

namespace {

// This dash stands for every missing value and is also the phone field's placeholder.
const QString unknown = QStringLiteral("—");

QString orUnknown(const QString &text)
{
    // Whitespace-only text counts as unknown; anything else is shown trimmed.
    return text.trimmed().isEmpty() ? unknown : text.trimmed();
}

// Selectable and wrapping, so long names stay within the dialog's width.
QLabel *valueLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString DeliveryTrackingDialog::clockText(const QString &kept, const QDate &today)
{
    // Only this exact layout parses; empty or differently shaped text gives the dash.
    const QDateTime at = QDateTime::fromString(kept, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return unknown;
    // A time of 14:05 from today shows as "14:05"; from any other day it is prefixed with day and
    // month.
    return at.toString(at.date() == today ? QStringLiteral("HH:mm") : QStringLiteral("dd/MM HH:mm"));
}

QString DeliveryTrackingDialog::feeText(const QString &kept)
{
    QString text = kept.trimmed();
    // Both separators are accepted: "12,5" and "12.5" each become "R$ 12,50", rounded to two
    // decimals with the comma restored.
    text.replace(u',', u'.');
    bool valid = false;
    const double value = text.toDouble(&valid);
    if (!valid)
        return unknown;
    return QStringLiteral("R$ ") + QString::number(value, 'f', 2).replace(u'.', u',');
}

DeliveryTrackingDialog::DeliveryTrackingDialog(const DeliveryDetails &details,
                                               std::function<void()> openPlatform, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AcompanharEntrega"));
    setWindowTitle(QStringLiteral("Acompanhar entrega"));
    // The dialog deletes itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(420);
    const DeliveryProgress &p = details.progress;
    // Read once, so every row is compared against the same day even if construction spans
    // midnight.
    const QDate today = QDate::currentDate();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Pedido aiqfome %1").arg(details.IDPEDIDO), this);
    title->setProperty("role", QStringLiteral("title"));
    column->addWidget(title);
    auto *stage = new QLabel(QStringLiteral("Situação: %1").arg(orUnknown(p.stage)), this);
    stage->setObjectName(QStringLiteral("Situacao"));
    column->addWidget(stage);

    // The timeline, one line per stage reached or still to come.
    // One form for the timeline and the facts, so their values line up.
    auto *timeline = new QFormLayout;
    timeline->setLabelAlignment(Qt::AlignLeft);
    timeline->setHorizontalSpacing(18);
    // Each time label gets an object name, so it can be found by name later.
    const auto step = [&](const QString &name, const QString &kept, const char *objectName) {
        auto *at = new QLabel(clockText(kept, today), this);
        at->setObjectName(QString::fromLatin1(objectName));
        timeline->addRow(name, at);
    };
    step(QStringLiteral("Solicitada"), details.requestedAt, "HoraSolicitada");
    step(QStringLiteral("Aceita"), p.acceptedAt, "HoraAceita");
    step(QStringLiteral("No local"), p.atCounterAt, "HoraNoLocal");
    step(QStringLiteral("Saiu"), p.leftAt, "HoraSaiu");
    step(QStringLiteral("Entregue"), p.deliveredAt, "HoraEntregue");
    // A stage of "cancelada" with no stored time still gets its row, showing the dash.
    if (!p.cancelledAt.isEmpty() || p.stage == u"cancelada")
        step(QStringLiteral("Cancelada"), p.cancelledAt, "HoraCancelada");
    // The spacer separates the timeline rows from the facts that follow in the same form.
    timeline->addItem(new QSpacerItem(0, 8));

    QFormLayout *facts = timeline;
    auto *courier = valueLabel(orUnknown(p.courierName), this);
    courier->setObjectName(QStringLiteral("Entregador"));
    facts->addRow(QStringLiteral("Entregador"), courier);
    // The phone in a field of its own, so it can be selected or copied with one click.
    auto *phoneRow = new QHBoxLayout;
    // With no phone the field is empty, so it shows the dash placeholder.
    phone_ = new QLineEdit(p.courierPhone.trimmed(), this);
    phone_->setObjectName(QStringLiteral("Telefone"));
    phone_->setReadOnly(true);
    // Selected by a click, never holding the focus the close button should have.
    phone_->setFocusPolicy(Qt::ClickFocus);
    phone_->setPlaceholderText(unknown);
    phoneRow->addWidget(phone_, 1);
    auto *copy = new QPushButton(QStringLiteral("Copiar"), this);
    copy->setObjectName(QStringLiteral("CopiarTelefone"));
    // Fixed at construction: the field is read-only, so its text cannot change afterwards.
    copy->setEnabled(!phone_->text().isEmpty());
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(phone_->text()); });
    phoneRow->addWidget(copy);
    facts->addRow(QStringLiteral("Telefone"), phoneRow);
    QStringList vehicle;
    if (!p.model.trimmed().isEmpty())
        vehicle << p.model.trimmed();
    if (!p.plate.trimmed().isEmpty())
        vehicle << QStringLiteral("placa ") + p.plate.trimmed();
    auto *vehicleLabel = valueLabel(vehicle.isEmpty() ? unknown : vehicle.join(QStringLiteral(", ")), this);
    vehicleLabel->setObjectName(QStringLiteral("Veiculo"));
    facts->addRow(QStringLiteral("Veículo"), vehicleLabel);
    auto *estimate = valueLabel(feeText(details.estimate), this);
    estimate->setObjectName(QStringLiteral("Estimativa"));
    facts->addRow(QStringLiteral("Estimativa"), estimate);
    auto *finalValue = valueLabel(feeText(p.finalValue), this);
    finalValue->setObjectName(QStringLiteral("ValorFinal"));
    facts->addRow(QStringLiteral("Valor final"), finalValue);
    // A cancellation with only its author, for example "cliente", shows as "— (por cliente)".
    if (!p.cancelReason.trimmed().isEmpty() || !p.cancelledBy.trimmed().isEmpty()) {
        QString reason = orUnknown(p.cancelReason);
        if (!p.cancelledBy.trimmed().isEmpty())
            reason += QStringLiteral(" (por %1)").arg(p.cancelledBy.trimmed());
        auto *reasonLabel = valueLabel(reason, this);
        reasonLabel->setObjectName(QStringLiteral("MotivoCancelamento"));
        facts->addRow(QStringLiteral("Motivo do cancelamento"), reasonLabel);
    }
    column->addLayout(timeline);

    // A stored consultation time that does not parse still shows the sentence, ending in the dash.
    auto *checked = new QLabel(
        details.checkedAt.isEmpty()
            ? QStringLiteral("A Trevant ainda não foi consultada sobre esta entrega.")
            : QStringLiteral("Consultado na Trevant às %1.").arg(clockText(details.checkedAt, today)),
        this);
    checked->setObjectName(QStringLiteral("UltimaConsulta"));
    // Disabled so the style draws it in its dimmed colours.
    checked->setEnabled(false);
    column->addWidget(checked);

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("Abrir na Trevant"), this);
    open->setObjectName(QStringLiteral("AbrirNaTrevant"));
    // An empty `openPlatform` makes the button do nothing.
    connect(open, &QPushButton::clicked, this, [openPlatform = std::move(openPlatform)] {
        if (openPlatform)
            openPlatform();
    });
    buttons->addWidget(open);
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("Fechar"));
    // Default button with the focus, so Enter closes the dialog; accept then closes and deletes
    // it.
    close->setDefault(true);
    close->setFocus();
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

} // namespace brisfold
