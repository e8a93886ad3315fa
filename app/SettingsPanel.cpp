/*
 * Builds the menu frame and keeps it in step with the store. showCompany fills the lists from the
 * company row, and showStoredSettings then selects the saved values while showingSettings_ is set.
 * Each change by the user reaches a change slot and then GravaConfiguracao, which reads the stored
 * values, saves the current ones and logs each field that differs. Apart from this, every change,
 * by the user or by code, emits settingsChanged with a fresh value from settings(). The minutes
 * pass through checkMinutes first, so only an in-range count typed by the user is saved.
 */
#include "app/SettingsPanel.h"

#include "app/MinutesRule.h"
#include "courier/BracketedList.h"
#include "courier/PaymentTypes.h"
#include "store/CompanyStore.h"
#include "store/Database.h"
#include "supportlog/EventLog.h"
#include "ui/CentredLabel.h"
#include "ui/DigitsValidator.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace brisfold {

SettingsPanel::SettingsPanel(BoardSettingsStore store, MessageBoxes &messages, QWidget *parent)
    : QFrame(parent)
    , store_(store)
    , messages_(messages)
{
    setObjectName(QStringLiteral("PanelMenu"));
    // The click handler sets this height again after each save.
    setFixedHeight(panelHeight);
    auto *menu = new QVBoxLayout(this);
    menu->setContentsMargins(3, 3, 3, 3);
    menu->setSpacing(2);
    LabelEmpresa = centredLabel(QString(), this, "LabelEmpresa");
    LabelCIDADE = centredLabel(QString(), this, "LabelCIDADE");
    menu->addWidget(LabelEmpresa);
    menu->addWidget(LabelCIDADE);
    auto *scheduleRow = new QHBoxLayout;
    scheduleRow->addStretch();
    CheckBoxRebimentoAutomatico = new QCheckBox(QStringLiteral("Agendar automático os pedidos em"), this);
    CheckBoxRebimentoAutomatico->setObjectName(QStringLiteral("CheckBoxRebimentoAutomatico"));
    // The starting 120 is replaced by showStoredSettings with the stored minutes, or 60 when none
    // are stored.
    ComboBoxAgendar = new QLineEdit(QStringLiteral("120"), this);
    ComboBoxAgendar->setObjectName(QStringLiteral("ComboBoxAgendar"));
    ComboBoxAgendar->setAlignment(Qt::AlignCenter);
    ComboBoxAgendar->setFixedWidth(60);
    auto *digits = new DigitsValidator(ComboBoxAgendar);
    // A typed letter is dropped quietly; a pasted text that is no whole number is told, as a
    // changed text would be, and nothing is saved.
    digits->setPasteRejectedHandler([this](const QString &input) {
        // Deferred to the event loop, so the box opens after the validator's paste handling has
        // returned.
        QTimer::singleShot(0, this, [this, input] { messages_.showMessage(this, checkMinutes(input).text); });
    });
    ComboBoxAgendar->setValidator(digits);
    // Filtered so that Enter here emits minutesEntered; see eventFilter.
    ComboBoxAgendar->installEventFilter(this);
    scheduleRow->addWidget(CheckBoxRebimentoAutomatico);
    scheduleRow->addWidget(ComboBoxAgendar);
    scheduleRow->addWidget(new QLabel(QStringLiteral("min"), this));
    scheduleRow->addStretch();
    menu->addLayout(scheduleRow);

    // The three default lists sit below the panel's visible height: loaded, saved and used by
    // the automatic dispatch, but not shown.
    auto *defaults = new QWidget(this);
    defaults->setObjectName(QStringLiteral("PanelPadroes"));
    auto *defaultsRow = new QHBoxLayout(defaults);
    ComboBoxCategorias = new QComboBox(defaults);
    ComboBoxCategorias->setObjectName(QStringLiteral("ComboBoxCategorias"));
    ComboBoxPagamentos = new QComboBox(defaults);
    ComboBoxPagamentos->setObjectName(QStringLiteral("ComboBoxPagamentos"));
    ComboBoxRetorno = new QComboBox(defaults);
    ComboBoxRetorno->setObjectName(QStringLiteral("ComboBoxRetorno"));
    // Only these two texts exist, and showStoredSettings matches them exactly, so any other stored
    // value falls back to "Não".
    ComboBoxRetorno->addItems({QStringLiteral("Não"), QStringLiteral("Sim")});
    defaultsRow->addWidget(new QLabel(QStringLiteral("Categoria"), defaults));
    defaultsRow->addWidget(ComboBoxCategorias);
    defaultsRow->addWidget(new QLabel(QStringLiteral("Pagamento"), defaults));
    defaultsRow->addWidget(ComboBoxPagamentos);
    defaultsRow->addWidget(new QLabel(QStringLiteral("Retorno"), defaults));
    defaultsRow->addWidget(ComboBoxRetorno);
    defaults->hide();

    // clicked, unlike toggled, does not fire for setChecked, so showStoredSettings saves nothing
    // through this connection.
    connect(CheckBoxRebimentoAutomatico, &QCheckBox::clicked, this,
            &SettingsPanel::CheckBoxRebimentoAutomaticoClick);
    // textChanged also fires for setText, so ComboBoxAgendarChange checks showingSettings_ before
    // saving.
    connect(ComboBoxAgendar, &QLineEdit::textChanged, this, &SettingsPanel::ComboBoxAgendarChange);
    // activated fires only for a choice made by the user, so clear, addItems and setCurrentIndex
    // in showCompany and showStoredSettings save nothing.
    connect(ComboBoxCategorias, &QComboBox::activated, this, &SettingsPanel::ComboBoxCategoriasChange);
    connect(ComboBoxPagamentos, &QComboBox::activated, this, &SettingsPanel::ComboBoxPagamentosChange);
    // Retorno shares the payment slot, which saves every field anyway.
    connect(ComboBoxRetorno, &QComboBox::activated, this, &SettingsPanel::ComboBoxPagamentosChange);

    // These fire for changes made by code as well, so listeners also hear the values that
    // showCompany and showStoredSettings set.
    const auto changed = [this] { emit settingsChanged(settings()); };
    connect(CheckBoxRebimentoAutomatico, &QCheckBox::toggled, this, changed);
    connect(ComboBoxAgendar, &QLineEdit::textChanged, this, changed);
    // clear() in showCompany changes the current text to empty, so it emits settingsChanged too.
    for (QComboBox *list : {ComboBoxCategorias, ComboBoxPagamentos, ComboBoxRetorno})
        connect(list, &QComboBox::currentTextChanged, this, changed);
}

