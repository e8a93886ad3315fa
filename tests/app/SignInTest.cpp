// The "ENTRAR" action end to end, against a courier platform fake on loopback HTTPS.
#include "BuildConfig.h"
#include "app/TMainForm.h"
#include "board/OrderBoard.h"
#include "board/OrderGrid.h"
#include "common/HttpClient.h"
#include "marketplace/TFCadastroDelivery.h"
#include "support/FakeServices.h"
#include "support/HttpsFake.h"
#include "support/ItemTexts.h"
#include "support/MainWindowHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Builds the company profile that the platform returns from /api/integracao/empresa. status and
// payments are pasted raw between fixed JSON pieces, so callers must pass text that keeps the JSON
// valid. For example, profile("a") yields "status_empresa":"a", which a test expects to be
// refused. The default payment list yields a single entry, Faturado.
QByteArray profile(const char *status = "A", const char *payments = R"(["f","Z"])")
{
    return QByteArray(
               R"({"response":{"id":77,"nome":"Pizzaria Bella","endereco":"Av. Brasil, 100","bairro":"Centro",)"
               R"("cidade":"Maringá","uf":"PR","cep":"87013-000","lat":"-23.4210","lng":"-51.9331",)"
               R"("status_empresa":")") +
           status + R"(","tipos_pagamento":)" + payments +
           R"(,"categorias":[{"nome":"Moto"},{"nome":"Carro"}],"telefone":"44 3000-0000","documento":"123"}})";
}

// Fixture for the sign-in button, driven against one HttpsFake through courierAt.
class SignIn : public ::testing::Test
{
protected:
    SignIn()
    {
        // The window is shown so the panel visibility checks mean something.
        h.form().show();
        // A stored marketplace row, so the credentials dialog stays closed unless a test removes it.
        h.db().execute("INSERT INTO CONFIGDELIVERY (LOGIN,SENHA) VALUES ('loja','x')");
    }

    // Fills both boxes, clicks Button4 and blocks until the button reads ENTRAR again, so every
    // caller sees the finished outcome. this-> is needed because the parameters hide the fixture's
    // members of the same names.
    void signIn(const QString &email, const QString &password)
    {
        this->email->setText(email);
        this->password->setText(password);
        QTest::mouseClick(button, Qt::LeftButton);
        waitForAnswer();
    }

    // The platform is asked on a worker; its answer is in once the connecting state is left.
    void waitForAnswer()
    {
        // Only the button text is watched, since it reads CONECTANDO while the request runs.
        // EXPECT rather than ASSERT lets a timeout be reported while the test still runs its own
        // checks.
        EXPECT_TRUE(waitFor([this] { return button->text() == QStringLiteral("ENTRAR"); }));
    }

    // Each control that the connecting state disables must be enabled again. Tests end with this
    // call so that no outcome can leave the form locked.
    void expectConnectingStateLeft()
    {
        EXPECT_EQ(button->text(), QStringLiteral("ENTRAR"));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(email->isEnabled());
        EXPECT_TRUE(password->isEnabled());
        EXPECT_TRUE(h.find<QCheckBox>("CheckBoxAutoConect")->isEnabled());
    }

    // LabelErro is read at each call, so the text always reflects the latest attempt.
    QString error() const { return h.find<QLabel>("LabelErro")->text(); }

    HttpsFake fake;
    // fake is declared before h so that courierAt receives a server that is already built.
    MainWindowHarness h{courierAt(fake)};
    TMainForm &form = h.form();
    TFCadastroDelivery *dialog = &h.credentialsDialog();
    QLineEdit *email = h.find<QLineEdit>("EditEmail");
    QLineEdit *password = h.find<QLineEdit>("EditSenha");
    QPushButton *button = h.find<QPushButton>("Button4");
    QComboBox *payments = h.find<QComboBox>("ComboBoxPagamentos");
    QComboBox *categories = h.find<QComboBox>("ComboBoxCategorias");
};

} // namespace

TEST_F(SignIn, BothBoxesEmptyIsRefusedWithoutAskingThePlatform)
{
    // Two empty boxes are refused locally with a fixed message, and an empty request list shows
    // that the platform is never asked.
    signIn(QString(), QString());
    EXPECT_EQ(error(), QStringLiteral("Usuário e/ou senhas inválidos."));
    EXPECT_TRUE(fake.requests().isEmpty());
    expectConnectingStateLeft();
}

