// The support log wired to the main window as the program's start wires it: what a session
// writes, and a log folder that cannot be written.
#include "BuildConfig.h"
#include "alerts/TrayIcon.h"
#include "app/CheckSchedule.h"
#include "app/LogNotice.h"
#include "app/LoggingMessageBoxes.h"
#include "app/StartSequence.h"
#include "app/TMainForm.h"
#include "common/HttpClient.h"
#include "marketplace/TFCadastroDelivery.h"
#include "store/Connections.h"
#include "support/FakePlatform.h"
#include "support/HttpsFake.h"
#include "support/ReadOnlyFolder.h"
#include "support/RecordingMessageBoxes.h"
#include "support/SettableClock.h"
#include "support/TestDatabase.h"
#include "support/WaitFor.h"
#include "supportlog/EventLog.h"
#include "supportlog/SupportLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// The company profile the courier answers to GET /api/integracao/empresa during the sign-in of the
// first test.
const QByteArray companyProfile =
    R"({"response":{"id":77,"nome":"Pizzaria Bella","endereco":"Av. Brasil, 100","bairro":"Centro",)"
    R"("cidade":"Maringá","uf":"PR","cep":"87013-000","lat":"-23.4210","lng":"-51.9331",)"
    R"("status_empresa":"A","tipos_pagamento":["f","Z"],"categorias":[{"nome":"Moto"},{"nome":"Carro"}],)"
    R"("telefone":"44 3000-0000","documento":"123"}})";

// Every text the second status-bar panel shows between two events of the UI thread, in order.
// A notice is shown by its own queued call, so none is missed.
class StatusPanelWitness final : public QObject
{
public:
    // The panel is fetched through a function on each event because the window does not exist yet
    // when the witness is made.
    StatusPanelWitness(std::function<const QLabel *()> panel, const QObject *notice)
        : panel_(std::move(panel))
        , notice_(notice)
    {
        // An application-wide filter sees every event delivered on the UI thread, giving a chance
        // to sample the panel between each two.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StatusPanelWitness() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QLabel *panel = panel_();
        // Only changes are recorded: Aiqfome conectado shown across many events is one entry.
        if (panel && (texts.isEmpty() || texts.last() != panel->text()))
            texts << panel->text();
        // A queued call to the notice object arrives as a MetaCall event, so counting these gives
        // the notices delivered.
        if (watched == notice_ && event->type() == QEvent::MetaCall)
            ++noticesDelivered;
        // Returning false lets every event still reach its target.
        return false;
    }

    QStringList texts;
    int noticesDelivered = 0;

private:
    std::function<const QLabel *()> panel_; // null until the window is made
    const QObject *notice_;
};

// The start's order: the log and its notice first, then the database and the main window, whose
// status bar receives the notice. Message boxes are recorded and logged as the program logs them.
class LoggedWindow : public ::testing::Test
{
protected:
    // The fakes' certificate is made trusted before any client is built.
    LoggedWindow() { HttpClient::setExtraCaFile(HttpsFake::caFile()); }
    // The window goes first, then the log is uninstalled, and only then destroyed, so no write
    // reaches a destroyed log.
    ~LoggedWindow() override
    {
        form.reset();
        eventlog::install(nullptr);
        log.reset();
    }

    void startLog()
    {
        // Log failures are posted to logNotice, which reaches the window's status bar once
        // openWindow has called setWindow.
        log = std::make_unique<SupportLog>(folder.file(QStringLiteral("log")), clock,
                                           [this](const QString &text) { logNotice.post(text); });
        eventlog::install(log.get());
        // The start line is written before the database is opened, in the order the program's
        // start uses.
        eventlog::write(
            eventlog::programStarted(QString::fromLatin1(config::version), folder.path(), folder.database()));
    }

    void openWindow()
    {
        openDatabase(connections, folder, platform, messages);
        WebServices services;
        services.courier.baseUrl = courier.baseUrl();
        services.marketplace.baseUrl = marketplace.baseUrl();
        form = std::make_unique<TMainForm>(platform, messages, connections, clock, folder, services);
        logNotice.setWindow(form.get());
        form->show();
    }

