/*
 * Checks how one order row becomes the text and request picture of a board card.
 * DBCtrlGrid1PaintPanel takes an OrderRow, the automatic-dispatch flag and the regional
 * separators, and returns a CardContent. formatArrivalTime converts the stored DATAHORA text on
 * its own. courierBadge turns a DeliveryOnCard and a given moment into a badge text and tone.
 */
#include "board/OrderCard.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace brisfold;

namespace {

// Brazilian Portuguese separators serve every test that does not vary the locale, which gives the
// slashes in the date and the colons in the time seen in the expected strings.
const RegionalSeparators brazil = RegionalSeparators::of(QLocale(QLocale::Portuguese, QLocale::Brazil));

} // namespace

TEST(OrderCard, RequestPictureAndFlagFollowDispatchModeAndMark)
{
    // Here automatic is the dispatch mode passed to the card, mark goes into ID_MCH, and picture
    // and clickable are what the card must report.
    struct Case
    {
        bool automatic;
        const char *mark;
        int picture;
        int clickable;
    };
    // In automatic mode an empty mark gives picture::solicitando, while in manual mode it gives
    // picture::entregador4. Any non-empty mark gives picture::ok in both modes. The request is
    // clickable exactly when the mode is manual, whatever the mark.
    const Case cases[] = {
        {true, "", picture::solicitando, 0},   {true, "MACHINE", picture::ok, 0},
        {true, "JA ENTREGUE", picture::ok, 0}, {false, "", picture::entregador4, 1},
        {false, "MACHINE", picture::ok, 1},    {false, "JA ENTREGUE", picture::ok, 1},
    };
    for (const Case &c : cases) {
        OrderRow row;
        row.ID_MCH = QString::fromUtf8(c.mark);
        // A convertible DATAHORA keeps the time-conversion error out of these cases.
        row.DATAHORA = QStringLiteral("2024-03-05 14:07:09");
        const CardContent card = DBCtrlGrid1PaintPanel(row, c.automatic, brazil);
        // The mode and mark are streamed so a failure names which of the six rows broke.
        EXPECT_EQ(card.requestPicture, c.picture) << c.automatic << ' ' << c.mark;
        EXPECT_EQ(card.requestClickable, c.clickable) << c.automatic << ' ' << c.mark;
    }
}

TEST(OrderCard, LinesCarryTheirPictographs)
{
    OrderRow row;
    row.IDPEDIDO = QStringLiteral("12345");
    row.ENDERECO = QStringLiteral("Rua das Flores, 10");
    row.DATAHORA = QStringLiteral("2024-03-05 14:07:09");
    // CLIENTE left null: the line holds only the pictograph and the blank.
    const CardContent card = DBCtrlGrid1PaintPanel(row, false, brazil);
    // Each line is its pictograph, one blank and the field as stored. Only the time line is
    // reformatted, from year-month-day to day/month/year.
    EXPECT_EQ(card.orderLine, QStringLiteral("\U0001F9FE 12345"));
    EXPECT_EQ(card.customerLine, QStringLiteral("\U0001F464 "));
    EXPECT_EQ(card.addressLine, QStringLiteral("\U0001F4CD Rua das Flores, 10"));
    EXPECT_EQ(card.timeLine, QStringLiteral("\U0001F557 05/03/2024 14:07:09"));
    // errorName stays empty when the time converts.
    EXPECT_TRUE(card.errorName.isEmpty());
}

TEST(OrderCard, ArrivalTimeConvertsOnlyRealDatesAndTimes)
{
    struct Case
    {
        const char *stored;
        const char *shown; // nullptr: does not convert
    };
    // The accepted inputs are: a date alone (midnight), a date with hours and minutes (zero
    // seconds), one-digit fields padded to two, and whitespace around or between the parts, tab
    // included. The refused inputs are: empty text, words, impossible dates or hours, day-first
    // order, an hour alone, a trailing colon or word, five-digit years, an extra day digit, the T
    // separator and non-ASCII digits.
    const Case cases[] = {
        {"2024-03-05 14:07:09", "05/03/2024 14:07:09"},
        {"2024-12-31 00:00:00", "31/12/2024 00:00:00"},
        {"2024-3-5 4:07:09", "05/03/2024 04:07:09"},
        {"", nullptr},
        {"null", nullptr},
        {"garbage", nullptr},
        {"2024-02-30 10:00:00", nullptr},
        {"2024-03-05 24:00:00", nullptr},
        {"05/03/2024 14:07:09", nullptr},
        {"2024-03-05", "05/03/2024 00:00:00"},
        {"2024-03-05 14:07", "05/03/2024 14:07:00"},
        {"2024-03-05 14", nullptr},
        {" 2024-03-05\t14:7:5 ", "05/03/2024 14:07:05"},
        {"2024-03-05 ", "05/03/2024 00:00:00"},
        {"2024-03-05 14:07:", nullptr},
        {"2024-03-05 14:07:09 x", nullptr},
        {"12024-03-05", nullptr},
        {"2024-03-051", nullptr},
        {"2024-03-05T14:07:09", nullptr},
        {"\uFF12\uFF10\uFF12\uFF14-03-05", nullptr}, // full-width digits
    };
    for (const Case &c : cases) {
        // A refused value is nullopt rather than an empty string, so the branches check presence
        // as well as text.
        const std::optional<QString> shown = formatArrivalTime(QString::fromUtf8(c.stored), brazil);
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.stored;
        else
            EXPECT_FALSE(shown.has_value()) << c.stored;
    }
}