TEST_F(SignIn, ThePlatformsRefusalIsShownUnchanged)
{
    fake.setReply("GET", "/api/integracao/empresa",
                  FakeReply::json(R"({"errors":[{"message":"Usuário ou senha inválidos"}]})", 401));
    signIn(QStringLiteral("dono@pizzaria.com.br"), QString()); // one box filled: the platform decides
    ASSERT_EQ(fake.requests().size(), 1);
    // The request carries the configured key in the api-key header, and the next check pins its
    // length at 32 bytes.
    EXPECT_EQ(fake.lastRequest().header("api-key"), QByteArray(config::courierApiKey));
    EXPECT_EQ(fake.lastRequest().header("api-key").size(), 32);
    EXPECT_FALSE(error().isEmpty());
    // Only the start "inv" is matched, so the check holds both for the accented reply text and for
    // a reply reduced to ASCII.
    EXPECT_TRUE(error().contains(QStringLiteral("inv"))) << error().toStdString();
    EXPECT_FALSE(form.vLogado());
    EXPECT_TRUE(h.find<QFrame>("PanelLogin")->isVisible());
    // Even a refusal raises the window at least once.
    EXPECT_GE(h.platform.broughtToFront, 1);
    expectConnectingStateLeft();
}

TEST_F(SignIn, AnInactiveCompanyIsRefusedAndItsRowKept)
{
    // The lowercase "a" is not taken as the active status, so the status comparison is
    // case-sensitive.
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile("a")));
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    EXPECT_EQ(error(), QStringLiteral("Empresa inativada pela Trevant"));
    EXPECT_FALSE(form.vLogado());
    // The EMPRESA row written from the refused profile stays in the table.
    EXPECT_EQ(h.db().query("SELECT * FROM EMPRESA").rowCount(), 1);
    expectConnectingStateLeft();
}

TEST_F(SignIn, SuccessShowsTheSignedInFacePurgesOldOrdersAndShowsTheSettingsWithoutSaving)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    // Order times are set relative to now through SQLite's strftime modifiers, so the test does
    // not depend on the clock. :AGE supplies the offset.
    const char *insert = "INSERT INTO PEDIDOS (ORIGEM,IDPEDIDO,DATAHORA) VALUES "
                         "(1,:ID,strftime('%Y-%m-%d %H:%M:%S','now',:AGE))";
    h.db().execute(insert, {{":ID", QStringLiteral("velho")}, {":AGE", QStringLiteral("-49 hours")}});
    h.db().execute(insert, {{":ID", QStringLiteral("novo")}, {":AGE", QStringLiteral("-47 hours")}});
    h.db().execute("INSERT INTO CONFIGURACAO (NOME,SOLICITACAOAUTOMATICO,TEMPOAGENDAMENTO,CATEGORIAPADRAO,"
                   "PAGAMENTOPADRAO,RETORNOPADRAO) VALUES ('PADRAO',1,'','Carro','Dinheiro','Sim')");

    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));

    EXPECT_TRUE(form.vLogado());
    EXPECT_EQ(error(), QString());
    EXPECT_FALSE(h.find<QFrame>("PanelLogin")->isVisible());
    EXPECT_TRUE(h.find<QFrame>("PanelMenu")->isVisible());
    EXPECT_TRUE(h.find<QToolButton>("SpeedButton5")->isVisible());
    EXPECT_EQ(h.find<QLabel>("Label6PEDIDOS")->text(), QStringLiteral("PEDIDOS"));
    EXPECT_EQ(h.find<QLabel>("LabelEmpresa")->text(), QStringLiteral("Pizzaria Bella"));
    // The accented city from the reply is shown without its accent, and the city and state are
    // joined with " - ".
    EXPECT_EQ(h.find<QLabel>("LabelCIDADE")->text(), QStringLiteral("Maringa - PR"))
        << "replies are reduced to ASCII";
    EXPECT_EQ(itemTexts(payments), QStringList{QStringLiteral("Faturado")});
    // Categories keep the order of the reply's categorias array.
    EXPECT_EQ(itemTexts(categories), (QStringList{QStringLiteral("Moto"), QStringLiteral("Carro")}));

    // The stored settings are shown; a payment the company no longer takes falls back to the first.
    EXPECT_EQ(categories->currentText(), QStringLiteral("Carro"));
    // The stored 'Dinheiro' is not among this profile's payments, so the box falls back to its
    // first entry, Faturado.
    EXPECT_EQ(payments->currentText(), QStringLiteral("Faturado"));
    EXPECT_EQ(h.find<QComboBox>("ComboBoxRetorno")->currentText(), QStringLiteral("Sim"));
    // An empty stored TEMPOAGENDAMENTO is shown as 60.
    EXPECT_EQ(h.find<QLineEdit>("ComboBoxAgendar")->text(), QStringLiteral("60"));
    EXPECT_TRUE(h.find<QCheckBox>("CheckBoxRebimentoAutomatico")->isChecked());
    // The row still holds 'Dinheiro', which shows that filling the boxes wrote nothing back.
    EXPECT_EQ(h.db()
                  .query("SELECT TEMPOAGENDAMENTO, PAGAMENTOPADRAO FROM CONFIGURACAO")
                  .text(0, u"PAGAMENTOPADRAO"),
              QStringLiteral("Dinheiro"))
        << "showing the settings saves nothing";

    const ResultSet orders = h.db().query("SELECT IDPEDIDO FROM PEDIDOS");
    // Of the two orders, the one 49 hours old is deleted and the one 47 hours old is kept, so the
    // purge cut-off lies between those ages.
    ASSERT_EQ(orders.rowCount(), 1);
    EXPECT_EQ(orders.text(0, u"IDPEDIDO"), QStringLiteral("novo"));
    // The dialog stays closed because the fixture stored a CONFIGDELIVERY row.
    EXPECT_FALSE(dialog->isVisible());
    expectConnectingStateLeft();
}