    template <typename T> T *find(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        // A missing widget is reported by its name, but the null is still returned to the caller.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Every log file's text, after what is queued is written.
    QString logText()
    {
        log->flush();
        QString text;
        const QDir dir(folder.file(QStringLiteral("log")));
        // Every file is read, not only the day's, so a line written into a file of another date is
        // still checked.
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    void offerOrder(const QByteArray &number)
    {
        const QByteArray now = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        marketplace.setReply(
            "GET", "/alfredo/orders/search",
            FakeReply::json(R"({"data":[{"order_id":")" + number + R"(","created_at":")" + now +
                            R"(","is_read":true,"is_ready":false,"order_is_pickup":false}]})"));
        marketplace.setReply(
            "GET", "/alfredo/orders/" + number,
            FakeReply::json(
                R"({"data":{"is_ready":false,"is_pickup":false,"is_read":true,"is_cancelled":false,)"
                R"("is_delivered":false,"created_at":")" +
                now +
                R"(","user":{"name":"Maria","surname":"Silva","address":{"street_name":"R","number":"1",)"
                R"("complement":"","reference":"","phone":"44","mobile_phone":"","city_name":"C","state_uf":"PR",)"
                R"("latitude":"-23","longitude":"-51"}}}})"));
    }

    // The mark stored on the order's row; MACHINE once it has been booked.
    QString markOf(const char *number)
    {
        return database.db()
            .query("SELECT ID_MCH FROM PEDIDOS WHERE IDPEDIDO = :N", {{":N", QString::fromLatin1(number)}})
            .text(0, u"ID_MCH");
    }

    HttpsFake courier;
    HttpsFake marketplace;
    TestDatabase database;
    ProgramFolder folder{database.folder()};
    FakePlatform platform;
    RecordingMessageBoxes shown;
    LoggingMessageBoxes messages{shown};
    SettableClock clock{QDateTime::currentDateTime()};
    LogNotice logNotice;
    std::unique_ptr<SupportLog> log;
    Connections connections;
    std::unique_ptr<TMainForm> form;
};

} // namespace

// Drives a whole session through the window: sign in, turn on automatic booking, save marketplace
// credentials that start a check which books M1, then sign out; the log must record each step and
// hold no secret.
TEST_F(LoggedWindow, ASessionLogsNoPasswordTokenKeyOrSecret)
{
    const QString courierPassword = QStringLiteral("Trevant-s3nha!");
    const QString marketplacePassword = QStringLiteral("aiqfome-Senha#9");
    const QByteArray token = "tok-9f8e7d6c5b4a39281706";
    // The stored password antiga differs from the one typed later, so the marketplace request
    // shows which one was used.
    database.db().execute("INSERT INTO CONFIGDELIVERY (LOGIN,SENHA) VALUES ('loja','antiga')");
    courier.setReply("GET", "/api/integracao/empresa", FakeReply::json(companyProfile));
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"id_mch":"4711"}})"));
    marketplace.setReply(
        "POST", "/alfredo/auth/token",
        FakeReply::json(R"({"data":{"access_token":")" + token + R"(","expires_in":3600}})"));
    offerOrder("M1");
    startLog();
    openWindow();

    // Sign-in with ENTRAR.
    find<QLineEdit>(form.get(), "EditEmail")->setText(QStringLiteral("dono@pizzaria.com.br"));
    find<QLineEdit>(form.get(), "EditSenha")->setText(courierPassword);
    QTest::mouseClick(find<QPushButton>(form.get(), "Button4"), Qt::LeftButton);
    // Waits up to 15 s for the sign-in answer from the courier fake to be handled.
    ASSERT_TRUE(waitFor([&] { return form->vLogado(); }, 15000));
    find<QCheckBox>(form.get(), "CheckBoxRebimentoAutomatico")->setChecked(true);

    // The credentials saved in their dialog ask for a check, which books the new order.
    QTest::mouseClick(find<QPushButton>(form.get(), "SpeedButton2"), Qt::LeftButton);
    auto *dialog = form->findChild<TFCadastroDelivery *>();
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, "EditLogin")->setText(QStringLiteral("loja-nova"));
    find<QLineEdit>(dialog, "EditSenha")->setText(marketplacePassword);
    QTest::mouseClick(find<QPushButton>(dialog, "Button4"), Qt::LeftButton);
    // Waiting also for the check to stop lets its lines be written before the log is read.
    ASSERT_TRUE(waitFor([&] { return markOf("M1") == u"MACHINE" && !form->checkRunning(); }, 20000));
    ASSERT_FALSE(marketplace.requests().isEmpty());
    EXPECT_TRUE(marketplace.requests().first().body.contains(marketplacePassword.toUtf8()))
        << "the marketplace was signed in with the saved password";

    // The confirmation asked by the sign-out is answered yes.
    shown.answer = true;
    QMetaObject::invokeMethod(form.get(), "SpeedButton5Click");
    EXPECT_FALSE(form->vLogado());
    form.reset();

    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("Login na Trevant: dono@pizzaria.com.br")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Credenciais do Aiqfome salvas: usuário loja-nova")));
    EXPECT_TRUE(text.contains(QStringLiteral("Pedido armazenado: aiqfome M1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Logout da Trevant: dono@pizzaria.com.br")));
    const struct
    {
        const char *what;
        QString secret;
    } secrets[] = {
        {"courier password", courierPassword},
        {"marketplace password", marketplacePassword},
        {"marketplace token", QString::fromLatin1(token)},
        {"courier integration key", QString::fromLatin1(config::courierApiKey)},
        {"marketplace client secret", QString::fromLatin1(config::marketplaceClientSecret)},
    };
    // An empty secret is contained in any text, so each is first required to be non-empty.
    for (const auto &s : secrets) {
        SCOPED_TRACE(s.what);
        ASSERT_FALSE(s.secret.isEmpty());
        EXPECT_FALSE(text.contains(s.secret));
    }
}

