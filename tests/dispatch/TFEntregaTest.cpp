// The dispatch dialog against a courier platform fake on loopback HTTPS and a real database.
#include "dispatch/TFEntrega.h"

#include "common/HttpClient.h"
#include "cycle/MarketplaceCheck.h"
#include "dispatch/CourierBooking.h"
#include "store/CancelledOrdersStore.h"
#include "store/DispatchClaim.h"
#include "support/HttpsFake.h"
#include "support/ItemTexts.h"
#include "support/Orders.h"
#include "support/QuietCheckEvents.h"
#include "support/SettableClock.h"
#include "support/TestDatabase.h"
#include "support/WaitFor.h"
#include "ui/MessageBoxes.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

using namespace brisfold;
using namespace brisfold::test;

namespace {

// Tests drive the TFEntrega dispatch dialog against an HttpsFake that serves the courier
// platform's estimate and booking endpoints on loopback HTTPS, backed by a TestDatabase file
// opened twice: once by the fixture to set up and check rows, and once as the program's own
// connection that the dialog and the automatic dispatch use. Each test opens an order as the board
// does (load, show, settle) or through openFor's modal loop, then changes the combo boxes and
// clicks buttons. It checks the recorded requests, the order's ID_MCH mark, the ENTREGAS row and
// the texts captured by WitnessingMessageBoxes. The dialog asks the platform on a worker and
// disables its controls meanwhile, so every step that sends a request is followed by settle before
// its outcome is read.
const QByteArray estimatePath = "/api/integracao/estimarEntrega";
const QByteArray bookingPath = "/api/integracao/abrirEntrega";

// The fee is spliced into the JSON unquoted, so callers pass either a bare number such as "12.50"
// or a quoted string such as R"("9,90")". The fee label then shows it as written: "R$ 12.50" or
// "R$ 9,90".
QByteArray estimate(const char *fee)
{
    return QByteArray(R"({"response":{"estimativa_valor":)") + fee +
           R"(,"desejado":{"lat":"-23.41","lng":"-51.92"}}})";
}

// Records each message with whether the dialog was still on screen when it was shown, and
// answers Yes/No questions from a queue, No once it runs out.
class WitnessingMessageBoxes final : public MessageBoxes
{
public:
    // dialogVisible grows in step with shown, one entry per message. This lets a test tell whether
    // a message came before or after the dialog closed, as the success report must come after.
    void showMessage(QWidget *, const QString &text) override
    {
        shown.append(text);
        dialogVisible.append(dialog && dialog->isVisible());
    }
    // Always answers No and records nothing, so any code path that would use this question neither
    // books nor shows up in asked.
    bool PerguntaComTempo(QWidget *, const QString &) override { return false; }
    // The question is recorded first, then the whileAsking hook runs, then the next queued answer
    // is taken. An empty queue answers No, so an unexpected extra question never books anything.
    bool askYesNo(QWidget *, const QString &text) override
    {
        asked.append(text);
        // The hook is cleared before it is called, so it fires for the first question only, even
        // if the code asks again during or after it.
        if (whileAsking)
            std::exchange(whileAsking, nullptr)();
        return !yesNoAnswers.isEmpty() && yesNoAnswers.takeFirst();
    }
    // Records the buttons as well as the text, so a test can check the labels and their order. A
    // queued index picks a button; once the queue is empty the caller's fallback is returned,
    // which stands for Escape or the close box.
    int askChoice(QWidget *, const QString &text, const QStringList &buttons, int fallback) override
    {
        asked.append(text);
        choiceButtons = buttons;
        return choiceAnswers.isEmpty() ? fallback : choiceAnswers.takeFirst();
    }

    // The dialog whose visibility showMessage samples. Tests that build their own TFEntrega point
    // this at it and set it back to the fixture's dialog before they end.
    QWidget *dialog = nullptr;
    QStringList shown;
    QList<bool> dialogVisible;
    QStringList asked;
    QList<bool> yesNoAnswers;
    QList<int> choiceAnswers; // button indexes; the fallback (Escape, the close box) once they run out
    QStringList choiceButtons;
    std::function<void()> whileAsking; // what happens elsewhere while the first question is open
};

// The question asked when the order's ID_MCH already reads MACHINE; despiteDelivered is the one
// asked when it reads JA ENTREGUE, as the marked-order tests below pair them.
const QString anotherCourier =
    QStringLiteral("Este pedido já tem entregador solicitado. Solicitar outro entregador?");
const QString despiteDelivered =
    QStringLiteral("Este pedido foi marcado como já entregue. Solicitar entregador mesmo assim?");

class Dispatch : public ::testing::Test
{
protected:
    // The CA file is set before any request, so the HTTP client accepts the fake's loopback
    // certificate. The opened and closed signals drive boardHeld as the main window's board
    // refresh would. The company row and one order are then written, and the two endpoints get
    // default good replies: a 12.50 estimate and booking id 991.
    Dispatch()
    {
        HttpClient::setExtraCaFile(HttpsFake::caFile());
        messages.dialog = &dialog;
        // As the main window does with its board: held while the dialog is open.
        QObject::connect(&dialog, &TFEntrega::opened, [this] { boardHeld = true; });
        QObject::connect(&dialog, &TFEntrega::closed, [this] { boardHeld = false; });

        // Per the first test, these codes give the payment list Pix, Dinheiro and the category
        // list Moto, Carro. The dialog reads them when an order is opened, so rewriting the row
        // later changes the next opening.
        setCompany(QStringLiteral("[x] [Z] [D] "), QStringLiteral("[Moto] [Carro] "));
        orderId = addOrder(QStringLiteral("12345"));
        fake.setReply("GET", estimatePath, FakeReply::json(estimate("12.50")));
        fake.setReply("POST", bookingPath, FakeReply::json(R"({"response":{"id_mch":991}})"));
    }

    // The program's own connection, on which the dialog and the automatic dispatch take their
    // claims; the fixture's second one sets up and checks rows.
    static Database &openProgramDb(Database &db, const QString &path)
    {
        // This uses EXPECT rather than ASSERT because it runs in a member initializer and returns
        // a value, where gtest's ASSERT macros cannot be used. A failed open is reported and the
        // test goes on.
        EXPECT_TRUE(db.open(path));
        return db;
    }

