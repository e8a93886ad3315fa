/*
 * Builds the support log's lines as Portuguese text, one function per kind of event, and passes
 * finished lines to whichever SupportLog was installed. install keeps a pointer in an atomic, and
 * write loads it and forwards the line, so nothing is written while no log is installed. The
 * formatting functions only return a QString and write nothing; callers hand the result to write.
 * Free text from users, the marketplace or the courier platform goes through oneLine or quoted, so
 * that one event stays one line.
 */
#include "supportlog/EventLog.h"

#include "supportlog/SupportLog.h"

#include <atomic>

namespace brisfold::eventlog {

namespace {

// Atomic so the pointer set by install and the one loaded by write, possibly on another thread, is
// always a whole value; null means no log.
std::atomic<SupportLog *> installed = nullptr;

// A text as one readable line: its ends trimmed, its inner line breaks as " | ".
QString oneLine(QString text)
{
    text = text.trimmed();
    // The two-character "\r\n" is replaced before the single characters, so "a\r\nb" becomes "a |
    // b" and not "a |  | b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    text.replace(u'\n', QStringLiteral(" | "));
    text.replace(u'\r', QStringLiteral(" | "));
    return text;
}

QString quoted(const QString &text)
{
    // The quotes keep an empty or space-padded text visible in the line; quotes inside the text
    // are left as they are.
    return u'"' + oneLine(text) + u'"';
}

} // namespace

void install(SupportLog *log)
{
    installed = log;
}

void write(const QString &line)
{
    // The pointer is loaded once into a local, so the log that is tested for null is the one that
    // gets the line.
    if (SupportLog *log = installed.load())
        log->write(line);
}

QString programStarted(const QString &version, const QString &programFolder, const QString &database)
{
    // A single multi-argument arg() fills all three places in one pass, so a "%2" in the folder or
    // version text is not read as a placeholder.
    return QStringLiteral("Programa iniciado: versão %1, pasta %2, banco %3")
        .arg(version, programFolder, database);
}

QString programEnded()
{
    return QStringLiteral("Programa encerrado");
}

QString checkStarted()
{
    return QStringLiteral("Verificação iniciada");
}

QString checkEnded(const QString &marketplaceResult, int ordersFound, int ordersNew, int ordersStored,
                   qint64 milliseconds)
{
    // One arg() call: a "%2" inside the result text must stay as it is.
    return QStringLiteral(
               "Verificação concluída em %1 ms: %2; pedidos encontrados %3, novos %4, armazenados %5")
        .arg(QString::number(milliseconds),
             marketplaceResult.isEmpty() ? QStringLiteral("Aiqfome não cadastrado")
                                         : oneLine(marketplaceResult),
             QString::number(ordersFound), QString::number(ordersNew), QString::number(ordersStored));
}

QString orderStored(const StoredOrder &order)
{
    // Only the customer's name is quoted; the order number and arrival time are inserted as they
    // are.
    return QStringLiteral("Pedido armazenado: aiqfome %1, cliente %2, chegada %3")
        .arg(order.IDPEDIDO, quoted(order.CLIENTE), order.DATAHORA);
}

QString booking(const Booking &b)
{
    QString answer;
    // booked takes precedence over outcomeUnknown; a booked post with no id shows "id_mch ?".
    if (b.booked)
        answer = QStringLiteral("solicitado, id_mch %1")
                     .arg(b.bookingId.isEmpty() ? QStringLiteral("?") : b.bookingId);
    else if (b.outcomeUnknown)
        answer = QStringLiteral("resultado desconhecido (sem resposta depois do envio): ") + quoted(b.result);
    else
        answer = QStringLiteral("recusado: ") + quoted(b.result);
    // The mark error is added after whichever of the three answers was chosen, e.g. "solicitado,
    // id_mch 9; marca não gravada: \"...\"".
    if (b.markError)
        answer += QStringLiteral("; marca não gravada: ") + quoted(*b.markError);
    // All eight values go through one arg() call, so a "%1" inside the answer or the category is
    // kept as text and not filled again.
    return QStringLiteral("Solicitação %1: pedido aiqfome %2, categoria %3, pagamento %4, agendamento %5 %6, "
                          "%7 em %8 ms")
        .arg(b.how, b.orderNumber, quoted(b.category), b.paymentCode, b.date, b.time, answer,
             QString::number(b.milliseconds));
}

QString markedDelivered(const QString &orderNumber)
{
    return QStringLiteral("Pedido aiqfome %1 marcado JA ENTREGUE").arg(orderNumber);
}

QString deliveryStage(const DeliveryStageLine &line)
{
    // An empty previous stage shows as "?", e.g. "... (id_mch 77): ? -> SEARCHING".
    QString text = QStringLiteral("Entrega do pedido aiqfome %1 (id_mch %2): %3 -> %4")
                       .arg(line.orderNumber, line.bookingId,
                            line.from.isEmpty() ? QStringLiteral("?") : line.from, line.to);
    if (!line.courierName.isEmpty())
        text += QStringLiteral("; entregador %1").arg(line.courierName);
    if (!line.plate.isEmpty())
        text += QStringLiteral(", placa %1").arg(line.plate);
    if (!line.cancelReason.isEmpty())
        text += QStringLiteral("; motivo: %1").arg(line.cancelReason);
    if (!line.code.isEmpty())
        text += QStringLiteral(" [%1]").arg(line.code);
    // The courier's name, plate, reason and code are added unquoted, so the whole line is made
    // into one line at the end.
    return oneLine(text);
}

QString unknownOutcomeBookAgain(const QString &orderNumber)
{
    return QStringLiteral("Resultado desconhecido do pedido aiqfome %1: usuário pediu nova solicitação")
        .arg(orderNumber);
}

QString unknownOutcomeAlreadyBooked(const QString &orderNumber)
{
    return QStringLiteral(
               "Resultado desconhecido do pedido aiqfome %1: usuário confirmou na Trevant, marcado MACHINE")
        .arg(orderNumber);
}

QString unknownOutcomeLater(const QString &orderNumber)
{
    return QStringLiteral("Resultado desconhecido do pedido aiqfome %1: usuário decidirá depois")
        .arg(orderNumber);
}

QString orderCancelledByMarketplace(const QString &orderNumber, bool courierUnderWay)
{
    // When no courier is on the way, %2 is filled with an empty string, so the line ends right
    // after "aiqfome".
    return QStringLiteral("Pedido aiqfome %1 cancelado pelo aiqfome%2")
        .arg(orderNumber,
             courierUnderWay ? QStringLiteral(", com entregador solicitado na Trevant") : QString());
}

QString cancellationAnswer(const QString &orderNumber, bool bookAnother, bool later)
{
    // bookAnother is checked before later, so if both flags are true the answer is "solicitar
    // outro entregador".
    const QString answer = bookAnother ? QStringLiteral("solicitar outro entregador")
                           : later     ? QStringLiteral("usuário decidirá depois")
                                       : QStringLiteral("nenhum outro entregador");
    return QStringLiteral("Entrega cancelada pela Trevant, pedido aiqfome %1: %2").arg(orderNumber, answer);
}

QString signedIn(const QString &email)
{
    return QStringLiteral("Login na Trevant: ") + email;
}

QString signedOut(const QString &email)
{
    return QStringLiteral("Logout da Trevant: ") + email;
}

QString signInRefused(const QString &email, const QString &result)
{
    return QStringLiteral("Login na Trevant recusado: %1: %2").arg(email, quoted(result));
}

QString serviceNotice(const QString &text)
{
    return QStringLiteral("Aviso: ") + oneLine(text);
}

QString credentialsSaved(const QString &login)
{
    return QStringLiteral("Credenciais do Aiqfome salvas: usuário ") + login;
}

QString settingChanged(const QString &setting, const QString &before, const QString &after)
{
    return QStringLiteral("Configuração alterada: %1 %2 → %3").arg(setting, quoted(before), quoted(after));
}

QString switchChanged(const QString &setting, bool on)
{
    const QString off = QStringLiteral("desligado");
    const QString ligado = QStringLiteral("ligado");
    // Traced: with on = true, before is "desligado" and after is "ligado"; with on = false, the
    // two are swapped.
    return settingChanged(setting, on ? off : ligado, on ? ligado : off);
}

QString errorShown(const QString &where, const QString &text)
{
    return QStringLiteral("Mensagem ao usuário (%1): %2").arg(where, quoted(text));
}

} // namespace brisfold::eventlog
