#pragma once

#include "store/BoardSettingsStore.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace brisfold {

class MessageBoxes;
struct CompanyProfile;

// The signed-in face's menu: the company, the automatic-dispatch switch with its minutes, and
// the three default lists the automatic dispatch books with (kept below the visible height).
// Every change by the user is saved at once and handed on as a value.
class SettingsPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPanel)

public:
    static constexpr int panelHeight = 80;

    SettingsPanel(BoardSettingsStore store, MessageBoxes &messages, QWidget *parent = nullptr);

    // The company's name, city, payment types and categories, after a sign-in.
    void showCompany(const CompanyProfile &company);
    // The stored settings, which are no change by the user. Throws DatabaseError.
    void showStoredSettings();
    // The switch and the values as they stand now.
    BoardSettings settings() const;
    bool automaticDispatch() const;
    // The switch and the lists take no change while a sign-in is with the platform.
    void setChoicesEnabled(bool enabled);
    QLineEdit &minutesBox() { return *ComboBoxAgendar; }

signals:
    // Any change of the switch, the minutes or a list, by the user or not.
    void settingsChanged(const BoardSettings &settings);
    // The switch was clicked; told before the change is saved.
    void switchClicked();
    // Enter in the minutes box.
    void minutesEntered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void CheckBoxRebimentoAutomaticoClick();
    void ComboBoxAgendarChange();
    void ComboBoxCategoriasChange();
    void ComboBoxPagamentosChange();

private:
    void GravaConfiguracao();
    void logSettingChanges(const BoardSettings &before, const BoardSettings &after);

    BoardSettingsStore store_;
    MessageBoxes &messages_;
    bool showingSettings_ = false; // settings shown from the database are no change by the user

    QLabel *LabelEmpresa = nullptr;
    QLabel *LabelCIDADE = nullptr;
    QCheckBox *CheckBoxRebimentoAutomatico = nullptr;
    QLineEdit *ComboBoxAgendar = nullptr;
    QComboBox *ComboBoxCategorias = nullptr;
    QComboBox *ComboBoxPagamentos = nullptr;
    QComboBox *ComboBoxRetorno = nullptr;
};

} // namespace brisfold