    // Only the base URL is set; every other courier setting keeps its default.
    CourierSettings courierAt(const QString &baseUrl) const
    {
        CourierSettings settings;
        settings.baseUrl = baseUrl;
        return settings;
    }

    // A missing child is reported with its name, and null is returned.
    template <typename T> T *find(const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Replaces the single EMPRESA row. IDMACHINE 77 comes back as empirical empresa_id in the
    // booking body, and the address and LAT/LNG fields become the estimate's and booking's
    // starting point.
    void setCompany(const QString &payments, const QString &categories)
    {
        t.db().execute("DELETE FROM EMPRESA");
        t.db().execute(
            "INSERT INTO EMPRESA (IDMACHINE,NOME,ENDERECO,BAIRRO,CIDADE,UF,CEP,LAT,LNG,STATUS,"
            "TIPOSPAGAMENTOS,CATEGORIAS,EMAIL,SENHA) VALUES ('77','Pizzaria Bella','Av. Brasil, 100',"
            "'Centro','Maringá','PR','87013-000','-23.4210','-51.9331','A',:P,:C,"
            "'dono@pizzaria.com.br','s3nh@')",
            {{":P", payments}, {":C", categories}});
    }

    // Returns the row's ID, not the IDPEDIDO number. The customer's quotes and the address's
    // ampersand check that the query string and the JSON body carry such characters intact.
    qint64 addOrder(const QString &number)
    {
        return insertOrder(t.db(), {.IDPEDIDO = number,
                                    .CLIENTE = QStringLiteral("Zé \"Bigode\""),
                                    .TELEFONE = QStringLiteral("44 99999-0000"),
                                    .ENDERECO = QStringLiteral("Rua São João, 45 & fundos"),
                                    .LATITUDE = QStringLiteral("-23.40"),
                                    .LONGITUDE = QStringLiteral("-51.90"),
                                    .age = QStringLiteral("+0 seconds")});
    }

    // The order as the board hands it over, shown without the modal loop, so the test can act on
    // the open dialog.
    void open(qint64 id) { open(id, dialog); }
    // The order is read on the fixture's connection and handed to load together with the time
    // text, which goes to the time label unchanged. ASSERT_TRUE here only leaves this helper, not
    // the test.
    void open(qint64 id, TFEntrega &target)
    {
        const std::optional<DispatchOrder> order = OrderStore(t.db()).order(id);
        ASSERT_TRUE(order.has_value());
        target.load(*order, QStringLiteral("\U0001F552 15/03/2024 12:00"));
        target.show();
        settle(target);
    }

    // The platform is asked on a worker; its answer is in once the buttons are back.
    static void settle(TFEntrega &target)
    {
        // Button4 is the booking button. Its coming back enabled is the sign that the worker's
        // answer has been applied to the dialog.
        auto *button = target.findChild<QPushButton *>(QStringLiteral("Button4"));
        EXPECT_TRUE(waitFor([button] { return button->isEnabled(); }));
    }
    void settle() { settle(dialog); }

    // A click on one of the dialog's buttons, and the platform's answer to it.
    void click(QPushButton *button)
    {
        // A real mouse click, so the button's enabled state matters: a disabled button ignores it.
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Matches the endpoint path whether or not a query string is appended to it, keeping the
    // fake's recording order.
    QList<RecordedRequest> requests(const QByteArray &path) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : fake.requests())
            if (r.path == path || r.path.startsWith(path + '?'))
                out.append(r);
        return out;
    }

    QString mark(qint64 id)
    {
        // An order that was never marked compares equal to QString() in the tests below.
        return t.db().query("SELECT ID_MCH FROM PEDIDOS WHERE ID = :ID", {{":ID", id}}).text(0, u"ID_MCH");
    }

    HttpsFake fake;
    TestDatabase t;
    Database programDb;
    WitnessingMessageBoxes messages;
    // The clock is fixed a little before midnight so that delays cross into the next day. 120
    // minutes gives 16/03/2024 01:30, and 45 minutes gives 00:15, with the seconds dropped.
    SettableClock clock{QDateTime(QDate(2024, 3, 15), QTime(23, 30, 59))};
    QWidget window; // stands for the main window
    // This relies on member declaration order. fake, t, programDb, messages, clock and window are
    // all declared above and so exist before this initializer runs; it opens programDb on t's file
    // and takes fake's base URL. Moving the dialog above any of them would hand it unbuilt
    // objects.
    TFEntrega dialog{CompanyStore(openProgramDb(programDb, t.path())),
                     OrderStore(programDb),
                     courierAt(fake.baseUrl()),
                     QStringLiteral("chave"),
                     messages,
                     clock,
                     &window};
    bool boardHeld = false;
    qint64 orderId = 0;

    // These run after dialog is built, since they are declared after it, so findChild can already
    // see the widgets.
    QLabel *orderLine = find<QLabel>("Label_IDPEDIDO");
    QLabel *timeLine = find<QLabel>("LabelDATAHORA");
    QLabel *customerLine = find<QLabel>("Label6CLIENTE");
    QLabel *addressLine = find<QLabel>("LabelENDERECO");
    QComboBox *categories = find<QComboBox>("ComboBoxCategorias");
    QComboBox *payments = find<QComboBox>("ComboBoxPagamentos");
    QComboBox *delays = find<QComboBox>("ComboBoxAgendar");
    QComboBox *returns = find<QComboBox>("ComboBoxRetorno");
    QLabel *fee = find<QLabel>("Label1");
    QPushButton *delivered = find<QPushButton>("Button1");
    QPushButton *book = find<QPushButton>("Button4");
};

// Decodes fully and keeps both the order and the empty values. Tests can therefore compare the
// whole list or pick by position: 10 is lat_desejado, 13 is categoria_nome and 14 is com_retorno.
QList<QPair<QString, QString>> queryItems(const RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.query)).queryItems(QUrl::FullyDecoded);
}

} // namespace

