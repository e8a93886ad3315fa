#pragma once

#include "courier/CourierClient.h"

#include <QFrame>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brisfold {

class BackgroundCall;
class Database;
struct CompanyProfile;

// The signed-out face: the company's e-mail and password, "Continuar conectado" and "ENTRAR".
// The sign-in asks the courier platform on a worker while the panel shows "CONECTANDO", and
// the platform's acceptance stores the company row.
class SignInPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInPanel)

public:
    static constexpr int panelHeight = 450;

    // `courierKey` is the integration key every courier-platform call sends.
    SignInPanel(CourierSettings courier, QString courierKey, Database &db, QWidget *parent = nullptr);
    // Waits for a sign-in still with the platform.
    ~SignInPanel() override;

    // The fields as the stored company leaves them; true when it asked to stay connected, so
    // the sign-in may start by itself.
    bool fill(const std::optional<CompanyProfile> &stored);
    // After signing out: the password goes, the e-mail keeps the focus.
    void clearPassword();
    QString email() const;
    // The line above the fields, for what the window has to say about a sign-in.
    void showError(const QString &text);
    void clearError();
    // Signed out: a sign-in still with the platform is let go, and its answer changes nothing.
    void abandon() { ++generation_; }

signals:
    // The platform accepted the e-mail and password; the company row is stored.
    void accepted();
    // The platform refused, or could not be reached; the reason is shown.
    void refused(const QString &result);
    // The sign-in is with the platform, or no longer.
    void connectingChanged(bool connecting);

public slots:
    // The "ENTRAR" action.
    void Button4Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setConnecting(bool connecting);
    // The platform's answer, back on the UI thread.
    void signInFinished(const QString &result, int generation);

    CourierSettings courier_;
    QString courierKey_;
    Database &db_;
    bool signingIn_ = false;
    int generation_ = 0; // of the sign-ins; a sign-out starts a new one

    QLabel *LabelErro = nullptr;
    QLineEdit *EditEmail = nullptr;
    QLineEdit *EditSenha = nullptr;
    QCheckBox *CheckBoxAutoConect = nullptr;
    QPushButton *Button4 = nullptr;

    // The sign-in's call to the courier platform; declared last, so it waits for its worker
    // before the rest of the panel goes.
    std::unique_ptr<BackgroundCall> signIn_;
};

} // namespace brisfold
