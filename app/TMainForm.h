#pragma once

#include "app/ProgramFolder.h"
#include "courier/CourierClient.h"
#include "marketplace/MarketplaceClient.h"
#include "store/CompanyStore.h"
#include "store/OrderStore.h"
#include "ui/ImageCollection.h"

#include <QMainWindow>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace brisfold {

class CheckRunner;
class CheckSchedule;
class Clock;
class CounterFeatures;
class Database;
struct Connections;
class MessageBoxes;
class OrderBoard;
class OrderGrid;
class PictureView;
class Platform;
class SecondStartWatch;
class SettingsPanel;
class SignInPanel;
class TFCadastroDelivery;
class TFEntrega;

// Where the courier platform and the marketplace are reached: the build's settings unless a
// test points them at fakes.
struct WebServices
{
    CourierSettings courier = CourierSettings::fromBuild();
    MarketplaceSettings marketplace = MarketplaceSettings::fromBuild();
};

// The program's one long-lived window: a frame of parts. The header and the face switch are its
// own: the sign-in panel while signed out, the settings panel and the order board while signed
// in. It keeps the sign-in timers, the closing question and the card clicks, and composes the
// check schedule, the second-start watch, the two dialogs and the counter's features. The
// database connection, the clock and the services it reaches are lent to it and outlive it.
class TMainForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    TMainForm(Platform &platform, MessageBoxes &messages, Connections &database, const Clock &clock,
              ProgramFolder folder, WebServices services = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The sign-in flag.
    bool vLogado() const { return vLogado_; }
    // Sets the flag alone, as a sign-in or sign-out would; the face follows at the next
    // TimerLogin tick, or at once with Logado().
    void setVLogado(bool signedIn) { vLogado_ = signedIn; }
    // Shows the face that belongs to `V`.
    void Logado(bool V);
    // Asks the closing question; true when the window may close.
    bool FormCloseQuery();
    // True while a marketplace check runs on its worker.
    bool checkRunning() const;
    // When the marketplace is checked.
    CheckSchedule &checkSchedule() { return *schedule_; }
    // A notice of the program's own (the support log's failure), as a notification.
    void showProgramNotice(const QString &text);

public slots:
    void TimerLoginTimer();
    void TimerLoginAutomaticoTimer();
    void TimerPedidosTimer();
    void TimerCadastroEntregaTimer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void SpeedButton5Click();
    void SpeedButton2Click();
    // Card and header clicks.
    void VirtualImage1Click();
    void VirtualImage2Click();
    void VirtualImage3Click();

private:
    void buildLayout();
    void createTimers();
    void createBoard();
    void createDialogs();
    void createCheckRunner();
    void FormCreate();
    void VariaveisPadrao();
    void RegistraInicioAutomatico();
    void FormShow();
    // The signed-in face after the platform accepted the sign-in; refused when the company is
    // inactive.
    void enterSignedIn();
    void showPaymentMessage(const QString &message);

    Platform &platform_;
    MessageBoxes &messages_;
    Connections &connections_;
    // The writing connection, which every window and worker uses.
    Database &database_;
    const Clock &clock_;
    const ProgramFolder folder_;
    const WebServices services_;
    CompanyStore company_;
    OrderStore orders_;
    ImageCollection ImageCollection1;

    bool vLogado_ = false;
    QString vpEmpresa;
    QString vpUrlEmpresa;
    QString vpTokenMachine;
    int vpIndexLogo = 0;
    bool shown_ = false;
    bool paymentMessageOpen_ = false;

    // Elements, by the names the rest of the program gives them (also their object names).
    PictureView *VirtualImage1 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    SettingsPanel *PanelMenu = nullptr;
    SignInPanel *PanelLogin = nullptr;
    QFrame *PanelPedidos = nullptr;
    QLabel *LabelAvisos = nullptr;
    QPushButton *SpeedButton2 = nullptr;
    QLabel *Label6PEDIDOS = nullptr;
    OrderGrid *DBCtrlGrid1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;

    // `TimerPedidos` is the board's; `TimerDelivery` and `TimerCountDelivery` the schedule's;
    // `TimerVersao` the second-start watch's.
    QTimer *TimerLogin = nullptr;
    QTimer *TimerLoginAutomatico = nullptr;
    QTimer *TimerCadastroEntrega = nullptr;

    OrderBoard *board_ = nullptr;
    TFEntrega *entrega_ = nullptr;
    TFCadastroDelivery *cadastroDelivery_ = nullptr;
    CheckSchedule *schedule_ = nullptr;
    SecondStartWatch *secondStart_ = nullptr;
    CounterFeatures *features_ = nullptr;

    // Declared last, so it ends before anything it reports to: members go before the window's
    // child widgets.
    std::unique_ptr<CheckRunner> checkRunner_;
};

} // namespace brisfold