TEST(OrderCard, TimeLineUsesTheRegionalSeparators)
{
    struct Case
    {
        QLocale locale;
        const char *shown;
    };
    // Only the separators follow the locale. The day, month, year order and the 24-hour time stay
    // fixed, so Germany and Sweden change the date separator and Finland changes both.
    const Case cases[] = {
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "05/03/2024 04:07:09"},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.2024 04:07:09"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "05-03-2024 04:07:09"},
        // Dots in the time as well as in the date.
        {QLocale(QLocale::Finnish, QLocale::Finland), "05.03.2024 04.07.09"},
    };
    // One row serves every locale; only the separators passed to the card change.
    OrderRow row;
    row.DATAHORA = QStringLiteral("2024-03-05 04:07:09");
    for (const Case &c : cases) {
        const CardContent card = DBCtrlGrid1PaintPanel(row, false, RegionalSeparators::of(c.locale));
        EXPECT_EQ(card.timeLine, QStringLiteral("\U0001F557 ") + QString::fromUtf8(c.shown))
            << c.locale.name().toStdString();
    }
}

TEST(OrderCard, TimeThatDoesNotConvertLeavesTheTimeLineAndNamesTheError)
{
    OrderRow row;
    row.IDPEDIDO = QStringLiteral("7");
    row.CLIENTE = QStringLiteral("Ana");
    // The text null does not convert, so the card names EConvertError and leaves the time line
    // empty.
    row.DATAHORA = QStringLiteral("null");
    const CardContent card = DBCtrlGrid1PaintPanel(row, true, brazil);
    EXPECT_EQ(card.errorName, QStringLiteral("EConvertError"));
    EXPECT_TRUE(card.timeLine.isEmpty());
    // The lines before the time are written all the same.
    EXPECT_EQ(card.orderLine, QStringLiteral("\U0001F9FE 7"));
    EXPECT_EQ(card.customerLine, QStringLiteral("\U0001F464 Ana"));
    // The request picture still follows mode and mark: automatic with an empty mark gives
    // picture::solicitando.
    EXPECT_EQ(card.requestPicture, picture::solicitando);
}

// The booked courier at a glance: the stage, the first name and the minutes to the counter or
// since leaving; late once ten minutes past the estimate without arriving.
TEST(OrderCard, TheCourierBadgeTellsTheStageAndTheMinutes)
{
    using Tone = CourierBadge::Tone;
    // The fixed moment makes the minutes exact. Accepted at 11:55 with a 600-second estimate, the
    // courier is due 12:05, five minutes away. Due 11:55 is five minutes past and still shows 0
    // min. Due 11:40 is twenty past, so late. Leaving 11:52:30 is seven and a half minutes ago,
    // shown as 7.
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0, 0));
    const struct
    {
        const char *stage;
        const char *name;
        const char *acceptedAt;
        // The pickup estimate in seconds, empty where the stage has none.
        std::optional<int> eta;
        const char *leftAt;
        std::optional<QString> text;
        Tone tone;
    } cases[] = {
        {"procurando", "", "", {}, "", QStringLiteral("Procurando entregador"), Tone::Waiting},
        {"aceita", "João da Silva", "2026-12-13 11:55:00", 600, "", QStringLiteral("João chega em 5 min"),
         Tone::Coming},
        {"aceita", "João", "2026-12-13 11:50:00", 300, "", QStringLiteral("João chega em 0 min"),
         Tone::Coming},
        {"aceita", " Ana  Lima", "2026-12-13 11:30:00", 600, "", QStringLiteral("Ana atrasado 20 min"),
         Tone::Trouble},
        {"aceita", "", "", {}, "", QStringLiteral("Entregador a caminho"), Tone::Coming},
        {"no local", "Rui", "", {}, "", QStringLiteral("Rui no local"), Tone::Here},
        {"saiu", "Rui", "", {}, "2026-12-13 11:52:30", QStringLiteral("Rui saiu há 7 min"), Tone::Here},
        {"entregue", "Rui", "", {}, "", QStringLiteral("Entregue"), Tone::Here},
        {"cancelada", "", "", {}, "", QStringLiteral("Cancelada pela Trevant"), Tone::Trouble},
        {"estranha", "", "", {}, "", std::nullopt, Tone::Waiting},
    };
    for (const auto &c : cases) {
        // The stage and name label any failure, since all cases run in one test.
        SCOPED_TRACE(std::string(c.stage) + " " + c.name);
        DeliveryOnCard d;
        d.stage = QString::fromUtf8(c.stage);
        d.courierName = QString::fromUtf8(c.name);
        d.acceptedAt = QString::fromLatin1(c.acceptedAt);
        d.pickupEtaSeconds = c.eta;
        d.leftAt = QString::fromLatin1(c.leftAt);
        const std::optional<CourierBadge> badge = courierBadge(d, now);
        // An unknown stage gives no badge, so presence is asserted before the text is read.
        ASSERT_EQ(badge.has_value(), c.text.has_value());
        if (!badge)
            continue;
        EXPECT_EQ(badge->text, *c.text);
        EXPECT_EQ(badge->tone, c.tone);
    }
}
