// The compressed working day reads the program's UI stalls from this probe's file: a blocked UI
// thread must show there, and a killed program must have left its figures behind.
#include "app/UiStallProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

using namespace brisfold;

TEST(UiStallProbe, ABlockedUiThreadIsWrittenDownWhileTheProgramRuns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stalls"));
    UiStallProbe probe(file, 0);
    QTest::qWait(50);
    QThread::msleep(80); // the UI thread busy, as a slow paint or query would keep it
    QTest::qWait(2300);  // the next rewrite, every two seconds
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = written.readAll().simplified().split(' ');
    ASSERT_EQ(fields.size(), 6) << written.fileName().toStdString();
    EXPECT_EQ(fields[0], "longest-ms");
    EXPECT_GE(fields[1].toDouble(), 79.0);
    EXPECT_LT(fields[1].toDouble(), 2000.0);
    EXPECT_EQ(fields[2], "own-ms");
    EXPECT_LE(fields[3].toDouble(), fields[1].toDouble());
    EXPECT_GE(fields[3].toDouble(), 40.0) << "sleeping is no wait for a processor";
    EXPECT_EQ(fields[4], "at");
    EXPECT_TRUE(QTime::fromString(QString::fromLatin1(fields[5]), u"HH:mm:ss.zzz").isValid());
}