// With the log folder read-only, two checks must still book M1, the failure must be notified once
// through the tray and never in the second status panel, and no message box may appear.
TEST_F(LoggedWindow, AFolderThatCannotBeWrittenIsNotifiedOnceOutsideTheChecksPanelAndTheWorkGoesOn)
{
    const QString logFolder = folder.file(QStringLiteral("log"));
    // The folder is made beforehand so ReadOnlyFolder has a folder to restrict.
    ASSERT_TRUE(QDir().mkpath(logFolder));
    database.db().execute("INSERT INTO CONFIGDELIVERY (LOGIN,SENHA) VALUES ('loja','pw')");
    database.db().execute("INSERT INTO EMPRESA (IDMACHINE, NOME, EMAIL, SENHA, LAT, LNG, STATUS) "
                          "VALUES ('5', 'Cantina', 'loja@exemplo.com.br', 'pw', '-23', '-51', 'A')");
    marketplace.setReply("POST", "/alfredo/auth/token",
                         FakeReply::json(R"({"data":{"access_token":"tok","expires_in":3600}})"));
    courier.setReply("POST", "/api/integracao/abrirEntrega",
                     FakeReply::json(R"({"response":{"id_mch":"9"}})"));
    offerOrder("M1");
    {
        // Before the log, so that its writer thread has no right to override the modes either.
        const ReadOnlyFolder readOnly(logFolder);
        // Made before the log and the window, so it sees every panel text from the very start.
        StatusPanelWitness witness(
            [this]() -> const QLabel * {
                return form ? form->findChild<QLabel *>(QStringLiteral("StatusPanel1")) : nullptr;
            },
            &logNotice);
        startLog();
        openWindow();
        QStringList notified;
        QObject::connect(form->findChild<TrayIcon *>(), &TrayIcon::notified, form.get(),
                         [&notified](const QString &text) { notified << text; });

        find<QComboBox>(form.get(), "ComboBoxCategorias")->addItems({QStringLiteral("Moto")});
        find<QComboBox>(form.get(), "ComboBoxPagamentos")->addItems({QStringLiteral("Faturado")});
        // The signed-in state is set directly, skipping the courier sign-in, so the two combo
        // boxes above are filled by hand.
        form->setVLogado(true);
        form->Logado(true);
        find<QCheckBox>(form.get(), "CheckBoxRebimentoAutomatico")->setChecked(true);
        // Two checks, so the log is written again after it first failed; the notice must still
        // appear only once.
        for (int check = 0; check < 2; ++check) {
            form->checkSchedule().TimerDeliveryTimer();
            ASSERT_TRUE(waitFor([&] { return !form->checkRunning(); }, 15000));
        }
        EXPECT_EQ(markOf("M1"), u"MACHINE");
        // Flushing, a short wait and one pass of the event loop let a notice still queued arrive
        // before the counts are taken.
        log->flush();
        QTest::qWait(50);
        QCoreApplication::processEvents();

        const auto isNotice = [](const QString &t) {
            return t.startsWith(QStringLiteral("Registro desligado: "));
        };
        EXPECT_EQ(std::count_if(notified.begin(), notified.end(), isNotice), 1)
            << notified.join(u'\n').toStdString();
        // The notice reaches the window through a queued call on logNotice, so it may be delivered
        // at most once.
        EXPECT_LE(witness.noticesDelivered, 1);
        // The second panel stays the check's: it said what the check did, never the log's notice.
        EXPECT_TRUE(witness.texts.contains(QStringLiteral("Aiqfome conectado")))
            << witness.texts.join(u'\n').toStdString();
        EXPECT_EQ(std::count_if(witness.texts.begin(), witness.texts.end(), isNotice), 0);
        // Torn down inside the block, while the folder is still read-only, so the log has no
        // chance to write when it closes.
        form.reset();
        eventlog::install(nullptr);
        log.reset();
    }
    // Once the folder is writable again it must be empty: nothing was written to it while it was
    // read-only.
    EXPECT_TRUE(QDir(logFolder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(shown.shown.isEmpty()) << shown.shown.join(u'\n').toStdString();
}