void SettingsPanel::showCompany(const CompanyProfile &company)
{
    LabelEmpresa->setText(company.NOME);
    LabelCIDADE->setText(company.CIDADE + QStringLiteral(" - ") + company.UF);
    ComboBoxPagamentos->clear();
    // The company's payment codes are split and turned into names; with none, the list keeps no
    // selection (index -1).
    ComboBoxPagamentos->addItems(PaymentTypes::namesForCodes(SepararLista(company.TIPOSPAGAMENTOS)));
    ComboBoxPagamentos->setCurrentIndex(ComboBoxPagamentos->count() > 0 ? 0 : -1);
    ComboBoxCategorias->clear();
    ComboBoxCategorias->addItems(SepararLista(company.CATEGORIAS));
    ComboBoxCategorias->setCurrentIndex(ComboBoxCategorias->count() > 0 ? 0 : -1);
}

void SettingsPanel::showStoredSettings()
{
    // Read before any widget changes, so a DatabaseError leaves the panel as it was and
    // showingSettings_ false.
    const BoardSettings stored = store_.read();
    // A stored default the company no longer offers falls back to the first entry.
    auto select = [](QComboBox *list, const QString &text) {
        // The match is exact and case-sensitive: a stored "sim" does not match "Sim" and falls to
        // the first entry.
        const int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
    };

    // While this is set, the setText below runs the minutes rule but does not save; a Corrected
    // text comes back through here still under the flag.
    showingSettings_ = true;
    select(ComboBoxCategorias, stored.category);
    select(ComboBoxPagamentos, stored.payment);
    // An empty stored value shows as 60, not as the box's starting 120.
    ComboBoxAgendar->setText(stored.minutes.isEmpty() ? QStringLiteral("60") : stored.minutes);
    select(ComboBoxRetorno, stored.returnChoice);
    // Set last, so if the switch flips, its settingsChanged already carries every restored value.
    CheckBoxRebimentoAutomatico->setChecked(stored.enabled);
    showingSettings_ = false;
}

