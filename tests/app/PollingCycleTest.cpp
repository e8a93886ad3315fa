// The marketplace check as the main window drives it: timers, status bar and notice line.
#include "app/CheckSchedule.h"
#include "app/TMainForm.h"
#include "common/HttpClient.h"
#include "marketplace/TFCadastroDelivery.h"
#include "support/FakeServices.h"
#include "support/HttpsFake.h"
#include "support/MainWindowHarness.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Fixture that passes two HttpsFake servers, one named courier and one named marketplace, to
// MainWindowHarness through servicesAt. It then finds the schedule's widgets and timers by object
// name, so that each test can fire timer handlers by hand instead of waiting for them.
class PollingCycle : public ::testing::Test
{
protected:
    // The window is shown here because a child widget reports isVisible() only once its top-level
    // window is shown, and the panel and dialog checks depend on that.
    PollingCycle() { h.form().show(); }

    // The check runs on its worker; its end re-arms the timers on this thread.
    bool waitForCheck()
    {
        // Polls for up to 15 seconds and returns false on a timeout. Callers wrap it in
        // ASSERT_TRUE so that a check that never ends stops the test before it reads timer state.
        return waitFor([&] { return !h.form().checkRunning(); }, 15000);
    }

    HttpsFake courier;
    HttpsFake marketplace;
    // Members are built in declaration order, so both servers already exist when servicesAt reads
    // them, and the widget pointers below are looked up only after the window exists.
    MainWindowHarness h{servicesAt(courier, marketplace)};
    TMainForm &form = h.form();
    QLineEdit *minutes = h.find<QLineEdit>("ComboBoxAgendar");
    QTimer *delivery = h.find<QTimer>("TimerDelivery");
    QTimer *countdown = h.find<QTimer>("TimerCountDelivery");
    QLabel *panel0 = h.find<QLabel>("StatusPanel0");
    QLabel *panel1 = h.find<QLabel>("StatusPanel1");
};

} // namespace

TEST_F(PollingCycle, SignedOutTheCycleOnlyCountsDownEveryFiveSeconds)
{
    // The box is emptied so the test can show that a tick with no value puts the default of 120
    // minutes back.
    minutes->clear();
    // When signed out, a tick only re-arms TimerDelivery at 5000 ms and starts the countdown, and
    // nothing is sent to the marketplace.
    form.checkSchedule().TimerDeliveryTimer();
    EXPECT_EQ(minutes->text(), QStringLiteral("120"));
    EXPECT_EQ(delivery->interval(), 5000);
    EXPECT_TRUE(delivery->isActive());
    EXPECT_TRUE(countdown->isActive());
    // Each countdown tick takes one second off the 5-second cycle. The first tick shows 4, and by
    // the fourth tick the panel has moved on to the checking text.
    form.checkSchedule().TimerCountDeliveryTimer();
    EXPECT_EQ(panel0->text(), QStringLiteral("Proxima Verificação em 4 segundos"));
    form.checkSchedule().TimerCountDeliveryTimer();
    form.checkSchedule().TimerCountDeliveryTimer();
    form.checkSchedule().TimerCountDeliveryTimer();
    EXPECT_EQ(panel0->text(), QStringLiteral("Verificando..."));
    // An empty request list shows that the signed-out cycle never reaches the marketplace server.
    EXPECT_TRUE(marketplace.requests().isEmpty());
}

