#include "app/TMainForm.h"

#include "BuildConfig.h"
#include "app/CheckSchedule.h"
#include "app/CounterFeatures.h"
#include "app/SecondStartWatch.h"
#include "app/SettingsPanel.h"
#include "app/SignInPanel.h"
#include "board/OrderBoard.h"
#include "board/OrderGrid.h"
#include "cycle/CheckRunner.h"
#include "cycle/FollowUpRunner.h"
#include "dispatch/TFEntrega.h"
#include "marketplace/TFCadastroDelivery.h"
#include "platform/Platform.h"
#include "resources/PictureIds.h"
#include "store/Connections.h"
#include "store/Database.h"
#include "store/DeliveriesStore.h"
#include "store/HistoryStore.h"
#include "store/MarketplaceCredentialsStore.h"
#include "supportlog/EventLog.h"
#include "ui/CentredLabel.h"
#include "ui/MessageBoxes.h"
#include "ui/PictureView.h"
#include "ui/ScreenPlacement.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brisfold {

namespace {

// The client area has a fixed size.
constexpr int clientWidth = 886;
constexpr int clientHeight = 565;
constexpr int statusPanel0Width = 200;
constexpr int statusPanel1Width = 500;

// `font`, made smaller in half points until `text` fits in `width` pixels (not below 7 points).
QFont fittingFont(QFont font, const QString &text, int width)
{
    while (QFontMetrics(font).horizontalAdvance(text) > width && font.pointSizeF() > 7)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

QTimer *makeTimer(QObject *parent, const char *name, int interval, bool active)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    if (active)
        timer->start();
    return timer;
}

} // namespace

