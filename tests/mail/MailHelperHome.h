#pragma once

#include "mail/MailScanner.h"
#include "support/MailFixture.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <signal.h>

#include <chrono>

// The set-up of the tests that run the mail helper of this build on real stores: each
// test gets a fresh home (HOME points at it) with the stores of MailFixture, and HOME
// is given back after it. A test class derives from it and calls useHelper(),
// makeHome(), restoreHome() and dropHelper() from its initTestCase(), init(),
// cleanup() and cleanupTestCase(). A run killed part way is started with
// killWhenReady().
class MailHelperHome {
protected:
    QString m_home;
    QByteArray m_originalHome;
    MailFixture::Stores m_stores;

    static Expected<QString> ask(const QStringList& arguments)
    {
        return MailScanner::runMail(arguments, std::chrono::seconds(60));
    }

    void useHelper()
    {
        m_originalHome = qgetenv("HOME");
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
    }

    void makeHome()
    {
        m_home = TestSupport::makeFolder(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(m_home));
        m_stores = MailFixture::build(m_home);
    }

    void restoreHome() { qputenv("HOME", m_originalHome); }

    static void dropHelper() { MailScanner::setMailProgram(QString()); }

    // The files in a folder, hidden ones too, by name.
    static QStringList files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    // Starts program with the arguments in a process of its own and kills it (SIGKILL)
    // when it says "bereit"; the test has failed when the child ended before or did
    // not end by the kill.
    static void killWhenReady(const QString& program, const QStringList& arguments)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, arguments);
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("bereit")
                                     || child.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
};
