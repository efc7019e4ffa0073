/*
 * Runs small shell scripts in place of the mail helper and checks what MailScanner::runMail()
 * makes of their output, exit status, failed starts and time limit. A test body hands script text
 * to ask(), which writes it to an executable file, makes it the mail program and runs it. That
 * setting is static and so shared by the test functions; cleanup() clears it after each one. The
 * _data functions supply the script text and the expected values, and the function of the same
 * name without the suffix checks one row at a time.
 */
#include "mail/MailScanner.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>

#include <signal.h>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

// A small shell script standing in for the mail helper.
QString script(const QByteArray& body)
{
    // Static, so scripts written later in the same run get a new file name: helfer1, then helfer2.
    static int count = 0;
    const QString path = TestSupport::makeFolder(QStringLiteral("helfer")) + QStringLiteral("/helfer%1").arg(++count);
    TestSupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Without the owner's execute bit the script could not be started; helperThatCannotStart()
    // uses that for its EACCES row.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The replaced mail program stays set until cleanup(). The default of 60 s is meant for scripts
// that end by themselves, so the limit plays no part in their result.
Expected<QString> ask(const QByteArray& body, const QStringList& arguments = {}, std::chrono::seconds limit = 60s)
{
    MailScanner::setMailProgram(script(body));
    return MailScanner::runMail(arguments, limit);
}

// Gone, or only a zombie waiting for whoever adopted it.
bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and just checks the pid. ESRCH means there is no such process,
    // while EPERM would mean that it exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the command name, which stands in parentheses and may contain a ')'
    // itself, hence the search from the end. In "42 (sleep) Z 1" the position of ')' plus 2 is the
    // Z.
    const qsizetype end = stat.lastIndexOf(')');
    // An empty stat means the process went away between kill() and the read, so it counts as gone.
    return stat.isEmpty() || (end >= 0 && stat.mid(end + 2, 1) == "Z");
}

} // namespace