// The checks before open cover what construction alone sets up. After opening, exactly one
// estimate goes out, with the fifteen parameters in a fixed order, and its fee replaces the R$0,00
// placeholder without any message.
TEST_F(Dispatch, ShowingFillsTheWindowAsksTheEstimateWithTheDialogsValuesAndShowsTheFee)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Solicitar entrega"));
    EXPECT_EQ(dialog.size(), QSize(405, 393));
    EXPECT_EQ(fee->text(), QStringLiteral("R$0,00"));
    const QStringList delayItems = itemTexts(delays);
    // The delay list runs from 5 to 120 minutes in 23 steps, skipping 40.
    EXPECT_EQ(delayItems.size(), 23);
    EXPECT_EQ(delayItems.indexOf(QStringLiteral("35")) + 1, delayItems.indexOf(QStringLiteral("45")))
        << "no 40";
    EXPECT_EQ(delayItems.last(), QStringLiteral("120"));
    EXPECT_EQ(delays->currentText(), QStringLiteral("5"));
    EXPECT_EQ(itemTexts(returns), (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
    EXPECT_EQ(returns->currentText(), QStringLiteral("Não"));

    open(orderId);

    EXPECT_EQ(orderLine->text(), QStringLiteral("\U0001F9FE aiqfome 12345"));
    EXPECT_EQ(customerLine->text(), QStringLiteral("\U0001F464 Zé \"Bigode\""));
    EXPECT_EQ(addressLine->text(), QStringLiteral("\U0001F4CD Rua São João, 45 & fundos"));
    // Of the three codes in "[x] [Z] [D] ", only two produce entries, as the attached message
    // says.
    EXPECT_EQ(itemTexts(payments), (QStringList{QStringLiteral("Pix"), QStringLiteral("Dinheiro")}))
        << "lower-case code shown, unknown code skipped";
    EXPECT_EQ(payments->currentText(), QStringLiteral("Pix"));
    EXPECT_EQ(itemTexts(categories), (QStringList{QStringLiteral("Moto"), QStringLiteral("Carro")}));

    const QList<RecordedRequest> asked = requests(estimatePath);
    ASSERT_EQ(asked.size(), 1);
    // The destination's district, city and state equal the company's. latlng_paradas is sent empty
    // but present, and com_retorno is the literal text false.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("endereco_partida"), QStringLiteral("Av. Brasil, 100")},
        {QStringLiteral("bairro_partida"), QStringLiteral("Centro")},
        {QStringLiteral("cidade_partida"), QStringLiteral("Maringá")},
        {QStringLiteral("estado_partida"), QStringLiteral("PR")},
        {QStringLiteral("lat_partida"), QStringLiteral("-23.4210")},
        {QStringLiteral("lng_partida"), QStringLiteral("-51.9331")},
        {QStringLiteral("endereco_desejado"), QStringLiteral("Rua São João, 45 & fundos")},
        {QStringLiteral("bairro_desejado"), QStringLiteral("Centro")},
        {QStringLiteral("cidade_desejado"), QStringLiteral("Maringá")},
        {QStringLiteral("estado_desejado"), QStringLiteral("PR")},
        {QStringLiteral("lat_desejado"), QStringLiteral("-23.40")},
        {QStringLiteral("lng_desejado"), QStringLiteral("-51.90")},
        {QStringLiteral("latlng_paradas"), QString()},
        {QStringLiteral("categoria_nome"), QStringLiteral("Moto")},
        {QStringLiteral("com_retorno"), QStringLiteral("false")},
    };
    EXPECT_EQ(queryItems(asked.first()), expected);
    // The key given to the dialog's constructor travels in the api-key header.
    EXPECT_EQ(asked.first().header("api-key"), QByteArray("chave"));

    EXPECT_EQ(fee->text(), QStringLiteral("R$ 12.50")) << "the fee as the platform wrote it";
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(Dispatch, AFailedEstimateIsShownAndLeavesTheLastFee)
{
    // A 422 whose errors array carries a message: the message must reach the user while the fee
    // stays at its placeholder.
    fake.setReply("GET", estimatePath,
                  FakeReply::json(R"({"errors":[{"message":"Endereço fora da área"}]})", 422));
    open(orderId);
    EXPECT_EQ(fee->text(), QStringLiteral("R$0,00"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().contains(QStringLiteral("Endereço fora da área")))
        << messages.shown.first().toStdString();

    // Changing the return choice re-asks the estimate, which this time succeeds with a quoted fee.
    fake.setReply("GET", estimatePath, FakeReply::json(estimate(R"("9,90")")));
    returns->setCurrentText(QStringLiteral("Sim"));
    settle();
    EXPECT_EQ(fee->text(), QStringLiteral("R$ 9,90"));

    // A 503 with a body that is not JSON: the last good fee stays, and a second message is shown.
    fake.setReply("GET", estimatePath, FakeReply::json("nao e json", 503));
    categories->setCurrentText(QStringLiteral("Carro"));
    settle();
    EXPECT_EQ(fee->text(), QStringLiteral("R$ 9,90"));
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays usable";
}

// Each change is checked against the parameters sent just before it, so the changes accumulate. A
// payment change sends a new estimate with identical parameters, since the payment is not among
// them. A delay change sends nothing at all.
TEST_F(Dispatch, CategoryPaymentAndReturnAskAgainButTheDelayDoesNot)
{
    open(orderId);
    const QList<QPair<QString, QString>> first = queryItems(requests(estimatePath).last());

    struct Case
    {
        const char *name;
        std::function<void()> change;
        int newRequests;
        const char *key; // the one value expected to differ, or none
        const char *value;
    };
    const Case cases[] = {
        {"payment", [&] { payments->setCurrentText(QStringLiteral("Dinheiro")); }, 1, nullptr, nullptr},
        {"delay", [&] { delays->setCurrentText(QStringLiteral("45")); }, 0, nullptr, nullptr},
        {"return", [&] { returns->setCurrentText(QStringLiteral("Sim")); }, 1, "com_retorno", "true"},
        {"category", [&] { categories->setCurrentText(QStringLiteral("Carro")); }, 1, "categoria_nome",
         "Carro"},
    };
    QList<QPair<QString, QString>> before = first;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken before the change, so newRequests is the exact number that change
        // caused.
        const qsizetype count = requests(estimatePath).size();
        c.change();
        settle();
        ASSERT_EQ(requests(estimatePath).size(), count + c.newRequests);
        if (c.newRequests == 0)
            continue;
        QList<QPair<QString, QString>> expected = before;
        if (c.key) {
            for (auto &item : expected)
                if (item.first == QLatin1String(c.key))
                    item.second = QString::fromLatin1(c.value);
        }
        const QList<QPair<QString, QString>> sent = queryItems(requests(estimatePath).last());
        EXPECT_EQ(sent, expected);
        // The next case compares against what was really sent, including the earlier changes.
        before = sent;
    }
}

TEST_F(Dispatch, ABookingPostsTheDocumentMarksTheOrderClosesAndThenReportsSuccess)
{
    // Return and category each send an estimate, so each is settled. The delay sends none, so it
    // is only set.
    open(orderId);
    returns->setCurrentText(QStringLiteral("Sim"));
    settle();
    categories->setCurrentText(QStringLiteral("Carro"));
    settle();
    delays->setCurrentText(QStringLiteral("120"));

    click(book);

    const QList<RecordedRequest> posted = requests(bookingPath);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().method, QByteArray("POST"));
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(posted.first().body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << posted.first().body.toStdString();
    // Checks the raw text as well, so the boolean must be written with a space after the colon,
    // not merely be parseable.
    EXPECT_TRUE(posted.first().body.contains("\"retorno\": true"));
    EXPECT_EQ(doc.value(u"forma_pagamento").toString(), QStringLiteral("X"));
    EXPECT_EQ(doc.value(u"empresa_id").toInt(), 77);
    EXPECT_EQ(doc.value(u"categoria_nome").toString(), QStringLiteral("Carro"));
    // 23:30:59 plus 120 minutes is 01:30:59 the next day; the date and the hour with minutes are
    // sent separately.
    EXPECT_EQ(doc.value(u"data").toString(), QStringLiteral("16/03/2024")) << "23:30:59 plus 120 minutes";
    EXPECT_EQ(doc.value(u"hora").toString(), QStringLiteral("01:30"));
    const QJsonObject partida = doc.value(u"partida").toObject();
    EXPECT_EQ(partida.value(u"endereco").toString(), QStringLiteral("Av. Brasil, 100"));
    EXPECT_EQ(partida.value(u"cidade").toString(), QStringLiteral("Maringá"));
    EXPECT_EQ(partida.value(u"lat").toString(), QStringLiteral("-23.4210"));
    const QJsonObject stop = doc.value(u"paradas").toArray().at(0).toObject();
    EXPECT_EQ(stop.value(u"nome_cliente_parada").toString(), QStringLiteral("Zé \"Bigode\""));
    EXPECT_EQ(stop.value(u"telefone_cliente_parada").toString(), QStringLiteral("44 99999-0000"));
    EXPECT_EQ(stop.value(u"id_externo").toString(), QStringLiteral("aiqfome 12345"));
    EXPECT_EQ(stop.value(u"endereco_parada").toString(), QStringLiteral("Rua São João, 45 & fundos"));
    // The stop's latitude is a JSON number, while the starting point's latitude is a string.
    EXPECT_EQ(stop.value(u"lat_parada").toDouble(), -23.40);

    // The booking leaves two traces: the MACHINE mark on the order, and a row in ENTREGAS holding
    // the platform's id 991 together with the chosen options.
    EXPECT_EQ(mark(orderId), QStringLiteral("MACHINE"));
    // Kept for following its courier, with what was asked and the fee the dialog showed.
    const ResultSet kept =
        t.db().query("SELECT PEDIDO, IDPEDIDO, ID_MCH, AGENDADA_DATA, AGENDADA_HORA, CATEGORIA, "
                     "PAGAMENTO, RETORNO, AUTOMATICA, ESTIMATIVA, ETAPA FROM ENTREGAS");
    ASSERT_EQ(kept.rowCount(), 1);
    EXPECT_EQ(kept.integer(0, u"PEDIDO"), orderId);
    EXPECT_EQ(kept.text(0, u"IDPEDIDO"), QStringLiteral("12345"));
    EXPECT_EQ(kept.text(0, u"ID_MCH"), QStringLiteral("991"));
    EXPECT_EQ(kept.text(0, u"AGENDADA_DATA") + u' ' + kept.text(0, u"AGENDADA_HORA"),
              QStringLiteral("16/03/2024 01:30"));
    EXPECT_EQ(kept.text(0, u"CATEGORIA"), QStringLiteral("Carro"));
    EXPECT_EQ(kept.text(0, u"PAGAMENTO"), QStringLiteral("X"));
    EXPECT_EQ(kept.text(0, u"RETORNO"), QStringLiteral("Sim"));
    EXPECT_EQ(kept.integer(0, u"AUTOMATICA"), 0);
    // The estimate is kept as a value, without the label's "R$" prefix.
    EXPECT_FALSE(kept.text(0, u"ESTIMATIVA").isEmpty());
    EXPECT_FALSE(kept.text(0, u"ESTIMATIVA").startsWith(u'R'));
    EXPECT_EQ(kept.text(0, u"ETAPA"), QStringLiteral("procurando"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(messages.asked.isEmpty()) << "an open order is booked without a question";
    ASSERT_EQ(messages.shown, QStringList{QStringLiteral("Entrega solicitada com sucesso!")});
    // The first showMessage call was made while the dialog was already hidden.
    EXPECT_FALSE(messages.dialogVisible.first()) << "the success is reported after the dialog closed";
    EXPECT_FALSE(boardHeld) << "the board refreshes again";
}

TEST_F(Dispatch, ARefusedBookingIsShownWithItsAccentsAndKeepsTheDialogOpen)
{
    // Each case swaps the booking reply while the dialog stays open from the previous one. Both
    // must show one message, leave the order unmarked, and keep the dialog and the board hold.
    struct Case
    {
        const char *name;
        FakeReply reply;
        const char *expected;
    };
    const Case cases[] = {
        // Written as JSON escapes, which the client's ASCII step of a 2xx reply leaves alone.
        {"erros listed",
         FakeReply::json(R"({"response":{"erros":["Endere\u00e7o inv\u00e1lido","Sem saldo"]}})"),
         "Erro:  - Endereço inválido - Sem saldo"},
        {"error reply", FakeReply::json(R"({"errors":[{"message":"Área não atendida"}]})", 422),
         "Erro: Área não atendida\r\n"},
    };
    open(orderId);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        fake.setReply("POST", bookingPath, c.reply);
        click(book);
        EXPECT_EQ(messages.shown, QStringList{QString::fromUtf8(c.expected)});
        EXPECT_EQ(mark(orderId), QString());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(boardHeld);
    }
}

TEST_F(Dispatch, APaymentWithoutACodeSendsNothing)
{
    // An empty code list and one holding only an unknown code both leave the payment and category
    // lists empty. The dialog is closed at the end of each pass so the next pass opens it afresh
    // with the new company row.
    for (const QString &codes : {QString(), QStringLiteral("[Q] ")}) {
        SCOPED_TRACE(codes.toStdString());
        setCompany(codes, QString());
        messages.shown.clear();
        open(orderId);
        EXPECT_EQ(payments->count(), 0);
        EXPECT_EQ(categories->count(), 0);
        ASSERT_FALSE(requests(estimatePath).isEmpty());
        // With no category, the estimate still goes out, with an empty categoria_nome.
        EXPECT_EQ(queryItems(requests(estimatePath).last()).at(13).second, QString()) << "empty category";
        EXPECT_EQ(fee->text(), QStringLiteral("R$ 12.50")) << "the estimate is still shown";

        // The booking is refused locally with a message before any POST is made.
        click(book);
        EXPECT_EQ(messages.shown,
                  QStringList{QStringLiteral("Tipo do pagamento da entrega não especificado!")});
        EXPECT_TRUE(requests(bookingPath).isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        dialog.close();
    }
}

TEST_F(Dispatch, AlreadyDeliveredMarksTheOrderWithoutAskingThePlatform)
{
    open(orderId);
    const qsizetype before = fake.requests().size();
    // The delivered button marks JA ENTREGUE and closes the dialog, with no request and no
    // message.
    click(delivered);
    EXPECT_EQ(mark(orderId), QStringLiteral("JA ENTREGUE"));
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(boardHeld) << "the board refreshes again";
}

TEST_F(Dispatch, OpenForFillsTheDialogStopsTheRefreshAndAnyCloseSwitchesItOn)
{
    // Both ways of closing must end openFor's loop and release the board.
    const std::pair<const char *, std::function<void()>> routes[] = {
        {"close box", [&] { dialog.close(); }},
        {"escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    };
    for (const auto &[name, close] : routes) {
        SCOPED_TRACE(name);
        bool heldWhileOpen = false;
        QString header, time;
        // Queued before openFor starts its modal loop, so this runs once the dialog is shown. Its
        // readings are checked only after openFor returns.
        QTimer::singleShot(0, &dialog, [&] {
            heldWhileOpen = boardHeld;
            header = orderLine->text();
            time = timeLine->text();
            // Closing waits for the estimate's answer, as the blocked window did.
            EXPECT_TRUE(waitFor([&] { return book->isEnabled(); }));
            close();
        });
        // The order is given directly, with empty coordinates, instead of being read from the
        // database.
        dialog.openFor({orderId, QStringLiteral("12345"), QStringLiteral("Ana"), QString(),
                        QStringLiteral("Rua A, 1"), QString(), QString()},
                       QStringLiteral("\U0001F552 15/03 12:00"));
        EXPECT_TRUE(heldWhileOpen);
        EXPECT_EQ(header, QStringLiteral("\U0001F9FE aiqfome 12345"));
        EXPECT_EQ(time, QStringLiteral("\U0001F552 15/03 12:00"));
        EXPECT_FALSE(dialog.isVisible());
        // After openFor returns, the dialog no longer has a native window.
        EXPECT_EQ(dialog.windowHandle(), nullptr) << "its window and the window's image are given back";
        EXPECT_FALSE(boardHeld) << "the board refreshes again";
    }
    ASSERT_FALSE(requests(estimatePath).isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
    const QList<QPair<QString, QString>> sent = queryItems(requests(estimatePath).last());
    // The missing coordinates reach the estimate as an empty lat_desejado.
    EXPECT_EQ(sent.at(10).second, QString()) << "an order without coordinates";
}

// Return and delay keep their values for the next order, while the payment and category lists are
// rebuilt and fall back to their first entry.
TEST_F(Dispatch, ReturnAndDelayCarryOverToTheNextOrderWhileTheListsAreRebuilt)
{
    open(orderId);
    returns->setCurrentText(QStringLiteral("Sim"));
    settle();
    delays->setCurrentText(QStringLiteral("45"));
    payments->setCurrentText(QStringLiteral("Dinheiro"));
    settle();
    // Closing and opening another order is what rebuilds the lists.
    dialog.close();

    const qint64 second = addOrder(QStringLiteral("777"));
    open(second);
    EXPECT_EQ(returns->currentText(), QStringLiteral("Sim"));
    EXPECT_EQ(delays->currentText(), QStringLiteral("45"));
    EXPECT_EQ(payments->currentText(), QStringLiteral("Pix"));
    // The carried-over Sim is already in the second order's first estimate.
    EXPECT_EQ(queryItems(requests(estimatePath).last()).at(14).second, QStringLiteral("true"));

    click(book);
    const QJsonObject doc = QJsonDocument::fromJson(requests(bookingPath).last().body).object();
    // A 45-minute delay from 23:30:59 gives 00:15.
    EXPECT_EQ(doc.value(u"hora").toString(), QStringLiteral("00:15"));
    EXPECT_EQ(doc.value(u"paradas").toArray().at(0).toObject().value(u"id_externo").toString(),
              QStringLiteral("aiqfome 777"));
    // Only the order that was booked is marked; the first stays unmarked.
    EXPECT_EQ(mark(second), QStringLiteral("MACHINE"));
    EXPECT_EQ(mark(orderId), QString());
}

// An order the marketplace cancelled is booked only on the user's word.
TEST_F(Dispatch, AnOrderTheMarketplaceCancelledIsBookedOnlyWhenTheUserSaysSo)
{
    // Records the order as cancelled by the marketplace. The question's number is read back from
    // the row so it matches what the dialog shows.
    CancelledOrdersStore(t.db()).add(orderId, QStringLiteral("x"));
    const QString question =
        QStringLiteral("O aiqfome cancelou o pedido aiqfome %1. Solicitar entregador mesmo assim?")
            .arg(t.db()
                     .query("SELECT IDPEDIDO FROM PEDIDOS WHERE ID = :ID", {{":ID", orderId}})
                     .text(0, u"IDPEDIDO"));
    // The No pass comes first and leaves the dialog open, so the Yes pass reuses it instead of
    // opening again.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Sim" : "Não");
        messages.asked.clear();
        messages.yesNoAnswers = {answer};
        const qsizetype before = requests(bookingPath).size();
        if (!dialog.isVisible())
            open(orderId);
        click(book);
        EXPECT_EQ(messages.asked, QStringList{question});
        EXPECT_EQ(requests(bookingPath).size(), before + (answer ? 1 : 0));
        EXPECT_EQ(mark(orderId), answer ? QStringLiteral("MACHINE") : QString());
    }
}

TEST_F(Dispatch, AMarkedOrderIsBookedAgainOnlyWhenTheUserSaysSo)
{
    // Four cases cover both marks, with the mark written either before opening or while the dialog
    // is already open. The question follows the mark as it stands at the click, not at the
    // opening.
    struct Case
    {
        const char *stored;
        bool markedWhileOpen; // by the automatic dispatch, else before the card was clicked
        bool answer;
        const QString &question;
    };
    const Case cases[] = {
        {"MACHINE", false, false, anotherCourier},
        {"MACHINE", true, true, anotherCourier},
        {"JA ENTREGUE", true, false, despiteDelivered},
        {"JA ENTREGUE", false, true, despiteDelivered},
    };
    // Each Yes adds its own ENTREGAS row, so the expected count grows by one per accepted case.
    qint64 bookingsKept = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.answer ? " Sim" : " Não"));
        const QString stored = QString::fromLatin1(c.stored);
        const auto setMark = [&] {
            t.db().execute("UPDATE PEDIDOS SET ID_MCH = :M WHERE ID = :ID",
                           {{":M", stored}, {":ID", orderId}});
        };
        messages.shown.clear();
        messages.dialogVisible.clear();
        messages.asked.clear();
        messages.yesNoAnswers = {c.answer};
        const qsizetype before = requests(bookingPath).size();
        // Written before open, as an order marked before its card was clicked would be.
        if (!c.markedWhileOpen)
            setMark();
        open(orderId);
        // Written after open, as the automatic dispatch would do while the dialog is up.
        if (c.markedWhileOpen)
            setMark();

        click(book);

        EXPECT_EQ(messages.asked, QStringList{c.question});
        if (c.answer) {
            EXPECT_EQ(requests(bookingPath).size(), before + 1);
            EXPECT_EQ(mark(orderId), QStringLiteral("MACHINE"));
            EXPECT_EQ(t.db().query("SELECT COUNT(*) AS N FROM ENTREGAS").integer(0, u"N"), ++bookingsKept)
                << "a deliberate second booking adds its own row";
            EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Entrega solicitada com sucesso!")});
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_FALSE(boardHeld) << "the board refreshes again";
        } else {
            EXPECT_EQ(requests(bookingPath).size(), before);
            // On No, the stored mark is left untouched, whichever it was.
            EXPECT_EQ(mark(orderId), stored);
            EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
            EXPECT_TRUE(dialog.isVisible()) << "answering Não leaves the dialog as it was";
            EXPECT_TRUE(boardHeld);
            // The dialog is closed so the next case starts from a fresh opening.
            dialog.close();
        }
    }
}

// An earlier post of this order may have reached the platform (the program was killed before its
// mark): the dialog asks the alert's question, with the same three choices, before posting it
// again; dismissing the question decides nothing.
TEST_F(Dispatch, AnOrderWhosePostMayHaveArrivedIsBookedAgainOnlyWhenTheUserSaysSo)
{
    const QString number =
        t.db().query("SELECT IDPEDIDO FROM PEDIDOS WHERE ID = :ID", {{":ID", orderId}}).text(0, u"IDPEDIDO");
    // Answer 0 is "Solicitar de novo", 1 is "Já está solicitado" and 2 is "Decidir depois". An
    // empty queue returns the fallback, which here acts like "Decidir depois".
    const struct
    {
        const char *what;
        QList<int> answers; // none: Escape or the close box
        int posts;
        QString mark;
        bool recordLeft;
        bool dialogOpen;
    } cases[] = {
        {"Decidir depois", {2}, 0, QString(), true, true},
        {"Escape", {}, 0, QString(), true, true},
        {"Já está solicitado", {1}, 0, QStringLiteral("MACHINE"), false, false},
        {"Solicitar de novo", {0}, 1, QStringLiteral("MACHINE"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts unmarked, with a pending-posting record in SOLICITACOES_PENDENTES,
        // which is what the dialog asks about.
        t.db().execute("UPDATE PEDIDOS SET ID_MCH = NULL WHERE ID = :ID", {{":ID", orderId}});
        DispatchClaim(t.db(), orderId).recordPosting();
        messages.shown.clear();
        messages.asked.clear();
        messages.choiceAnswers = c.answers;
        const qsizetype before = requests(bookingPath).size();
        open(orderId);

        click(book);

        EXPECT_EQ(messages.asked, QStringList{unknownOutcomeQuestion(number)});
        EXPECT_EQ(messages.choiceButtons,
                  (QStringList{QStringLiteral("Solicitar de novo"), QStringLiteral("Já está solicitado"),
                               QStringLiteral("Decidir depois")}));
        EXPECT_EQ(requests(bookingPath).size(), before + c.posts);
        EXPECT_EQ(mark(orderId), c.mark);
        // Both closing choices remove the record; deferring or dismissing leaves it for the alerts
        // to ask about.
        EXPECT_EQ(t.db().hasRow("SELECT ID FROM SOLICITACOES_PENDENTES WHERE ID = :ID", {{":ID", orderId}}),
                  c.recordLeft)
            << "a record left is still asked about by the alerts";
        EXPECT_EQ(dialog.isVisible(), c.dialogOpen);
        if (dialog.isVisible())
            dialog.close();
    }
}

// Restoring the minimised dialog is no new opening: the choices stay and no estimate is asked.
TEST_F(Dispatch, ARestoreFromTheMinimisedStateKeepsTheChoicesAndAsksNoEstimate)
{
    open(orderId);
    auto *minutes = dialog.findChild<QComboBox *>(QStringLiteral("ComboBoxAgendar"));
    ASSERT_NE(minutes, nullptr);
    // The delay is set to the fourth entry, which sends no estimate, so any later estimate would
    // come only from the restore.
    minutes->setCurrentIndex(3);
    const qsizetype estimates = requests(estimatePath).size();

    QShowEvent restored;
    // Marks the event as coming from the window system, as a restore from the minimised state
    // would be. A plain show() would be taken as a new opening.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // Through notify(), which keeps the event spontaneous as the window system's would be.
    qApp->notify(&dialog, &restored);
    settle();

    EXPECT_EQ(minutes->currentIndex(), 3);
    EXPECT_EQ(requests(estimatePath).size(), estimates);
    dialog.close();
}

TEST_F(Dispatch, TheMarkIsReadAgainAfterTheQuestionIsAnswered)
{
    // Starts from JA ENTREGUE, so the first question is despiteDelivered.
    t.db().execute("UPDATE PEDIDOS SET ID_MCH = 'JA ENTREGUE'");
    open(orderId);
    // The answer covers the mark it was given for; another mark by then is asked about anew.
    messages.whileAsking = [&] { t.db().execute("UPDATE PEDIDOS SET ID_MCH = 'MACHINE'"); };
    messages.yesNoAnswers = {true, false};
    click(book);
    EXPECT_EQ(messages.asked, (QStringList{despiteDelivered, anotherCourier}));
    EXPECT_TRUE(requests(bookingPath).isEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

namespace {

// Polls until `done` holds or two seconds pass.
bool eventually(const std::function<bool()> &done)
{
    // Sleeps 5 ms between checks. The last check runs after the deadline too, so the result
    // reflects the state at return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

} // namespace

// The dialog and the automatic dispatch at the same moment: whichever posts first holds the
// order until it is marked, and the other does not post it at all.
TEST_F(Dispatch, TheDialogAndTheAutomaticDispatchNeverPostTheSameOrderTogether)
{
    // The automatic dispatch's settings: 5 minutes, Pix, Moto, no return, with the same key as the
    // dialog.
    CheckInput input;
    input.courierKey = QStringLiteral("chave");
    input.dispatch = {true, QStringLiteral("5"), QStringLiteral("Pix"), QStringLiteral("Moto"),
                      QStringLiteral("Não")};

    for (const bool dialogFirst : {false, true}) {
        SCOPED_TRACE(dialogFirst ? "dialog first" : "automatic dispatch first");
        // A platform whose bookings answer only when released.
        HttpsFake platform;
        // The booking reply hangs until release, so the first post holds its claim while the other
        // path tries.
        FakeReply slowBooking = FakeReply::json(R"({"response":{"id_mch":991}})");
        slowBooking.behaviour = FakeReply::Behaviour::HangBeforeReply;
        platform.setReply("POST", bookingPath, slowBooking);
        platform.setReply("GET", estimatePath, FakeReply::json(estimate("12.50")));
        TFEntrega raceDialog{CompanyStore(programDb),
                             OrderStore(programDb),
                             courierAt(platform.baseUrl()),
                             QStringLiteral("chave"),
                             messages,
                             clock,
                             &window};
        messages.dialog = &raceDialog;
        QPushButton *raceBook = raceDialog.findChild<QPushButton *>(QStringLiteral("Button4"));
        // Counts booking posts only, ignoring estimates.
        const auto bookings = [&] {
            qsizetype n = 0;
            for (const RecordedRequest &r : platform.requests())
                n += r.path == bookingPath;
            return n;
        };
        const MarketplaceCheck check(programDb, MarketplaceSettings{}, courierAt(platform.baseUrl()), clock);
        const auto automaticDispatch = [&] {
            QuietCheckEvents events;
            check.AbrirEntregaAgendarAutomatico(input, events);
        };

        // Clears every mark so each pass starts from an unbooked order.
        t.db().execute("UPDATE PEDIDOS SET ID_MCH = NULL");
        messages.shown.clear();
        open(orderId, raceDialog);

        // The releaser waits until the second path has finished or a second booking has arrived,
        // then releases. A fault thus ends as a second booking rather than a hang.
        std::atomic<bool> secondDone = false;
        // Lets the first post answer once the other path has had its go, or once it has posted
        // too, so a fault shows as a second booking rather than a hang.
        std::thread releaser([&] {
            eventually([&] { return secondDone.load() || bookings() > 1; });
            platform.release();
        });
        if (dialogFirst) {
            // The worker starts the automatic dispatch only after the dialog's post has reached
            // the platform. That dispatch must then skip the order.
            std::thread worker([&] {
                eventually([&] { return bookings() == 1; });
                automaticDispatch();
                secondDone = true;
            });
            // The booking runs on the dialog's worker, so the click returns while the reply is
            // held.
            QTest::mouseClick(raceBook, Qt::LeftButton);
            worker.join();
            settle(raceDialog);
            EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Entrega solicitada com sucesso!")});
        } else {
            // Here the automatic dispatch posts first and hangs. The dialog's click must refuse
            // with the "already requested" message instead of posting.
            std::thread worker(automaticDispatch);
            EXPECT_TRUE(eventually([&] { return bookings() == 1; }));
            QTest::mouseClick(raceBook, Qt::LeftButton);
            secondDone = true;
            worker.join();
            EXPECT_EQ(messages.shown,
                      QStringList{QStringLiteral("Este pedido já tem entregador solicitado.")});
        }
        releaser.join();

        EXPECT_EQ(bookings(), 1);
        EXPECT_EQ(mark(orderId), QStringLiteral("MACHINE"));
        EXPECT_FALSE(raceDialog.isVisible());
        // raceDialog is destroyed at the end of the pass, so the messages point back to the
        // fixture's dialog.
        messages.dialog = &dialog;
    }
}

TEST_F(Dispatch, AFailureToMarkAfterBookingClosesTheDialogSoTheCourierIsNotBookedTwice)
{
    // Any change to ID_MCH aborts with the given error, so the booking succeeds on the platform
    // but cannot be marked.
    t.db().execute("CREATE TRIGGER recusa BEFORE UPDATE OF ID_MCH ON PEDIDOS BEGIN "
                   "SELECT RAISE(ABORT, 'disco cheio'); END");
    open(orderId);
    click(book);
    EXPECT_EQ(requests(bookingPath).size(), 1);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().contains(QStringLiteral("disco cheio")));
    // The dialog closes even so, which keeps the button from being clicked again for an order the
    // platform has already booked.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(boardHeld) << "the board refreshes again";
}

TEST_F(Dispatch, TheWindowHasACloseBoxOnlyAFixedSizeAndOpensInTheMiddleOfTheScreen)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The window type must be exactly Dialog, with a title and close box but no minimise, maximise
    // or help button.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    for (const Qt::WindowType hint :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(hint)) << hint;

    // The main window in a corner, so that the middle of it is not the middle of the screen.
    window.resize(886, 565);
    window.move(0, 0);
    window.show();
    open(orderId);
    const QRect screen = window.screen()->availableGeometry();
    // Guards the test's premise: the main window's centre is not the screen's centre, so the
    // dialog's centring is visibly relative to the screen.
    ASSERT_NE(window.frameGeometry().center(), screen.center());
    EXPECT_EQ(dialog.frameGeometry().center(), screen.center());
    EXPECT_EQ(dialog.size(), QSize(405, 393));
    // What the window manager is told: it may neither shrink nor grow the window.
    ASSERT_NE(dialog.windowHandle(), nullptr);
    // Equal minimum and maximum sizes are what keep the window manager from resizing the window.
    EXPECT_EQ(dialog.windowHandle()->minimumSize(), QSize(405, 393));
    EXPECT_EQ(dialog.windowHandle()->maximumSize(), QSize(405, 393));
    EXPECT_EQ(dialog.windowHandle()->flags(), flags);

    // Moved aside and opened again: back in the middle.
    dialog.close();
    // Moved to the corner while closed; the next opening must centre it again.
    dialog.move(screen.topLeft());
    open(orderId);
    EXPECT_EQ(dialog.frameGeometry().center(), screen.center());
}

TEST_F(Dispatch, Screenshot)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Applies the dark theme, whose function returns an empty string on success.
    ASSERT_EQ(applyTabletDark(*application), QString());
    t.db().execute(
        "UPDATE PEDIDOS SET CLIENTE = 'Ana Beatriz Gonçalves', ENDERECO = 'Avenida Paranavaí, 1290, "
        "apto 32 bloco B - Jardim Alvorada, próximo ao mercado'");
    open(orderId);
    returns->setCurrentText(QStringLiteral("Sim"));
    settle();
    // Lets pending events run before the widget is grabbed.
    QTest::qWait(20);
    const QString dir = QStringLiteral(BRISFOLD_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/dispatch-dialog.png")));
    // Resets the style sheet and palette so later tests in the same process are not themed.
    application->setStyleSheet(QString());
    application->setPalette(QPalette());
}

// While the estimate is asked, the lists and the closing routes take nothing, as the blocked
// window of old did; the answer then finds the dialog as it was asked, and nothing more is asked.
TEST_F(Dispatch, WhileTheEstimateRunsTheListsAndTheClosingRoutesAreHeld)
{
    // The estimate reply hangs until released. load and show are called directly because open's
    // settle would wait for that held reply.
    FakeReply slow = FakeReply::json(estimate("12.50"));
    slow.behaviour = FakeReply::Behaviour::HangBeforeReply;
    fake.setReply("GET", estimatePath, slow);
    const std::optional<DispatchOrder> order = OrderStore(t.db()).order(orderId);
    ASSERT_TRUE(order.has_value());
    dialog.load(*order, QStringLiteral("\U0001F552 15/03/2024 12:00"));
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return requests(estimatePath).size() == 1; }));
    // While the estimate is pending, the lists and the booking button are disabled, and both
    // Escape and close() are ignored.
    for (QWidget *held : std::initializer_list<QWidget *>{categories, payments, returns, book})
        EXPECT_FALSE(held->isEnabled()) << held->objectName().toStdString();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()) << "closed while the platform was asked";

    fake.release();
    settle();
    // After the release, the controls come back. Re-enabling them must not trigger another
    // estimate, which the extra event pass below would let through.
    for (QWidget *held : std::initializer_list<QWidget *>{categories, payments, returns, book})
        EXPECT_TRUE(held->isEnabled()) << held->objectName().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(estimatePath).size(), 1) << "no second, unasked estimate";
    EXPECT_EQ(fee->text(), QStringLiteral("R$ 12.50"));
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Dispatch, ABookingRunsBesideTheWindowAndTheProgramsEndStillWritesItsMark)
{
    // A dedicated fake whose booking hangs, and a heap dialog so the test can destroy it
    // mid-booking.
    HttpsFake platform;
    FakeReply slowBooking = FakeReply::json(R"({"response":{"id_mch":991}})");
    slowBooking.behaviour = FakeReply::Behaviour::HangBeforeReply;
    platform.setReply("POST", bookingPath, slowBooking);
    platform.setReply("GET", estimatePath, FakeReply::json(estimate("12.50")));
    auto ending = std::make_unique<TFEntrega>(CompanyStore(programDb), OrderStore(programDb),
                                              courierAt(platform.baseUrl()), QStringLiteral("chave"),
                                              messages, clock, &window);
    messages.dialog = ending.get();
    open(orderId, *ending);
    QPushButton *endingBook = ending->findChild<QPushButton *>(QStringLiteral("Button4"));
    QTest::mouseClick(endingBook, Qt::LeftButton);

    // The window's timers tick while the platform holds the booking; the dialog stays open, its
    // buttons off, and Escape does not hide the booking's outcome.
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&ticks] { ++ticks; });
    probe.start(5);
    // The timer keeps ticking while the booking is held, which shows the event loop is not
    // blocked. Escape is then ignored, as it is during the estimate.
    ASSERT_TRUE(waitFor([&] { return !platform.requests().isEmpty() && ticks >= 10; }));
    EXPECT_FALSE(endingBook->isEnabled());
    QTest::keyClick(ending.get(), Qt::Key_Escape);
    EXPECT_TRUE(ending->isVisible());

    // The program ends (the window and its dialog go) before the platform answers.
    std::thread answer([&platform] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform.release();
    });
    ending.reset();
    answer.join();
    // The mark is read only after the dialog is gone and the release thread has joined; it must
    // read MACHINE.
    EXPECT_EQ(mark(orderId), QStringLiteral("MACHINE"));
    messages.dialog = &dialog;
}
