// The compressed working day reads the program's UI stalls from this probe's file: a blocked UI
// thread must show there, the program answering a click must be kept apart from it, and a killed
// program must have left its figures behind.
#include "app/UiStallProbe.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

using namespace brisfold;

namespace {

QList<QByteArray> fieldsOf(const QString &file)
{
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return written.readAll().simplified().split(' ');
}

bool isTimeOfDay(const QByteArray &field)
{
    return QTime::fromString(QString::fromLatin1(field), u"HH:mm:ss.zzz").isValid();
}

} // namespace

TEST(UiStallProbe, ABlockedUiThreadIsWrittenDownWhileTheProgramRuns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stalls"));
    UiStallProbe probe(file, 0);
    QTest::qWait(50);
    QThread::msleep(80); // the UI thread busy, as a slow paint or query would keep it
    QTest::qWait(2300);  // the next rewrite, every two seconds
    const QList<QByteArray> fields = fieldsOf(file);
    ASSERT_EQ(fields.size(), 10) << fields.join(' ').toStdString();
    EXPECT_EQ(fields[0], "longest-ms");
    EXPECT_GE(fields[1].toDouble(), 79.0);
    EXPECT_LT(fields[1].toDouble(), 2000.0);
    EXPECT_EQ(fields[2], "own-ms");
    EXPECT_LE(fields[3].toDouble(), fields[1].toDouble());
    EXPECT_GE(fields[3].toDouble(), 40.0) << "sleeping is no wait for a processor";
    EXPECT_EQ(fields[4], "at");
    EXPECT_TRUE(isTimeOfDay(fields[5]));
    EXPECT_EQ(fields[6], "answer-ms");
    EXPECT_LT(fields[7].toDouble(), 40.0) << "nobody clicked";
    EXPECT_EQ(fields[8], "at");
    EXPECT_EQ(fields[9], "-");

    QFile each(file + QStringLiteral(".each"));
    ASSERT_TRUE(each.open(QIODevice::ReadOnly));
    const QByteArray lines = each.readAll();
    EXPECT_TRUE(lines.contains(" stall\n")) << lines.toStdString();
    EXPECT_TRUE(isTimeOfDay(lines.left(12))) << lines.toStdString();
}

TEST(UiStallProbe, TheProgramAnsweringAClickIsNoStall)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stalls"));
    UiStallProbe probe(file, 0);
    QPushButton button(QStringLiteral("Solicitar"));
    // The click's own work, then a window it opens in a queued call: both its answer.
    QWidget opened;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        QThread::msleep(80);
        QMetaObject::invokeMethod(
            &opened,
            [&] {
                QThread::msleep(60);
                opened.show();
            },
            Qt::QueuedConnection);
    });
    button.show();
    QTest::qWait(50);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::qWait(2300);
    const QList<QByteArray> fields = fieldsOf(file);
    ASSERT_EQ(fields.size(), 10) << fields.join(' ').toStdString();
    EXPECT_LT(fields[3].toDouble(), 40.0) << "the click's work is no stall";
    EXPECT_GE(fields[7].toDouble(), 79.0);
    EXPECT_TRUE(isTimeOfDay(fields[9]));
}