BoardSettings SettingsPanel::settings() const
{
    BoardSettings settings;
    settings.enabled = CheckBoxRebimentoAutomatico->isChecked();
    // The box's raw text, checked or not; settingsChanged on each keystroke carries it unchecked.
    settings.minutes = ComboBoxAgendar->text();
    settings.payment = ComboBoxPagamentos->currentText();
    settings.category = ComboBoxCategorias->currentText();
    settings.returnChoice = ComboBoxRetorno->currentText();
    return settings;
}

void SettingsPanel::setChoicesEnabled(bool enabled)
{
    // The minutes box is not in this list, so it stays editable while a sign-in runs.
    for (QWidget *choice : std::initializer_list<QWidget *>{CheckBoxRebimentoAutomatico, ComboBoxCategorias,
                                                            ComboBoxPagamentos, ComboBoxRetorno})
        choice->setEnabled(enabled);
}

bool SettingsPanel::automaticDispatch() const
{
    return CheckBoxRebimentoAutomatico->isChecked();
}

bool SettingsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the minutes box count; everything else goes straight to the base filter.
    if (event->type() == QEvent::KeyPress && watched == ComboBoxAgendar) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both the main Return key and the keypad Enter count.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            emit minutesEntered();
    }
    // The key is not swallowed: the box still receives it.
    return QFrame::eventFilter(watched, event);
}

void SettingsPanel::GravaConfiguracao()
{
    try {
        // The stored values are read first so that the log can name what changed; a failed read or
        // save skips the log and shows the database's text.
        const BoardSettings before = store_.read();
        const BoardSettings after = settings();
        store_.save(after);
        // Logged only after the save succeeded.
        logSettingChanges(before, after);
    } catch (const DatabaseError &e) {
        messages_.showMessage(this, e.text());
    }
}

void SettingsPanel::logSettingChanges(const BoardSettings &before, const BoardSettings &after)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("ligado") : QStringLiteral("desligado"); };
    // Each row pairs a field name with its before and after text; the switch is compared as the
    // words "ligado"/"desligado".
    const std::pair<QString, std::pair<QString, QString>> changes[] = {
        {QStringLiteral("agendamento automático"), {onOff(before.enabled), onOff(after.enabled)}},
        {QStringLiteral("minutos"), {before.minutes, after.minutes}},
        {QStringLiteral("pagamento"), {before.payment, after.payment}},
        {QStringLiteral("categoria"), {before.category, after.category}},
        {QStringLiteral("retorno"), {before.returnChoice, after.returnChoice}},
    };
    for (const auto &[name, values] : changes) {
        // Only fields that differ are written; for example, minutes going from 60 to 90 with all
        // else equal writes one entry, and a save that changes nothing writes none.
        if (values.first != values.second)
            eventlog::write(eventlog::settingChanged(name, values.first, values.second));
    }
}

void SettingsPanel::ComboBoxAgendarChange()
{
    const MinutesCheck check = checkMinutes(ComboBoxAgendar->text());
    switch (check.outcome) {
    // An empty box, as while the user clears it to retype, is neither told nor saved.
    case MinutesCheck::Outcome::Empty:
        return;
    case MinutesCheck::Outcome::NotWhole:
        // The check's text is shown and nothing is saved; a rejected paste shows the same text.
        messages_.showMessage(this, check.text);
        return;
    case MinutesCheck::Outcome::Corrected:
        // A correction is itself a change: the rule runs again on the corrected text.
        ComboBoxAgendar->setText(check.text);
        return;
    case MinutesCheck::Outcome::InRange:
        // Stored values being shown are not written back; only in-range text typed by the user is
        // saved.
        if (!showingSettings_)
            GravaConfiguracao();
        return;
    }
}

void SettingsPanel::ComboBoxCategoriasChange()
{
    // Saves every field, not only the list that changed.
    GravaConfiguracao();
}

void SettingsPanel::ComboBoxPagamentosChange()
{
    GravaConfiguracao();
}

void SettingsPanel::CheckBoxRebimentoAutomaticoClick()
{
    // The cards change their pictures with the switch.
    emit switchClicked();
    GravaConfiguracao();
    // The fixed height is set again after the save, whether it succeeded or not.
    setFixedHeight(panelHeight);
}

} // namespace brisfold