TEST_F(SignIn, StoredMinutesAreCorrectedForShowOnly)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    h.db().execute(
        "INSERT INTO CONFIGURACAO (NOME,SOLICITACAOAUTOMATICO,TEMPOAGENDAMENTO) VALUES ('PADRAO',0,'500')");
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    // A stored '500' is shown as 120, and SOLICITACAOAUTOMATICO 0 leaves the box unchecked, while
    // the row still holds '500'.
    EXPECT_EQ(h.find<QLineEdit>("ComboBoxAgendar")->text(), QStringLiteral("120"));
    EXPECT_FALSE(h.find<QCheckBox>("CheckBoxRebimentoAutomatico")->isChecked());
    EXPECT_EQ(h.db().query("SELECT TEMPOAGENDAMENTO FROM CONFIGURACAO").text(0, u"TEMPOAGENDAMENTO"),
              QStringLiteral("500"));
}

TEST_F(SignIn, WithoutMarketplaceCredentialsTheDialogOpensAndTheSignInWaitsForIt)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    // Without this row, the sign-in opens the credentials dialog, and the test is about that case.
    h.db().execute("DELETE FROM CONFIGDELIVERY");
    QString buttonWhileOpen;
    bool wasModal = false;
    // Polls, since the platform call may take a while before the dialog comes up.
    QTimer poll;
    poll.setInterval(20);
    // The dialog opens modally while signIn is waiting, so a 20 ms timer on the UI thread is what
    // sees it. It records the modality and the button text, then closes the dialog to let the
    // sign-in go on. It stops on the first sighting, so only the first opening is recorded.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog->isVisible())
            return;
        poll.stop();
        wasModal = dialog->isModal();
        buttonWhileOpen = button->text();
        dialog->close();
    });
    poll.start();
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    EXPECT_TRUE(wasModal);
    // CONECTANDO while the dialog is open shows that the sign-in waits for the dialog before it
    // leaves the connecting state.
    EXPECT_EQ(buttonWhileOpen, QStringLiteral("CONECTANDO"));
    EXPECT_TRUE(form.vLogado());
    EXPECT_EQ(h.db().query("SELECT * FROM CONFIGDELIVERY").rowCount(), 1) << "the dialog stored an empty row";
    expectConnectingStateLeft();
}

TEST_F(SignIn, ADatabaseErrorAfterThePlatformCallIsShownOnceTheConnectingStateIsLeft)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    // Dropping CONFIGURACAO makes the step after the platform's answer fail inside the database.
    h.db().execute("DROP TABLE CONFIGURACAO");
    QString buttonWhileShown;
    // The button text is recorded at the moment the message appears, which proves that the
    // connecting state was already left by then.
    h.messages.whenShown = [&](const QString &) { buttonWhileShown = button->text(); };
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    // The message may arrive after the button has reset, so it gets its own wait.
    ASSERT_TRUE(waitFor([&] { return !h.messages.shown.isEmpty(); }));
    EXPECT_EQ(buttonWhileShown, QStringLiteral("ENTRAR"));
    ASSERT_EQ(h.messages.shown.size(), 1);
    // The shown message names the missing table.
    EXPECT_TRUE(h.messages.shown.at(0).contains(QStringLiteral("CONFIGURACAO")));
    expectConnectingStateLeft();
}