TMainForm::TMainForm(Platform &platform, MessageBoxes &messages, Connections &database, const Clock &clock,
                     ProgramFolder folder, WebServices services, QWidget *parent)
    : QMainWindow(parent)
    , platform_(platform)
    , messages_(messages)
    , connections_(database)
    , database_(database.writer)
    , clock_(clock)
    , folder_(std::move(folder))
    , services_(std::move(services))
    , company_(database.writer)
    , orders_(database.writer)
{
    setObjectName(QStringLiteral("MainForm"));
    VariaveisPadrao();
    buildLayout();
    createTimers();
    createBoard();
    createCheckRunner();
    features_ = new CounterFeatures(
        *this, {platform_, messages_, database_, clock_, services_.courier, folder_}, *checkRunner_, *board_,
        [this] {
            return UnknownOutcomes::BookingSettings{vpTokenMachine, PanelMenu->settings()};
        },
        [this] { return vLogado_; }, this);
    secondStart_ = new SecondStartWatch(platform_, folder_.signalFile(), this);
    connect(secondStart_, &SecondStartWatch::signalled, this,
            [this] { platform_.bringToFront(windowHandle()); });
    FormCreate();
    createDialogs();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildLayout()
{
    // A fixed border with a system menu and a minimise button, no maximise button: a window manager
    // is told both by the flags and by equal minimum and maximum sizes.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);
    centreOnScreen(*this);

    auto *Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 3, 0, 0);
    column->setSpacing(0);

    // Header: the brand logo, with the sign-out button over its top left corner.
    VirtualImage1 = new PictureView(ImageCollection1, 0, Panel2);
    VirtualImage1->setObjectName(QStringLiteral("VirtualImage1"));
    VirtualImage1->setFixedHeight(73);
    VirtualImage1->setCursor(Qt::PointingHandCursor);
    connect(VirtualImage1, &PictureView::clicked, this, &TMainForm::VirtualImage1Click);
    column->addWidget(VirtualImage1);

    SpeedButton5 = new QToolButton(VirtualImage1);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setText(QStringLiteral("Deslogar"));
    SpeedButton5->setAutoRaise(true);
    SpeedButton5->setGeometry(0, 0, 175, 40);
    connect(SpeedButton5, &QToolButton::clicked, this, &TMainForm::SpeedButton5Click);

    PanelMenu = new SettingsPanel(BoardSettingsStore(database_), messages_, Panel2);
    column->addWidget(PanelMenu);

    PanelLogin = new SignInPanel(services_.courier, vpTokenMachine, database_, Panel2);
    connect(PanelLogin, &SignInPanel::accepted, this, &TMainForm::enterSignedIn);
    connect(PanelLogin, &SignInPanel::refused, this, [this](const QString &result) {
        eventlog::write(eventlog::signInRefused(PanelLogin->email(), result));
        platform_.bringToFront(windowHandle());
    });
    // A sign-in repeated from the signed-in face holds the face still until it ends.
    connect(PanelLogin, &SignInPanel::connectingChanged, this, [this](bool connecting) {
        SpeedButton5->setEnabled(!connecting);
        PanelMenu->setChoicesEnabled(!connecting);
        if (DBCtrlGrid1)
            DBCtrlGrid1->setEnabled(!connecting);
    });
    // Enter in the minutes box signs in, as Enter in the sign-in fields does.
    connect(PanelMenu, &SettingsPanel::minutesEntered, PanelLogin, &SignInPanel::Button4Click);
    column->addWidget(PanelLogin);

    // Order panel: notices, the marketplace button, the count line and the cards.
    PanelPedidos = new QFrame(Panel2);
    PanelPedidos->setObjectName(QStringLiteral("PanelPedidos"));
    auto *orders = new QVBoxLayout(PanelPedidos);
    orders->setContentsMargins(6, 10, 6, 4);
    orders->setSpacing(4);
    LabelAvisos = centredLabel(QStringLiteral("Avisos"), PanelPedidos, "LabelAvisos");
    LabelAvisos->setWordWrap(true);
    LabelAvisos->hide();
    orders->addWidget(LabelAvisos);
    auto *ordersHeader = new QHBoxLayout;
    SpeedButton2 = new QPushButton(QStringLiteral("🔧 Configurar aiqfome"), PanelPedidos);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setCursor(Qt::PointingHandCursor);
    connect(SpeedButton2, &QPushButton::clicked, this, &TMainForm::SpeedButton2Click);
    Label6PEDIDOS = centredLabel(QStringLiteral("CALCULANDO PEDIDOS"), PanelPedidos, "Label6PEDIDOS");
    ordersHeader->addWidget(SpeedButton2);
    ordersHeader->addWidget(Label6PEDIDOS, 1);
    ordersHeader->addSpacing(SpeedButton2->sizeHint().width());
    orders->addLayout(ordersHeader);
    column->addWidget(PanelPedidos, 1);
    column->addStretch(0);

    setCentralWidget(Panel2);

    // Status bar: the countdown and the activity of the background cycle.
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setFixedHeight(31);
    statusBar()->setSizeGripEnabled(false);
    StatusPanel0 = centredLabel(QString(), statusBar(), "StatusPanel0");
    StatusPanel0->setFixedWidth(statusPanel0Width);
    StatusPanel1 = centredLabel(QString(), statusBar(), "StatusPanel1");
    StatusPanel1->setFixedWidth(statusPanel1Width);
    // The countdown's longest text must fit its 200 pixels whatever the system's font is.
    const QFont statusFont = fittingFont(statusBar()->font(), countdownText(30), statusPanel0Width - 8);
    StatusPanel0->setFont(statusFont);
    StatusPanel1->setFont(statusFont);
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1);
}

void TMainForm::createBoard()
{
    // The board reads through a connection of its own, so a commit being synced never holds it up.
    board_ = new OrderBoard(
        connections_.boardReader, Label6PEDIDOS, [this] { return vLogado_; },
        [this] { return PanelMenu->automaticDispatch(); }, messages_, ImageCollection1, PanelPedidos, this);
    // On from the window's creation, like the other timers.
    board_->start();
    DBCtrlGrid1 = board_->grid();
    auto *orders = static_cast<QVBoxLayout *>(PanelPedidos->layout());
    orders->addWidget(DBCtrlGrid1, 1);
    // Keeps the count line at the top while the grid is hidden.
    orders->addStretch(0);
    connect(board_, &OrderBoard::requestImageClicked, this, &TMainForm::VirtualImage3Click);
    connect(board_, &OrderBoard::marketplaceLogoClicked, this, &TMainForm::VirtualImage2Click);
    // The cards change their pictures with the switch.
    connect(PanelMenu, &SettingsPanel::switchClicked, board_, &OrderBoard::resume);
}

