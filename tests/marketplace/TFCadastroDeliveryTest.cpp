/*
 * Drives the credentials dialog TFCadastroDelivery against a test database and checks what each
 * way of opening, saving or closing it writes to CONFIGDELIVERY, and when it emits
 * credentialsSaved. The fixture builds the dialog over a credentials store on that database with
 * recording message boxes. It finds child widgets by object name and renders the table as one
 * comparable string. Tests open the dialog through showNotice or showModal, then type, click or
 * call Button4Click directly. They compare the rows string, the signal count, focus and
 * visibility.
 */
#include "marketplace/TFCadastroDelivery.h"

#include "support/RecordingMessageBoxes.h"
#include "support/TestDatabase.h"
#include "ui/ImageCollection.h"
#include "ui/PictureView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

using namespace brisfold;
using namespace brisfold::test;

namespace {

class CredentialsDialog : public ::testing::Test
{
protected:
    QString rows()
    {
        // Each row renders as IDORIGEM|ORIGEM|LOGIN|SENHA|TOKEN, and rows are joined by ';' in ID
        // order. Null or empty columns give empty fields, so one blank row reads "||||".
        const ResultSet r = t.db().query("SELECT * FROM CONFIGDELIVERY ORDER BY ID");
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out.append(r.text(i, u"IDORIGEM") + u'|' + r.text(i, u"ORIGEM") + u'|' + r.text(i, u"LOGIN") +
                       u'|' + r.text(i, u"SENHA") + u'|' + r.text(i, u"TOKEN"));
        return out.join(u';');
    }