TEST_F(SignIn, EnterInTheMinutesBoxRepeatsTheSignIn)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    ASSERT_TRUE(form.vLogado());
    // A different payment list in the second reply makes the repeated sign-in visible: this pair
    // yields Pix and Dinheiro.
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile("A", R"(["x","D"])")));
    // Return in the minutes box runs the same sign-in again, and the request count reaching 2
    // confirms it.
    QTest::keyClick(h.find<QLineEdit>("ComboBoxAgendar"), Qt::Key_Return);
    waitForAnswer();
    EXPECT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(itemTexts(payments), (QStringList{QStringLiteral("Pix"), QStringLiteral("Dinheiro")}));

    // A refusal now keeps the signed-in face.
    fake.setReply("GET", "/api/integracao/empresa",
                  FakeReply::json(R"({"errors":[{"message":"bloqueado"}]})", 403));
    // Key_Enter on the password box also signs in again, this time against a 403 refusal.
    QTest::keyClick(password, Qt::Key_Enter);
    waitForAnswer();
    EXPECT_EQ(fake.requests().size(), 3);
    // A refusal while signed in keeps the signed-in state and the menu panel.
    EXPECT_TRUE(form.vLogado());
    EXPECT_TRUE(h.find<QFrame>("PanelMenu")->isVisible());
}

// Enter in the minutes box signs in again from the signed-in face: until the platform answers,
// "Deslogar", the switch, the lists and the cards take nothing; a sign-out meanwhile stays.
TEST_F(SignIn, ARepeatedSignInHoldsTheFaceStillAndALateAnswerNeverUndoesASignOut)
{
    fake.setReply("GET", "/api/integracao/empresa", FakeReply::json(profile()));
    signIn(QStringLiteral("dono@pizzaria.com.br"), QStringLiteral("s3nh@"));
    ASSERT_TRUE(form.vLogado());
    // These controls must be disabled while the repeated sign-in runs and enabled again
    // afterwards: the sign-out button, the automatic checkbox, the three lists and the order grid.
    QWidget *const held[] = {h.find<QToolButton>("SpeedButton5"),
                             h.find<QCheckBox>("CheckBoxRebimentoAutomatico"),
                             payments,
                             h.find<QComboBox>("ComboBoxCategorias"),
                             h.find<QComboBox>("ComboBoxRetorno"),
                             h.board().grid()};
    FakeReply slow = FakeReply::json(profile());
    // HangBeforeReply holds the request open until release(), so the test can act while the answer
    // is pending.
    slow.behaviour = FakeReply::Behaviour::HangBeforeReply;
    fake.setReply("GET", "/api/integracao/empresa", slow);

    QTest::keyClick(h.find<QLineEdit>("ComboBoxAgendar"), Qt::Key_Return);
    // Waiting for the second request to arrive ensures the sign-in is under way before the
    // disabled controls are checked.
    ASSERT_TRUE(waitFor([&] { return fake.requests().size() == 2; }));
    for (QWidget *w : held)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // Signed out while the answer is on its way.
    h.messages.answer = true;
    // The slot is invoked by name through the meta-object system, and vLogado must turn false at
    // once.
    QMetaObject::invokeMethod(&form, "SpeedButton5Click");
    ASSERT_FALSE(form.vLogado());
    // release() lets the accepting reply arrive only after the sign-out.
    fake.release();
    waitForAnswer();
    // The extra processEvents() runs any result the worker has queued, so the check below sees
    // whether a late acceptance was applied.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.vLogado()) << "the late acceptance signed in again";
    // The held controls come back enabled even though the late answer is discarded.
    for (QWidget *w : held)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(SignIn, TheWindowKeepsRunningWhileThePlatformIsSlowToAnswer)
{
    FakeReply slow = FakeReply::json(profile());
    slow.behaviour = FakeReply::Behaviour::HangBeforeReply;
    fake.setReply("GET", "/api/integracao/empresa", slow);
    email->setText(QStringLiteral("dono@pizzaria.com.br"));
    password->setText(QStringLiteral("s3nh@"));
    // A plain click is used here because signIn() would block until the answer arrives.
    QTest::mouseClick(button, Qt::LeftButton);

    // The UI thread's timers tick while the request waits for its answer.
    int ticks = 0;
    // A 5 ms probe on the UI thread must tick at least 10 times while the request hangs, which
    // proves the request does not block the event loop.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&ticks] { ++ticks; });
    probe.start(5);
    ASSERT_TRUE(waitFor([&] { return fake.requests().size() == 1 && ticks >= 10; }));
    EXPECT_EQ(button->text(), QStringLiteral("CONECTANDO"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(email->isEnabled());
    EXPECT_FALSE(form.vLogado());
    // A second "ENTRAR" meanwhile (Enter in the minutes box, which stays enabled) asks nothing more.
    QTest::keyClick(h.find<QLineEdit>("ComboBoxAgendar"), Qt::Key_Return);

    fake.release();
    waitForAnswer();
    // After release() the request count is still 1, so the Return pressed during the connecting
    // state sent nothing.
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(form.vLogado());
    expectConnectingStateLeft();
}