TEST_F(PollingCycle, ASignedInCheckRunsOnItsWorkerAndReArmsTheTimers)
{
    h.signInFace();
    // When signed in, the tick hands the check to a worker. checkRunning() turns true, the minutes
    // box is disabled and TimerDelivery stays stopped until the worker's end re-arms it.
    form.checkSchedule().TimerDeliveryTimer();
    EXPECT_TRUE(form.checkRunning());
    EXPECT_FALSE(minutes->isEnabled()) << "the minutes box holds still during a check";
    EXPECT_FALSE(delivery->isActive());
    // If this second tick started a check, a second worker would be running, and the re-arm checks
    // below would race with it.
    form.checkSchedule().TimerDeliveryTimer(); // a tick during the check starts nothing
    ASSERT_TRUE(waitForCheck());
    // With no CONFIGDELIVERY row, the second status panel is left on the integration-check text.
    EXPECT_EQ(panel1->text(), QStringLiteral("Verificando integração")) << "no credentials row";
    EXPECT_TRUE(minutes->isEnabled());
    EXPECT_TRUE(delivery->isActive());
    // After a signed-in check the cycle is 30000 ms, so the countdown starts from 30 and its first
    // tick shows 29.
    EXPECT_EQ(delivery->interval(), 30000);
    EXPECT_TRUE(countdown->isActive());
    form.checkSchedule().TimerCountDeliveryTimer();
    EXPECT_EQ(panel0->text(), QStringLiteral("Proxima Verificação em 29 segundos")) << "counting from 30";
}

TEST_F(PollingCycle, RefusedMarketplaceCredentialsShowTheNoticeAndArmTheDialog)
{
    // Stores a marketplace row with a wrong password, and the marketplace's token endpoint answers
    // it with 401.
    h.db().execute(
        "INSERT INTO CONFIGDELIVERY (IDORIGEM,ORIGEM,LOGIN,SENHA) VALUES (1,'AIQFOME','loja','errada')");
    marketplace.setReply(
        "POST", "/alfredo/auth/token",
        FakeReply::json(R"({"error":"invalid_grant","message":"Credenciais inválidas"})", 401));
    h.signInFace();
    form.checkSchedule().TimerDeliveryTimer();
    ASSERT_TRUE(waitForCheck());
    // One refusal shows up in three places: the status panel, the visible LabelAvisos notice and
    // an armed TimerCadastroEntrega, which the next test shows opening the credentials dialog.
    EXPECT_EQ(panel1->text(), QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));
    const QLabel *notice = h.find<QLabel>("LabelAvisos");
    EXPECT_EQ(notice->text(), QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(h.find<QTimer>("TimerCadastroEntrega")->isActive());
}

// The credentials dialog as the main window opens it and hears from it.
TEST_F(PollingCycle, TheCredentialsDialogOpensFromTheButtonAndTheTimerAndSavingAsksForACheckNow)
{
    TFCadastroDelivery &dialog = h.credentialsDialog();
    QLabel *notice = dialog.findChild<QLabel *>(QStringLiteral("Label3"));
    QLineEdit *login = dialog.findChild<QLineEdit *>(QStringLiteral("EditLogin"));
    // TimerCadastroEntrega is started first so the test can see that its handler stops it, which
    // makes each arming open the dialog once.
    QTimer *opener = h.find<QTimer>("TimerCadastroEntrega");

    opener->start();
    // The handler is called directly. It opens the dialog non-modal, copies the refusal text into
    // the dialog's Label3 and asks the platform exactly once to bring the window to the front.
    form.TimerCadastroEntregaTimer();
    EXPECT_FALSE(opener->isActive());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(notice->text(), QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));
    EXPECT_EQ(h.platform.broughtToFront, 1);

    // Shown again while open: only to the front, typed text kept, the notice emptied.
    login->setText(QStringLiteral("restaurante"));
    h.signInFace();
    QTest::mouseClick(h.find<QPushButton>("SpeedButton2"), Qt::LeftButton);
    // Showing the dialog again while it is open only raises it. The notice is emptied, and the
    // login typed before the click is kept.
    EXPECT_EQ(notice->text(), QString());
    EXPECT_EQ(login->text(), QStringLiteral("restaurante"));

    // Saving, with the countdown far from its end: the next check is due at once.
    delivery->setInterval(30000);
    delivery->stop();
    // Saving closes the dialog, writes the typed login into CONFIGDELIVERY and restarts
    // TimerDelivery at 1 ms, so the next check is due on the next pass of the event loop.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button4")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(delivery->isActive());
    EXPECT_EQ(delivery->interval(), 1);
    EXPECT_EQ(h.db().query("SELECT LOGIN FROM CONFIGDELIVERY").text(0, u"LOGIN"),
              QStringLiteral("restaurante"));
}