class tst_MailRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { MailScanner::setMailProgram(QString()); }

    void theHelperLivesBesideTheProgram()
    {
        QCOMPARE(MailScanner::mailProgram(), QCoreApplication::applicationDirPath() + QStringLiteral("/orvalis-mail"));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Zeilenumbruch am Ende bleibt") << QByteArray("printf 'Privat\\tINBOX\\n'") << "Privat\tINBOX\n";
        QTest::newRow("leere Antwort") << QByteArray("exit 0") << "";
        QTest::newRow("Fehlerausgabe bei Erfolg fällt weg")
            << QByteArray("echo 'nur eine Warnung' >&2\necho ok") << "ok\n";
        // Names of folders and mailboxes that are no UTF-8 keep their bytes (the path codec).
        QTest::newRow("ungültiges UTF-8 behält seine Bytes")
            << QByteArray("printf 'A\\377\\376B \\303\\244'") << Paths::decode("A\377\376B \303\244");
        // A helper whose error output nobody reads blocks once the pipe is full, far below 1 MiB,
        // and would not reach its last echo.
        QTest::newRow("1 MiB Fehlerausgabe staut nichts")
            << QByteArray("head -c 1048576 /dev/zero | tr '\\000' x >&2\necho fertig") << "fertig\n";
        // cat ends at once if its input is at end of file; with an input left open it would wait
        // until the limit.
        QTest::newRow("keine Eingabe") << QByteArray("cat\necho fertig") << "fertig\n";
    }

    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        const Expected<QString> result = ask(body);
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QCOMPARE(*result, answer);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("Exit 3 ohne Fehlertext") << QByteArray("echo 'Teilantwort'\nexit 3") << "";
        QTest::newRow("Fehlertext getrimmt")
            << QByteArray("printf ' \\t Postfach „Archiv“ fehlt.\\n\\n' >&2\nexit 1") << "Postfach „Archiv“ fehlt.";
        QTest::newRow("von einem Signal beendet") << QByteArray("echo 'abgestürzt' >&2\nkill -9 $$") << "abgestürzt";
    }

    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const Expected<QString> result = ask(body);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(), message);
        // Code 0 tells a helper that ran and failed from one that could not be started, which
        // carries an errno.
        QCOMPARE(result.errorCode(), 0);
    }

    void bigErrorText()
    {
        // seq adds about 589 kB on the normal output after the error text, so both streams have to
        // be drained. The error text comes back uncut.
        const Expected<QString> result = ask("head -c 1048576 /dev/zero | tr '\\000' x >&2\nseq 1 100000\nexit 1");
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(), QString(1048576, u'x'));
    }

    void helperThatCannotStart_data()
    {
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("fehlt") << ENOENT;
        QTest::newRow("nicht ausführbar") << EACCES;
    }

    void helperThatCannotStart()
    {
        QFETCH(int, errorNumber);
        QString program = TestSupport::makeFolder(QStringLiteral("fehlt")) + QStringLiteral("/orvalis-mail");
        // The file exists but gets no execute permission, unlike the one from script().
        if (errorNumber == EACCES)
            TestSupport::writeFile(program, "#!/bin/sh\necho ok\n");
        MailScanner::setMailProgram(program);
        const Expected<QString> result = MailScanner::runMail({QStringLiteral("mailboxes")});
        QVERIFY(!result.ok());
        QCOMPARE(result.errorCode(), errorNumber);
        QCOMPARE(result.errorText(), SystemError::text(errorNumber));
    }

    // Every value arrives as one argument, byte for byte; no shell reads it.
    void argumentsArriveUnchanged()
    {
        const QStringList arguments{QStringLiteral("list"),
                                    QStringLiteral("--days"),
                                    QStringLiteral("\"Rechnung\" 'März'\tÜberweisung\nzweite Zeile\\"),
                                    QStringLiteral("$(touch /tmp/orvalis-nie) `id` ; | * ~"),
                                    QStringLiteral("-e"),
                                    QString(),
                                    QStringLiteral("\U0001F9FE Beleg")};
        // Octal 036 is the character 0x1e. It ends each argument, so the empty argument and the
        // one with a line break can still be told apart.
        const Expected<QString> result = ask("for a in \"$@\"; do printf '%s\\036' \"$a\"; done", arguments);
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QCOMPARE(*result, arguments.join(QChar(0x1e)) + QChar(0x1e));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/orvalis-nie")));
    }

    // A helper that never answers is ended at the limit, together with what it started.
    void hangingHelperEndsAtTheLimit_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The script stores the pid of its background sleep in the file named by its first
        // argument, so the test can see whether the child ended too.
        QTest::newRow("wartet") << QByteArray("sleep 600 &\necho $! > \"$1\"\nwait");
        // An ignored signal stays ignored in the started sleep, so SIGTERM ends neither process.
        QTest::newRow("überhört SIGTERM") << QByteArray("trap '' TERM\nsleep 600 &\necho $! > \"$1\"\nwait\nwait");
    }

    void hangingHelperEndsAtTheLimit()
    {
        QFETCH(QByteArray, body);
        const QString pidFile = TestSupport::makeFolder(QStringLiteral("pid")) + QStringLiteral("/kind");
        QElapsedTimer clock;
        clock.start();
        const Expected<QString> result = ask(body, {pidFile}, 1s);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(), QStringLiteral("Keine Antwort der Mail-Ablage nach 1 Sekunden."));
        QVERIFY2(clock.elapsed() < TestSupport::kPatience, qPrintable(QString::number(clock.elapsed())));
        const pid_t child = TestSupport::readFile(pidFile).trimmed().toInt();
        QVERIFY(child > 0);
        // Polls, since the killed child may take a moment to disappear after runMail() has
        // returned.
        QTRY_VERIFY(processGone(child));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailRunner)
#include "tst_MailRunner.moc"