void TMainForm::createDialogs()
{
    entrega_ = new TFEntrega(company_, orders_, services_.courier, vpTokenMachine, messages_, clock_, this);
    // Nothing changes under the dialog; when it closes the board refreshes at once.
    connect(entrega_, &TFEntrega::opened, board_, &OrderBoard::pause);
    connect(entrega_, &TFEntrega::closed, board_, &OrderBoard::resume);

    cadastroDelivery_ =
        new TFCadastroDelivery(MarketplaceCredentialsStore(database_), messages_, ImageCollection1, this);
    connect(cadastroDelivery_, &TFCadastroDelivery::credentialsSaved, schedule_, &CheckSchedule::checkNow);
}

void TMainForm::createCheckRunner()
{
    checkRunner_ = std::make_unique<CheckRunner>(database_, services_.marketplace, services_.courier, clock_);
    connect(checkRunner_.get(), &CheckRunner::statusText, StatusPanel1, &QLabel::setText);
    connect(checkRunner_.get(), &CheckRunner::noticeShown, this, [this](const QString &text) {
        LabelAvisos->setText(text);
        LabelAvisos->show();
    });
    connect(checkRunner_.get(), &CheckRunner::noticeHidden, LabelAvisos, &QLabel::hide);
    connect(checkRunner_.get(), &CheckRunner::credentialsRefused, this,
            [this] { TimerCadastroEntrega->start(); });
    connect(checkRunner_.get(), &CheckRunner::paymentTypeMissing, this, &TMainForm::showPaymentMessage);
    schedule_ = new CheckSchedule(
        *checkRunner_, PanelMenu->minutesBox(), *StatusPanel0, [this] { return vLogado_; },
        [this] {
            CheckInput input;
            input.statusPanelEmpty = StatusPanel1->text().isEmpty();
            input.courierKey = vpTokenMachine;
            input.dispatch = PanelMenu->settings();
            input.separators = RegionalSeparators::system();
            return input;
        },
        this);
    // The switch and the lists count as they stand when the dispatch begins, not when the
    // check started: a check may wait on the marketplace for a while. Every change is handed
    // over as it happens, so the worker never waits for this thread to read them.
    connect(PanelMenu, &SettingsPanel::settingsChanged, this,
            [this](const BoardSettings &settings) { checkRunner_->setDispatchSettings(settings); });
    checkRunner_->setDispatchSettings(PanelMenu->settings());
}

void TMainForm::createTimers()
{
    TimerLogin = makeTimer(this, "TimerLogin", 1, true);
    TimerLoginAutomatico = makeTimer(this, "TimerLoginAutomatico", 500, false);
    TimerCadastroEntrega = makeTimer(this, "TimerCadastroEntrega", 500, false);
    connect(TimerLogin, &QTimer::timeout, this, &TMainForm::TimerLoginTimer);
    connect(TimerLoginAutomatico, &QTimer::timeout, this, &TMainForm::TimerLoginAutomaticoTimer);
    connect(TimerCadastroEntrega, &QTimer::timeout, this, &TMainForm::TimerCadastroEntregaTimer);
}

void TMainForm::VariaveisPadrao()
{
    // The database was opened before the window, by the start sequence (openDatabase).
    vpEmpresa = QStringLiteral("Trevant");
    vpUrlEmpresa = managementPageUrl();
    vpTokenMachine = QString::fromUtf8(config::courierApiKey);
    vpIndexLogo = picture::trevant;
}

void TMainForm::RegistraInicioAutomatico()
{
    platform_.registerAutostart(folder_.path());
}

void TMainForm::FormCreate()
{
    RegistraInicioAutomatico();
    vLogado_ = false;
    Logado(false);
    VirtualImage1->setPosition(vpIndexLogo);
    setWindowTitle(vpEmpresa + QStringLiteral(" - v5.6.0"));
}

void TMainForm::Logado(bool V)
{
    checkRunner_->setSignedIn(V);
    PanelLogin->setFixedHeight(V ? 1 : SignInPanel::panelHeight);
    PanelLogin->setVisible(!V);
    PanelPedidos->setVisible(V);
    PanelMenu->setVisible(V);
    SpeedButton5->setVisible(V);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    if (!connections_.isOpen()) {
        QString error;
        if (!connections_.open(folder_.database(), &error)) {
            messages_.showMessage(this, error);
            return;
        }
    }
    board_->start();
    try {
        if (PanelLogin->fill(company_.read()))
            TimerLoginAutomatico->start();
    } catch (const DatabaseError &e) {
        messages_.showMessage(this, e.text());
    }
}