    template <typename T> T *find(const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A missing widget still fails the test but returns null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TestDatabase t;
    RecordingMessageBoxes messages;
    ImageCollection images;
    // Member order matters here. The database must exist before the store uses it, and the spy and
    // widget lookups below need the dialog to be built first.
    TFCadastroDelivery dialog{MarketplaceCredentialsStore(t.db()), messages, images};
    QSignalSpy saved{&dialog, &TFCadastroDelivery::credentialsSaved};
    QLabel *notice = find<QLabel>("Label3");
    QLineEdit *login = find<QLineEdit>("EditLogin");
    QLineEdit *password = find<QLineEdit>("EditSenha");
};

} // namespace

// Typing happens before the first showing to prove that the showing does not clear the boxes when
// the table holds no row.
TEST_F(CredentialsDialog, FirstShowingStoresAnEmptyRowAndTheCloseBoxSavesNothing)
{
    login->setText(QStringLiteral("digitado"));
    dialog.showNotice(QString());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cadastro"));
    EXPECT_EQ(find<PictureView>("VirtualImage1")->position(), 7) << "the marketplace's logo";
    EXPECT_EQ(rows(), QStringLiteral("||||"));
    EXPECT_EQ(login->text(), QStringLiteral("digitado")) << "the boxes keep what they held";
    dialog.close();
    EXPECT_EQ(rows(), QStringLiteral("||||"));
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(CredentialsDialog, SavingStoresTheFirstRowAndAsksForAnImmediateCheck)
{
    t.db().execute("INSERT INTO CONFIGDELIVERY (IDORIGEM,ORIGEM,LOGIN,SENHA,TOKEN) VALUES "
                   "(1,'AIQFOME','velho','v','tok')");
    // A second row that must stay as it is: only the first row by ID is loaded and rewritten.
    t.db().execute("INSERT INTO CONFIGDELIVERY (LOGIN) VALUES ('segunda')");
    dialog.showNotice(QString());
    EXPECT_EQ(login->text(), QStringLiteral("velho"));
    EXPECT_EQ(password->text(), QStringLiteral("v"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    login->setText(QStringLiteral("restaurante"));
    password->clear();
    QTest::mouseClick(find<QPushButton>("Button4"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // The cleared password is stored as empty, while the first row's IDORIGEM, ORIGEM and TOKEN
    // are kept and the second row is untouched.
    EXPECT_EQ(rows(), QStringLiteral("1|AIQFOME|restaurante||tok;||segunda||"));
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(CredentialsDialog, EnterInUsuarioMovesToSenhaAndOnlyEnterThereSaves)
{
    dialog.showNotice(QString());
    // Focus and key events only reach a window that is exposed and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    login->setFocus();
    QTest::keyClicks(login, QStringLiteral("restaurante"));
    // Return in the login box only moves focus. The password box uses Key_Enter to show that both
    // keys save there.
    QTest::keyClick(login, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter in Usuario saves nothing";
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(password->hasFocus());
    QTest::keyClicks(password, QStringLiteral("segredo"));
    QTest::keyClick(password, Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(saved.count(), 1);
    // A save into the row created blank by the showing fills IDORIGEM 1 and the origin name, with
    // TOKEN left empty.
    EXPECT_EQ(rows(), QStringLiteral("1|AIQFOME|restaurante|segredo|"));
}

// Restoring the minimised dialog is no new showing: what was typed stays.
TEST_F(CredentialsDialog, ARestoreFromTheMinimisedStateKeepsWhatWasTyped)
{
    t.db().execute("INSERT INTO CONFIGDELIVERY (LOGIN,SENHA) VALUES ('velho','v')");
    dialog.showNotice(QString());
    login->setText(QStringLiteral("novo"));
    // A spontaneous show event looks like the window system's restore. A reload at this point
    // would replace "novo" with the stored "velho".
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // Through notify(), which keeps the event spontaneous as the window system's would be.
    qApp->notify(&dialog, &restored);
    EXPECT_EQ(login->text(), QStringLiteral("novo"));
    dialog.close();
}

TEST_F(CredentialsDialog, ARowGoneSinceTheShowingIsStoredAnew)
{
    dialog.showNotice(QString());
    // The row inserted by the showing is deleted, so the save has to insert a new row rather than
    // update nothing.
    t.db().execute("DELETE FROM CONFIGDELIVERY");
    login->setText(QStringLiteral("loja"));
    dialog.Button4Click();
    EXPECT_EQ(rows(), QStringLiteral("1|AIQFOME|loja||"));
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(CredentialsDialog, ADatabaseErrorIsReportedAndTheDialogStaysOpen)
{
    dialog.showNotice(QString());
    // The trigger aborts every UPDATE, and the showing has already created a row, so the save
    // fails and its message should carry the trigger's text.
    t.db().execute("CREATE TRIGGER recusa BEFORE UPDATE ON CONFIGDELIVERY BEGIN "
                   "SELECT RAISE(ABORT, 'disco cheio'); END");
    dialog.Button4Click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().contains(QStringLiteral("disco cheio")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(saved.count(), 0) << "the polling cycle is not touched";
}

TEST_F(CredentialsDialog, TheNoticeLineFollowsTheOpener)
{
    dialog.showNotice(QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));
    EXPECT_EQ(notice->text(), QStringLiteral("LOGIN E SENHA AIQFOME INCORRETO"));

    // Shown again while open: only to the front, typed text kept.
    login->setText(QStringLiteral("meio digitado"));
    // A second showNotice while the dialog is open replaces the notice line, here with an empty
    // one, and reloads nothing.
    dialog.showNotice(QString());
    EXPECT_EQ(notice->text(), QString());
    EXPECT_EQ(login->text(), QStringLiteral("meio digitado"));
}

TEST_F(CredentialsDialog, TheModalOpeningReturnsOnlyWhenClosed)
{
    bool wasModal = false;
    // showModal runs its own event loop and returns only when the dialog closes, so the checks and
    // the save have to run from a timer inside that loop. Button4Click closes the dialog and lets
    // showModal return.
    QTimer::singleShot(50, [&] {
        wasModal = dialog.isModal() && dialog.isVisible();
        login->setText(QStringLiteral("modal"));
        dialog.Button4Click();
    });
    dialog.showModal();
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(rows(), QStringLiteral("1|AIQFOME|modal||"));
}

TEST_F(CredentialsDialog, HasACloseBoxOnlyAFixedSizeAndOpensInTheMiddleOfTheScreen)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // Over a parent window in the corner, and again after being moved away.
    QWidget parent;
    parent.move(0, 0);
    parent.show();
    // The flags are passed again because setParent alone would reset them and turn the dialog into
    // a child widget.
    dialog.setParent(&parent, dialog.windowFlags());
    // The second opening starts from the moved position, which shows that the dialog is centred
    // again at each showing.
    for (int opening = 0; opening < 2; ++opening) {
        dialog.showNotice(QString());
        ASSERT_TRUE(dialog.isVisible());
        const QPoint offCentre =
            dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
        // A two-pixel tolerance allows for rounding when the frame is centred.
        EXPECT_LE(offCentre.manhattanLength(), 2) << "opening " << opening;
        dialog.close();
        dialog.move(5, 5);
    }
    // The dialog is detached before the local parent is destroyed, because the parent would
    // otherwise delete the dialog, which the fixture also owns.
    dialog.setParent(nullptr, dialog.windowFlags());
}
