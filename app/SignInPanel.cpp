/*
 * Lays out the sign-in fields and runs one sign-in at a time. Button4Click checks the fields,
 * locks them through setConnecting and hands the platform call to a BackgroundCall; signInFinished
 * gets the answer together with the generation it began under. signingIn_ turns away a second
 * start, and generation_, raised by abandon, lets a sign-out void an answer still on its way. Only
 * the text "TRUE" counts as acceptance; any other answer is the reason that is shown and emitted.
 */
#include "app/SignInPanel.h"

#include "common/BackgroundCall.h"
#include "store/CompanyStore.h"
#include "store/Database.h"
#include "ui/CentredLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brisfold {

SignInPanel::SignInPanel(CourierSettings courier, QString courierKey, Database &db, QWidget *parent)
    : QFrame(parent)
    , courier_(std::move(courier))
    , courierKey_(std::move(courierKey))
    , db_(db)
    , signIn_(std::make_unique<BackgroundCall>())
{
    setObjectName(QStringLiteral("PanelLogin"));
    setFixedHeight(panelHeight);
    auto *login = new QVBoxLayout(this);
    login->setContentsMargins(0, 24, 0, 0);
    login->setSpacing(6);
    auto *title = centredLabel(QStringLiteral("Entre com sua conta"), this);
    title->setProperty("role", QStringLiteral("title"));
    login->addWidget(title);
    LabelErro = centredLabel(QString(), this);
    LabelErro->setObjectName(QStringLiteral("LabelErro"));
    LabelErro->setWordWrap(true);
    LabelErro->setMinimumHeight(36);
    login->addWidget(LabelErro);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(6);
    // Each field gets a caption, a fixed width and this panel as its event filter, so Enter in
    // either field signs in.
    auto addField = [&](const QString &caption, QLineEdit *&edit, const char *name) {
        fields->addWidget(new QLabel(caption, this));
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(340);
        edit->installEventFilter(this);
        fields->addWidget(edit);
        fields->addSpacing(8);
    };
    addField(QStringLiteral("Digite seu email"), EditEmail, "EditEmail");
    addField(QStringLiteral("Digite sua senha"), EditSenha, "EditSenha");
    EditSenha->setEchoMode(QLineEdit::Password);
    CheckBoxAutoConect = new QCheckBox(QStringLiteral(" Continuar conectado"), this);
    CheckBoxAutoConect->setObjectName(QStringLiteral("CheckBoxAutoConect"));
    fields->addWidget(CheckBoxAutoConect);
    fields->addSpacing(12);
    Button4 = new QPushButton(QStringLiteral("ENTRAR"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setFixedSize(340, 41);
    Button4->setCursor(Qt::PointingHandCursor);
    connect(Button4, &QPushButton::clicked, this, &SignInPanel::Button4Click);
    fields->addWidget(Button4);
    auto *centring = new QHBoxLayout;
    centring->addStretch();
    centring->addLayout(fields);
    centring->addStretch();
    login->addLayout(centring);
    login->addStretch();
}

SignInPanel::~SignInPanel() = default;

bool SignInPanel::fill(const std::optional<CompanyProfile> &stored)
{
    // "Continuar conectado" is ticked every time, whether a company is stored or not.
    CheckBoxAutoConect->setChecked(true);
    // Only AUTOCONNECT exactly "S" refills the fields; "N", or no stored row, clears them and
    // returns false, so no automatic sign-in starts.
    if (stored && stored->AUTOCONNECT == QStringLiteral("S")) {
        EditEmail->setText(stored->EMAIL);
        EditSenha->setText(stored->SENHA);
        return true;
    }
    EditEmail->clear();
    EditSenha->clear();
    EditEmail->setFocus();
    return false;
}

void SignInPanel::clearPassword()
{
    // The e-mail text is kept for the next sign-in.
    EditEmail->setFocus();
    EditSenha->clear();
}

QString SignInPanel::email() const
{
    return EditEmail->text();
}

void SignInPanel::showError(const QString &text)
{
    LabelErro->setText(text);
}

void SignInPanel::clearError()
{
    LabelErro->clear();
}

bool SignInPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in either field goes through Button4Click, whose guard ignores it while a sign-in is
    // running.
    if (event->type() == QEvent::KeyPress && (watched == EditEmail || watched == EditSenha)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Button4Click();
    }
    // The key is not swallowed: the box still receives it.
    return QFrame::eventFilter(watched, event);
}

void SignInPanel::Button4Click()
{
    // Enter in the minutes box can arrive while a sign-in is still waiting for the platform.
    if (signingIn_)
        return;
    // Set before the checks, so a second click or Enter is ignored until the empty-field refusal
    // or signInFinished clears it.
    signingIn_ = true;
    LabelErro->clear();
    // The request is refused here only when both fields are empty; with one field filled, it still
    // goes to the platform.
    if (EditEmail->text().isEmpty() && EditSenha->text().isEmpty()) {
        LabelErro->setText(QStringLiteral("Usuário e/ou senhas inválidos."));
        signingIn_ = false;
        return;
    }
    // Locks the fields and emits connectingChanged before the worker starts.
    setConnecting(true);
    // The platform is asked on a worker, so the window keeps painting "CONECTANDO" and answers the
    // desktop meanwhile; the company row it stores goes through the database's own lock.
    signIn_->start(
        [courier = courier_, key = courierKey_, email = EditEmail->text(), senha = EditSenha->text(),
         keep = CheckBoxAutoConect->isChecked(), &database = db_] {
            // The worker holds copies of the field texts taken at the click, so later edits do not
            // reach it; the database is taken by reference.
            return CourierClient(courier).ConsultaEmpresa(key, email, senha, database, keep);
        },
        [this, generation = generation_](const QString &result) { signInFinished(result, generation); });
}

void SignInPanel::signInFinished(const QString &result, int generation)
{
    // The captured generation differs once abandon has run. For example, a sign-in starts under 0
    // and a sign-out raises the count to 1: the answer is dropped, but the panel is still
    // unlocked.
    if (generation != generation_) {
        // Signed out meanwhile: a late acceptance must not sign in again.
        setConnecting(false);
        signingIn_ = false;
        return;
    }
    // Any text other than exactly "TRUE" is shown and emitted as the reason.
    if (result != QStringLiteral("TRUE")) {
        LabelErro->setText(result);
        emit refused(result);
    } else {
        emit accepted();
    }
    // Unlocked after the signals, so handlers of accepted or refused still see the panel in its
    // connecting state.
    setConnecting(false);
    signingIn_ = false;
}

void SignInPanel::setConnecting(bool connecting)
{
    // While connecting, the button reads "CONECTANDO" and the fields take no input;
    // connectingChanged lets the window lock its own controls the same way.
    Button4->setEnabled(!connecting);
    Button4->setText(connecting ? QStringLiteral("CONECTANDO") : QStringLiteral("ENTRAR"));
    EditEmail->setEnabled(!connecting);
    EditSenha->setEnabled(!connecting);
    CheckBoxAutoConect->setEnabled(!connecting);
    emit connectingChanged(connecting);
}

} // namespace brisfold
