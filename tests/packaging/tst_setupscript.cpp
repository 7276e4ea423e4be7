// scripts/setup with the real apt-get on a private package state
// (support/privateapt.h): every package it wants is there but one, which
// comes from a local repository. Another apt holds one of apt's locks.
#include "support/privateapt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString Source = QStringLiteral(TILLORA_SOURCE_DIR);

QString readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestSetupScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString reason = PrivateApt::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void waitsForABusyApt_data() { PrivateApt::busyLockRows(); }

    // The script says which lock it waits for, installs nothing meanwhile,
    // and installs what is missing once the lock is free.
    void waitsForABusyApt()
    {
        QFETCH(bool, listsLock);
        QFETCH(QString, shownPath);

        // The script and its shell library, without the areas' extra steps.
        PrivateApt apt;
        const QString tree = apt.path(QStringLiteral("checkout"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/scripts/lib")));
        QVERIFY(QFile::copy(Source + QStringLiteral("/scripts/setup"), tree + QStringLiteral("/scripts/setup")));
        QVERIFY(QFile::copy(Source + QStringLiteral("/scripts/lib/apt.sh"), tree + QStringLiteral("/scripts/lib/apt.sh")));

        const QRegularExpressionMatch list =
            QRegularExpression(QStringLiteral("PACKAGES=\\(([^)]*)\\)")).match(readFile(tree + QStringLiteral("/scripts/setup")));
        QVERIFY(list.hasMatch());
        QStringList wanted = list.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QVERIFY(wanted.size() > 1);
        const QString missing = wanted.takeLast();
        apt.markInstalled(wanted);
        apt.publish(apt.buildPackage(missing, QStringLiteral("99")));

        HeldLock held(listsLock ? apt.listsLock() : apt.frontendLock());
        QVERIFY(held.isHeld());
        QProcess setup;
        setup.setProcessChannelMode(QProcess::MergedChannels);
        apt.start(setup, {QStringLiteral("bash"), tree + QStringLiteral("/scripts/setup")});
        QString output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += QString::fromUtf8(setup.readAll()),
                                   output.contains(QStringLiteral("setup: another apt is running and holds %1; "
                                                                  "waiting for it (at most 10 minutes)")
                                                       .arg(shownPath))),
                                  qPrintable(output), 30000);
        QCOMPARE(setup.state(), QProcess::Running);
        QCOMPARE(apt.installedVersion(missing), QString());

        held.release();
        QVERIFY(setup.waitForFinished(90000));
        output += QString::fromUtf8(setup.readAll());
        QVERIFY2(setup.exitStatus() == QProcess::NormalExit && setup.exitCode() == 0, qPrintable(output));
        QCOMPARE(apt.installedVersion(missing), QStringLiteral("99"));
        // One line for the wait, not one per try.
        QCOMPARE(output.count(QStringLiteral("waiting for it")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSetupScript)
#include "tst_setupscript.moc"
