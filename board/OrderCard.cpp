/*
 * Turns an order row into the texts and pictures of its card, and a delivery into its courier
 * badge. The arrival time is read by a hand-written parser of "yyyy-m-d[ h:m[:s]]" and written
 * back as day, month, year, hour, minute and second with the caller's regional separators; a row
 * whose time fails gets the conversion error name instead of a time line. countLineText words the
 * board's count, and courierBadge picks a badge from the delivery's stage, its timestamps and
 * pickup estimate against the clock it is given.
 */
#include "board/OrderCard.h"

#include "BuildConfig.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace brisfold {

namespace {

// Reads a text of the form "yyyy-m-d[ h:m[:s]]" by hand: every card paint reads one.
class TimeReader
{
public:
    explicit TimeReader(QStringView text)
        : text_(text)
    {}

    bool atEnd() const { return pos_ == text_.size(); }

    // Skips ASCII blanks; true when there was at least one.
    bool skipBlanks()
    {
        const qsizetype start = pos_;
        while (!atEnd() && isBlank(text_[pos_].unicode()))
            ++pos_;
        return pos_ > start;
    }

    bool take(char16_t c)
    {
        if (atEnd() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    // Between `least` and `most` ASCII digits into `value`.
    bool number(int least, int most, int &value)
    {
        value = 0;
        int digits = 0;
        // Stops after `most` digits: for a year read as four digits, "12345-…" takes 1234 and then
        // fails on '5' where '-' is expected.
        while (digits < most && !atEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
            ++digits;
        }
        return digits >= least;
    }

private:
    // Tab through carriage return: tab, line feed, vertical tab, form feed and carriage return.
    static bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

    QStringView text_;
    qsizetype pos_ = 0;
};

// `value` as `width` ASCII digits, zero-padded.
void appendDigits(QString &text, int value, int width)
{
    // Four places hold the widest field, the year, which is read as exactly four digits.
    char16_t digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    text.append(QStringView(digits, width));
}

} // namespace

std::optional<QString> formatArrivalTime(const QString &dataHora, RegionalSeparators separators)
{
    // As with the regional date conversion this follows, a missing time reads as midnight and
    // missing seconds as zero.
    TimeReader reader(dataHora);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    reader.skipBlanks();
    if (!reader.number(4, 4, year) || !reader.take(u'-') || !reader.number(1, 2, month) ||
        !reader.take(u'-') || !reader.number(1, 2, day))
        return std::nullopt;
    // A time is read only after at least one blank: "2024-05-03" alone is midnight, while
    // "2024-05-0312:00" fails at the end check.
    if (reader.skipBlanks() && !reader.atEnd()) {
        if (!reader.number(1, 2, hour) || !reader.take(u':') || !reader.number(1, 2, minute))
            return std::nullopt;
        // Seconds are optional, but a colon with no digits after it fails.
        if (reader.take(u':') && !reader.number(1, 2, second))
            return std::nullopt;
        reader.skipBlanks();
    }
    if (!reader.atEnd())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate rejects days such as 2023-02-30; QTime rejects hour 24 or minute 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Built from the fields themselves, so no time zone rule can move a wall-clock time.
    QString text;
    text.reserve(19);
    // Example: "2024-5-3 9:07" with '/' and ':' gives "03/05/2024 09:07:00".
    appendDigits(text, day, 2);
    text.append(separators.date);
    appendDigits(text, month, 2);
    text.append(separators.date);
    appendDigits(text, year, 4);
    text.append(u' ');
    appendDigits(text, hour, 2);
    text.append(separators.time);
    appendDigits(text, minute, 2);
    text.append(separators.time);
    appendDigits(text, second, 2);
    return text;
}

CardContent DBCtrlGrid1PaintPanel(const OrderRow &row, bool automaticDispatch, RegionalSeparators separators)
{
    CardContent card;
    // Only emptiness of the mark matters: a booked and a delivered order look alike.
    const bool marked = !row.ID_MCH.isEmpty();
    // Automatic dispatch makes the card not clickable; manual dispatch makes the request picture
    // open the dialog.
    if (automaticDispatch) {
        card.requestPicture = marked ? picture::ok : picture::solicitando;
        card.requestClickable = 0;
    } else {
        card.requestPicture = marked ? picture::ok : picture::entregador4;
        card.requestClickable = 1;
    }
    card.orderLine = QStringLiteral("🧾 ") + row.IDPEDIDO;
    card.customerLine = QStringLiteral("👤 ") + row.CLIENTE;
    card.addressLine = QStringLiteral("📍 ") + row.ENDERECO;
    if (const std::optional<QString> time = formatArrivalTime(row.DATAHORA, separators))
        card.timeLine = QStringLiteral("🕗 ") + *time;
    else
        card.errorName = QString::fromLatin1(convertErrorName);
    return card;
}

QString countLineText(int rowCount)
{
    // Zero or negative gives "SEM PEDIDOS"; 1 gives "1 PEDIDOS INTEGRADOS".
    if (rowCount < 1)
        return QStringLiteral("SEM PEDIDOS");
    return QString::number(rowCount) + QStringLiteral(" PEDIDOS INTEGRADOS");
}

namespace {

QDateTime localTime(const QString &text)
{
    // Stricter than formatArrivalTime: seconds are required, and any mismatch gives an invalid
    // QDateTime.
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss");
}

QString firstName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The first word; a blank name gives an empty text, which courierBadge turns into
    // "Entregador".
    return trimmed.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// Whole minutes from `from` to `to`, never below zero.
qint64 minutesBetween(const QDateTime &from, const QDateTime &to)
{
    // Integer division truncates: 119 seconds is 1 minute.
    return std::max<qint64>(0, from.secsTo(to) / 60);
}

} // namespace

std::optional<CourierBadge> courierBadge(const DeliveryOnCard &d, const QDateTime &now)
{
    using Tone = CourierBadge::Tone;
    const QString name = firstName(d.courierName);
    const QString who = name.isEmpty() ? QStringLiteral("Entregador") : name;
    if (d.stage == u"procurando")
        return CourierBadge{QStringLiteral("Procurando entregador"), Tone::Waiting};
    if (d.stage == u"aceita") {
        const QDateTime accepted = localTime(d.acceptedAt);
        // Without an acceptance time or an estimate no minutes can be counted.
        if (!accepted.isValid() || !d.pickupEtaSeconds)
            return CourierBadge{who + QStringLiteral(" a caminho"), Tone::Coming};
        const QDateTime expected = accepted.addSecs(*d.pickupEtaSeconds);
        // Late only after the grace period; within it the courier still "chega em 0 min", since
        // minutesBetween clamps the negative gap to 0.
        if (expected.addSecs(config::lateCourierMinutes * 60) < now)
            return CourierBadge{who + QStringLiteral(" atrasado %1 min").arg(minutesBetween(expected, now)),
                                Tone::Trouble};
        return CourierBadge{who + QStringLiteral(" chega em %1 min").arg(minutesBetween(now, expected)),
                            Tone::Coming};
    }
    if (d.stage == u"no local")
        return CourierBadge{who + QStringLiteral(" no local"), Tone::Here};
    if (d.stage == u"saiu") {
        const QDateTime left = localTime(d.leftAt);
        if (!left.isValid())
            return CourierBadge{who + QStringLiteral(" saiu"), Tone::Here};
        return CourierBadge{who + QStringLiteral(" saiu há %1 min").arg(minutesBetween(left, now)),
                            Tone::Here};
    }
    if (d.stage == u"entregue")
        return CourierBadge{QStringLiteral("Entregue"), Tone::Here};
    if (d.stage == u"cancelada")
        return CourierBadge{QStringLiteral("Cancelada pela Trevant"), Tone::Trouble};
    // Any other stage has no badge.
    return std::nullopt;
}

} // namespace brisfold
