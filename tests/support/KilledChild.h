#pragma once

#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>

#include <unistd.h>

// Real kills at a chosen point: the test program starts itself again as a child that
// plays a role (an import, a filing …), the child says when it has reached the point
// under test (from a seam of the code: an observer, a device that stops half-way) and
// waits there, and the test kills it with SIGKILL. What the kill left is then judged
// by the test, and the next run of the real code must recover from it.
namespace KilledChild {

inline const char* const roleVariable = "ORVALIS_KILLED_CHILD";
inline const char* const argumentsVariable = "ORVALIS_KILLED_CHILD_ARGUMENTS";
inline const QByteArray readyLine = "BEREIT\n";

// The role of this process when a test started it as a child; empty in the test itself.
inline QString role()
{
    return qEnvironmentVariable(roleVariable);
}

// The arguments the test gave the child.
inline QStringList arguments()
{
    return qEnvironmentVariable(argumentsVariable).split(u'\n');
}

// In the child: the point under test is reached. Tells the test and waits to be killed.
[[noreturn]] inline void reached()
{
    std::fwrite(readyLine.constData(), 1, size_t(readyLine.size()), stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Starts this test class again as a child in role with the arguments (it shares the
// test's temporary home), waits until reached(child) says it is at its point and kills
// it with SIGKILL. False, with the reason, when the child ended before or never got
// there.
inline bool killAt(const QString& role, const QStringList& arguments, const std::function<bool(QProcess&)>& reached,
                   QString& reason)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(roleVariable), role);
    environment.insert(QString::fromLatin1(argumentsVariable), arguments.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {TestSupport::testName()});
    if (!child.waitForStarted(60'000)) {
        reason = child.errorString();
        return false;
    }
    if (!reached(child)) {
        reason = QStringLiteral("Das Kind kam nicht an den Punkt (Ausgabe: %1)")
                     .arg(QString::fromUtf8(child.readAllStandardOutput()));
        child.kill();
        child.waitForFinished(60'000);
        return false;
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::CrashExit) {
        reason = QStringLiteral("Das Kind endete nicht durch SIGKILL");
        return false;
    }
    return true;
}

// Kills the child once it says it has reached its point (reached() in the child).
inline bool killWhenReady(const QString& role, const QStringList& arguments, QString& reason)
{
    return killAt(
        role, arguments,
        [](QProcess& child) {
            // What it said stays unread, for the reason should it never get there.
            while (!child.peek(child.bytesAvailable()).contains(readyLine)) {
                // A child that ends says so at once; one that hangs is given a minute.
                if (!child.waitForReadyRead(60'000))
                    return false;
            }
            return true;
        },
        reason);
}

// Kills the child once the test's own look, reached(), says it is at its point (a
// read of the child's that the test holds …); reached may wait for it a while.
inline bool killWhen(const QString& role, const QStringList& arguments, const std::function<bool()>& reached,
                     QString& reason)
{
    return killAt(role, arguments, [&reached](QProcess&) { return reached(); }, reason);
}

} // namespace KilledChild

// A test main whose program also serves as the killed child: in a child it runs
// childMain(argc, argv) (which makes its own application object) and exits; the test
// itself gets its temporary home as usual.
#define ORVALIS_TEST_MAIN_WITH_CHILD(TestObject, ApplicationType, childMain)                                          \
    ORVALIS_TEST_CLASS_STARTING(TestObject, ApplicationType,                                                          \
                                if (!KilledChild::role().isEmpty()) return childMain(argc, argv))