void TMainForm::enterSignedIn()
{
    try {
        const std::optional<CompanyProfile> status = company_.read();
        if (!status || status->STATUS != QStringLiteral("A")) {
            PanelLogin->showError(QStringLiteral("Empresa inativada pela ") + vpEmpresa);
            eventlog::write(eventlog::signInRefused(PanelLogin->email(),
                                                    QStringLiteral("Empresa inativada pela ") + vpEmpresa));
            platform_.bringToFront(windowHandle());
            return;
        }

        vLogado_ = true;
        eventlog::write(eventlog::signedIn(status->EMAIL));
        board_->reopen();
        Logado(true);

        PanelMenu->showCompany(company_.read().value_or(CompanyProfile{}));
        orders_.purgeOld();
        DeliveriesStore(database_).purgeOld();
        HistoryStore(database_).purgeOld();
        features_->followUp().runNow();
        PanelMenu->showStoredSettings();

        if (!MarketplaceCredentialsStore(database_).any())
            cadastroDelivery_->showModal();
        PanelLogin->clearError();
    } catch (const DatabaseError &e) {
        // Shown once the panel has left its connecting state, not over "CONECTANDO".
        QTimer::singleShot(0, this, [this, text = e.text()] { messages_.showMessage(this, text); });
    }
}

void TMainForm::SpeedButton5Click()
{
    if (!messages_.PerguntaComTempo(this, QStringLiteral("Deseja sair da conta? ")))
        return;
    eventlog::write(eventlog::signedOut(PanelLogin->email()));
    PanelLogin->abandon();
    vLogado_ = false;
    Logado(false);
    PanelLogin->clearPassword();
    try {
        company_.clear();
    } catch (const DatabaseError &e) {
        messages_.showMessage(this, e.text());
    }
}

void TMainForm::SpeedButton2Click()
{
    cadastroDelivery_->showNotice(QString());
}

bool TMainForm::FormCloseQuery()
{
    return messages_.PerguntaComTempo(
        this, QStringLiteral("A integração irá para de funcionar! Deseja encerrar a aplicação? "));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::TimerLoginTimer()
{
    TimerLogin->stop();
    TimerLogin->setInterval(5000);
    Logado(vLogado_);
    TimerLogin->start();
}

void TMainForm::TimerLoginAutomaticoTimer()
{
    TimerLoginAutomatico->stop();
    PanelLogin->Button4Click();
}

void TMainForm::TimerPedidosTimer()
{
    board_->TimerPedidosTimer();
}

bool TMainForm::checkRunning() const
{
    return checkRunner_->isRunning();
}

void TMainForm::showProgramNotice(const QString &text)
{
    // The status bar's second panel is the check's own.
    features_->notify(text);
}

void TMainForm::showPaymentMessage(const QString &message)
{
    // The worker does not wait for the box, and a second one is not stacked over it.
    if (paymentMessageOpen_)
        return;
    paymentMessageOpen_ = true;
    messages_.showMessage(this, message);
    paymentMessageOpen_ = false;
}

void TMainForm::TimerCadastroEntregaTimer()
{
    TimerCadastroEntrega->stop();
    platform_.bringToFront(windowHandle());
    cadastroDelivery_->showNotice(QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));
}

void TMainForm::VirtualImage1Click()
{
    platform_.openWebPage(vpUrlEmpresa);
}

void TMainForm::VirtualImage2Click()
{
    platform_.openWebPage(QString::fromUtf8(config::marketplaceWebUrl) + QStringLiteral("/pedidos"));
}

void TMainForm::VirtualImage3Click()
{
    const std::optional<CurrentOrder> current = board_->currentOrder();
    if (!current || current->requestClickable != 1)
        return;
    // The dialog reports its opening and closing: the board holds still meanwhile.
    entrega_->openFor(current->order, current->timeLine);
}

} // namespace brisfold
