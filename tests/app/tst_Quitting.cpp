#include "app/OrvalisApp.h"
#include "app/TabTarget.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include "../core/HeldRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QStringList kFolders{QStringLiteral("Projekte")};
const QStringList kFiles{QStringLiteral("Bericht.txt"), QStringLiteral("Notizen.txt")};

// The program as main runs it, in a process of its own (tests/app/QuitChild.cpp).
class Program final {
public:
    Program() { m_process.start(QStringLiteral(ORVALIS_QUIT_CHILD), {}); }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(TestSupport::kPatience);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits for the line the program writes; false when it ends or stays silent.
    bool says(const QByteArray& line)
    {
        while (!m_heard.contains(QByteArray(line + '\n'))) {
            if (!m_process.waitForReadyRead(TestSupport::kPatience))
                return false;
            m_heard += m_process.readAllStandardOutput();
        }
        return true;
    }
    void tell(const QByteArray& line) { m_process.write(QByteArray(line + '\n')); }
    // True when the program has said the line so far.
    bool said(const QByteArray& line)
    {
        m_heard += m_process.readAllStandardOutput();
        return m_heard.contains(QByteArray(line + '\n'));
    }
    // The rest of the line the program said after its beginning; empty when not said.
    QByteArray saidAfter(const QByteArray& beginning)
    {
        m_heard += m_process.readAllStandardOutput();
        const qsizetype at = m_heard.indexOf(beginning);
        if (at < 0)
            return {};
        const qsizetype end = m_heard.indexOf('\n', at);
        return m_heard.mid(at + beginning.size(), end < 0 ? -1 : end - at - beginning.size());
    }
    // Once the window is open, tells the program each line of first, then has it begin
    // command from source into target; true once the work is held at held.
    bool beginsHeld(std::initializer_list<QByteArray> first, const QByteArray& command, const QString& source,
                    const QString& target, TestSupport::HeldRead& held)
    {
        if (!says("gestartet"))
            return false;
        for (const QByteArray& line : first)
            tell(line);
        tell(command + ' ' + Paths::encode(source) + '\t' + Paths::encode(target));
        return says(command) && held.waitHeld() > 0;
    }
    // Sends the program a signal, as a logout or a terminal does.
    void send(int signal) { ::kill(pid_t(m_process.processId()), signal); }
    // Ends within the time the tests allow: the program does not wait on the share.
    bool ends()
    {
        const bool ended = m_process.waitForFinished(TestSupport::kPatience);
        m_heard += m_process.readAllStandardOutput();
        return ended;
    }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    // Ends by itself with 0, nothing of it cut off at the deadline of the end (what it
    // said on standard error is passed on).
    bool endsWhole()
    {
        if (!ends() || exitCode() != 0) {
            errors();
            return false;
        }
        return !errors().contains("beendet, ohne länger zu warten auf: ");
    }
    // What the program wrote on standard error, once it has ended; passed on as well.
    QByteArray errors()
    {
        const QByteArray written = m_process.readAllStandardError();
        std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
        return written;
    }

private:
    QProcess m_process;
    QByteArray m_heard;
};

// The windows the next start opens, as the last quit kept them: one tab on folder.
void keepTabOn(const QString& folder)
{
    const QString file = OrvalisApp::savedWindowsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonArray{QJsonArray{TabTarget(folder).toJson()}}).toJson());
}

// A link in the home onto the share: "NAS".
QString linkHomeTo(const QString& share)
{
    const QString link = Paths::appending(KnownFolders::home(), QStringLiteral("NAS"));
    QFile::remove(link);
    if (::symlink(Paths::encode(share).constData(), Paths::encode(link).constData()) != 0)
        return {};
    return link;
}

// The names in a folder, hidden ones too, sorted; none for a folder that is not there.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Three photos in the folder source, 64 KB each, made anew; their names.
QStringList makePhotos(const QString& source)
{
    QDir(source).removeRecursively();
    const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
    for (const QString& name : names)
        TestSupport::writeFile(Paths::appending(source, name), QByteArray(64 * 1024, name.at(0).toLatin1()));
    return names;
}

// An empty folder for the work to go to: "Ziel" in the home, or a second volume's folder
// (volume keeps it mounted); empty when there is no second volume (volume says why).
QString emptyTarget(bool otherVolume, std::unique_ptr<TestSupport::SecondVolume>& volume)
{
    if (otherVolume) {
        volume = std::make_unique<TestSupport::SecondVolume>();
        return volume->folder;
    }
    const QString into = Paths::appending(KnownFolders::home(), QStringLiteral("Ziel"));
    QDir(into).removeRecursively();
    QDir().mkpath(into);
    return into;
}

// The read at which a copy of "Fotos" is held: its second photo's, by whatever name.
bool isSecondPhoto(const QString& path)
{
    return path.endsWith(QStringLiteral("/Fotos/b.jpg"));
}

// The photos of makePhotos() in "Fotos" of the home; a copy of them is held at the second
// one's read until released.
struct HeldPhotos {
    QString source = Paths::appending(KnownFolders::home(), QStringLiteral("Fotos"));
    QStringList names = makePhotos(source);
    TestSupport::HeldRead held{Paths::appending(source, QStringLiteral("b.jpg")), isSecondPhoto};
};

// The photos of makePhotos() in "Fotos" of the folder "Ablage" in the home, made anew,
// which the next start shows; zip's read of the second one is held until released.
struct PhotosToPack {
    QString folder = Paths::appending(KnownFolders::home(), QStringLiteral("Ablage"));
    QString source = Paths::appending(folder, QStringLiteral("Fotos"));
    bool emptied = QDir(folder).removeRecursively();
    QStringList names = makePhotos(source);
    TestSupport::HeldRead held{Paths::appending(source, QStringLiteral("b.jpg")), isSecondPhoto};

    PhotosToPack() { keepTabOn(folder); }
};

// Starts the program again, as the user does the next day: true once folder holds
// exactly names (what the start removes is gone) and the program has ended whole on
// Strg+Q.
bool nextStartLeaves(const QString& folder, const QStringList& names)
{
    Program program;
    if (!program.says("geladen"))
        return false;
    const bool left = QTest::qWaitFor([&] { return namesIn(folder) == names; }, TestSupport::kPatience);
    if (!left)
        qWarning("left in %s: %s", qPrintable(folder), qPrintable(namesIn(folder).join(u", ")));
    program.tell("beenden");
    return program.endsWhole() && left;
}

// True when every photo is in folder whole.
bool photosAreIn(const QString& folder, const QStringList& names)
{
    if (namesIn(folder) != names)
        return false;
    for (const QString& name : names) {
        if (TestSupport::readFile(Paths::appending(folder, name)) != QByteArray(64 * 1024, name.at(0).toLatin1()))
            return false;
    }
    return true;
}

// One step of a row, given the share (answering at first) and the program (started
// once the step before it has run); false when it did not go as it must.
using Step = std::function<bool(TestSupport::StoppingShare&, Program*)>;

} // namespace

Q_DECLARE_METATYPE(Step)

// Quitting never waits on a share that does not answer: the program ends within the
// time the tests allow, whatever its workers wait for, and what waited is not done
// later: the share's items stay where they were when it answers again.
class tst_Quitting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QFile::remove(OrvalisApp::savedWindowsFile());
        QFile::remove(Paths::appending(KnownFolders::home(), QStringLiteral("NAS")));
    }

    void quittingLeavesTheShareAlone_data()
    {
        // before: what the start finds; started: what happens once the program runs,
        // until something of it waits on the stopped share; held: what the quitting
        // says it cut off when that was work it waits for, nothing when it left only
        // work that may wait on a volume.
        QTest::addColumn<Step>("before");
        QTest::addColumn<Step>("started");
        QTest::addColumn<QByteArray>("held");
        const Step nothing = [](TestSupport::StoppingShare&, Program*) { return true; };
        // Once the window is open, the share stops, and the command is given for the
        // path that path() makes of the share's.
        const auto command = [](const QByteArray& name, std::function<QString(const QString&)> path) {
            return Step([name, path](TestSupport::StoppingShare& share, Program* program) {
                if (!program->says("gestartet"))
                    return false;
                share.stopAnswering();
                program->tell(name + ' ' + Paths::encode(path(share.path())));
                return program->says(name);
            });
        };
        const auto report = [](const QString& share) { return Paths::appending(share, QStringLiteral("Bericht.txt")); };
        const QString letter = Paths::appending(KnownFolders::home(), QStringLiteral("Brief.txt"));
        QTest::newRow("letzter Tab auf der Freigabe")
            << Step([](TestSupport::StoppingShare& share, Program*) {
                   share.stopAnswering();
                   keepTabOn(share.path());
                   return !QTest::currentTestFailed();
               })
            << Step([](TestSupport::StoppingShare&, Program* program) { return program->says("gestartet"); })
            << QByteArray();
        QTest::newRow("Entf auf der Freigabe, die nicht mehr antwortet")
            << Step([](TestSupport::StoppingShare& share, Program*) {
                   keepTabOn(share.path());
                   return !QTest::currentTestFailed();
               })
            << Step([](TestSupport::StoppingShare& share, Program* program) {
                   if (!program->says("geladen"))
                       return false;
                   share.stopAnswering();
                   program->tell("entf " + Paths::encode(Paths::appending(share.path(), QStringLiteral("Bericht.txt"))));
                   return program->says("entf");
               })
            << QByteArray();
        QTest::newRow("Verknüpfung im persönlichen Ordner auf die Freigabe")
            << Step([](TestSupport::StoppingShare& share, Program*) {
                   TestSupport::writeFile(Paths::appending(KnownFolders::home(), QStringLiteral("Brief.txt")), "Brief");
                   QDir(KnownFolders::home()).mkpath(QStringLiteral("Fotos"));
                   share.stopAnswering();
                   return !linkHomeTo(Paths::appending(share.path(), QStringLiteral("Projekte"))).isEmpty();
               })
            << Step([](TestSupport::StoppingShare&, Program* program) { return program->says("gestartet"); })
            << QByteArray();
        const Step writeLetter = [letter](TestSupport::StoppingShare&, Program*) {
            TestSupport::writeFile(letter, "Brief");
            return true;
        };
        QTest::newRow("Kopie auf die Freigabe")
            << writeLetter << command("kopiere", [letter](const QString& share) -> QString { return letter + u'\t' + share; })
            << QByteArray();
        QTest::newRow("Kopie von der Freigabe")
            << nothing
            << command("kopiere", [report](const QString& share) -> QString { return report(share) + u'\t' + KnownFolders::home(); })
            << QByteArray();
        QTest::newRow("Eigenschaften einer Datei auf der Freigabe") << nothing << command("eigenschaften", report)
                                                                   << QByteArray();
        QTest::newRow("Markierung einer Datei auf der Freigabe") << nothing << command("markiere", report)
                                                                << QByteArray();
        QTest::newRow("Umbenennen auf der Freigabe") << nothing << command("umbenennen", report) << QByteArray();
        // The sheet renames on its worker, which waits for the share that stopped
        // answering after the sheet had found the new name free.
        QTest::newRow("Umbenennen auf der Freigabe geklickt")
            << nothing
            << Step([report](TestSupport::StoppingShare& share, Program* program) {
                   if (!program->says("gestartet"))
                       return false;
                   program->tell("umbenennen " + Paths::encode(report(share.path())));
                   if (!program->says("bereit"))
                       return false;
                   share.stopAnswering();
                   program->tell("klicke Umbenennen");
                   return program->says("klicke");
               })
            << QByteArray();
        // Work of a pool that quitting waits for, stuck on the share where nobody
        // foresaw it: the program ends all the same, and says what it cut off.
        QTest::newRow("unvorhergesehene Arbeit auf der Freigabe") << nothing << command("lies", report)
                                                                 << QByteArray("Background::pool()");
    }
    void quittingLeavesTheShareAlone()
    {
        QFETCH(Step, before);
        QFETCH(Step, started);
        QFETCH(QByteArray, held);
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const QString report = Paths::appending(share.path(), QStringLiteral("Bericht.txt"));
        QVERIFY(before(share, nullptr));
        Program program;
        QVERIFY(started(share, &program));
        // Something of the program waits in the share now, beyond a look at its space.
        QTRY_VERIFY(share.waitingInside() > 0);

        program.tell("beenden");
        QVERIFY2(program.ends(), "quitting waits for the share");
        QCOMPARE(program.exitCode(), 0);
        const QByteArray errors = program.errors();
        const qsizetype cutOff = errors.indexOf("beendet, ohne länger zu warten auf: ");
        if (held.isEmpty())
            QVERIFY2(cutOff < 0, "quitting had to cut off work it waits for");
        else
            QVERIFY2(cutOff >= 0 && errors.indexOf(held, cutOff) > cutOff, errors.constData());

        share.answerAgain();
        QCOMPARE(TestSupport::readFile(report), QByteArray("Bericht.txt"));
    }

    void quittingWhileLocalWorkRuns_data()
    {
        // command: the work; answer: the button; toOtherVolume: a move that copies;
        // quit: Strg+Q ("beenden") or the last window's close button ("schließe").
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("toOtherVolume");
        QTest::addColumn<QByteArray>("quit");
        QTest::newRow("Kopie, abgebrochen") << QByteArray("kopiere") << QByteArray("Abbrechen") << false
                                            << QByteArray("beenden");
        QTest::newRow("Kopie, fertiggestellt") << QByteArray("kopiere") << QByteArray("Fertigstellen") << false
                                               << QByteArray("beenden");
        QTest::newRow("Kopie, letztes Fenster geschlossen, abgebrochen")
            << QByteArray("kopiere") << QByteArray("Abbrechen") << false << QByteArray("schließe");
        QTest::newRow("Kopie, letztes Fenster geschlossen, fertiggestellt")
            << QByteArray("kopiere") << QByteArray("Fertigstellen") << false << QByteArray("schließe");
        QTest::newRow("Verschieben auf ein anderes Laufwerk, abgebrochen")
            << QByteArray("verschiebe") << QByteArray("Abbrechen") << true << QByteArray("beenden");
        QTest::newRow("Verschieben auf ein anderes Laufwerk, fertiggestellt")
            << QByteArray("verschiebe") << QByteArray("Fertigstellen") << true << QByteArray("beenden");
        // Not quitting goes on: the work completes, and the next quit asks nothing.
        QTest::newRow("Kopie, nicht beendet") << QByteArray("kopiere") << QByteArray("Nicht") << false
                                              << QByteArray("beenden");
    }
    // Quitting while a copy or move runs on local volumes asks once, and ends the work
    // as the answer says before the program ends: finished, or stopped as its own
    // cancel stops it, with nothing hidden left behind and every item at one place.
    // Nothing is cut off at a deadline, however long the work takes.
    void quittingWhileLocalWorkRuns()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        QFETCH(bool, toOtherVolume);
        QFETCH(QByteArray, quit);
        std::unique_ptr<TestSupport::SecondVolume> volume;
        const QString into = emptyTarget(toOtherVolume, volume);
        if (into.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume->reason));
        // The copy of the second file waits until the question is answered.
        HeldPhotos photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));
        const QString& source = photos.source;
        const QStringList& names = photos.names;

        Program program;
        QVERIFY(program.beginsHeld({"antworte " + answer}, command, source, into, photos.held));
        program.tell(quit);
        QVERIFY2(program.says("gefragt"), "quitting did not ask while the work ran");
        photos.held.release();
        if (answer == "Nicht") {
            program.tell("leer");
            QVERIFY(program.says("leer"));
            program.tell(quit);
        }
        QVERIFY2(program.endsWhole(), "the program did not end by itself, or cut work off");

        const QString arrived = Paths::appending(into, QStringLiteral("Fotos"));
        if (answer != "Abbrechen") {
            QCOMPARE(namesIn(into), QStringList{QStringLiteral("Fotos")});
            QCOMPARE(namesIn(arrived), names);
            QCOMPARE(namesIn(source), command == "verschiebe" ? QStringList() : names);
        } else {
            // Stopped: nothing of the copy stays, and what was to move is where it was.
            QCOMPARE(namesIn(into), QStringList());
            QCOMPARE(namesIn(source), names);
        }
        for (const QString& name : names) {
            const QByteArray content(64 * 1024, name.at(0).toLatin1());
            const QString there = Paths::appending(TestSupport::exists(Paths::appending(arrived, name)) ? arrived : source, name);
            QCOMPARE(TestSupport::readFile(there), content);
        }
    }

    // Quitting with "Abbrechen und beenden" while a move off an exFAT stick compares its
    // sources with their copies stops the comparison, as the panel's "Abbrechen" does:
    // the photo being compared gets its own name back, it and those not compared yet
    // stay on the stick while their copies go, and what was compared is in the target.
    // Every photo is at exactly one place, nothing is left aside.
    void quittingWhileAMoveCompares()
    {
        TestSupport::ExfatVolume stick;
        if (stick.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no exFAT volume: ") + stick.reason));
        const QString source = Paths::appending(stick.folder, QStringLiteral("Fotos"));
        const QStringList names = makePhotos(source);
        // The comparison of the second photo waits until the question is answered.
        TestSupport::HeldRead held(Paths::appending(source, QStringLiteral("b.jpg")), [](const QString& path) {
            return path.contains(QStringLiteral(" (verschieben "));
        });
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        std::unique_ptr<TestSupport::SecondVolume> volume;
        const QString into = emptyTarget(false, volume);

        Program program;
        QVERIFY(program.beginsHeld({"antworte Abbrechen"}, "verschiebe", source, into, held));
        program.tell("beenden");
        QVERIFY2(program.says("gefragt"), "quitting did not ask while the move compared");
        held.release();
        QVERIFY2(program.endsWhole(), "the program did not end by itself, or cut work off");

        const QString arrived = Paths::appending(into, QStringLiteral("Fotos"));
        QVERIFY(QFileInfo::exists(Paths::appending(source, QStringLiteral("b.jpg"))));
        QVERIFY(!QFileInfo::exists(Paths::appending(arrived, QStringLiteral("b.jpg"))));
        for (const QString& name : names) {
            const bool there = QFileInfo::exists(Paths::appending(source, name));
            QVERIFY2(there != QFileInfo::exists(Paths::appending(arrived, name)), qPrintable(name));
            QCOMPARE(TestSupport::readFile(Paths::appending(there ? source : arrived, name)),
                     QByteArray(64 * 1024, name.at(0).toLatin1()));
        }
        QStringList left = namesIn(source);
        left.append(namesIn(arrived));
        left.sort();
        QCOMPARE(left, names);
    }

    void quittingWhileCompressing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("Komprimieren, abgebrochen") << QByteArray("Abbrechen");
        QTest::newRow("Komprimieren, fertiggestellt") << QByteArray("Fertigstellen");
    }
    // Quitting while zip packs a folder asks as for a copy: stopped, zip ends at once
    // and neither the archive nor zip's work file stays; finished, the archive is whole.
    void quittingWhileCompressing()
    {
        QFETCH(QByteArray, answer);
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        // zip's read of the second file waits until the question is answered.
        PhotosToPack photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));

        Program program;
        QVERIFY(program.says("geladen"));
        program.tell("antworte " + answer);
        program.tell("komprimiere " + Paths::encode(photos.source));
        QVERIFY(program.says("komprimiere"));
        const pid_t zip = photos.held.waitHeld();
        QVERIFY(zip > 0);
        program.tell("beenden");
        QVERIFY2(program.says("gefragt"), "quitting did not ask while zip ran");
        // Stopped, zip is told to end while its read waits, and ends once it goes on.
        if (answer == "Abbrechen")
            QTRY_VERIFY(TestSupport::signalPending(zip, SIGTERM));
        photos.held.release();
        QVERIFY2(program.endsWhole(), "the program did not end by itself, or cut work off");

        QVERIFY(::kill(zip, 0) != 0 && errno == ESRCH);
        if (answer == "Abbrechen") {
            QCOMPARE(namesIn(photos.folder), QStringList{QStringLiteral("Fotos")});
        } else {
            QCOMPARE(namesIn(photos.folder), (QStringList{QStringLiteral("Fotos"), QStringLiteral("Fotos.zip")}));
            const QString archive = Paths::appending(photos.folder, QStringLiteral("Fotos.zip"));
            QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
        }
    }

    // A program killed while zip packs takes zip with it; the work folder zip wrote in
    // is known by its record and goes at the next start, while a folder of the user's
    // that only looks like one stays with all it holds.
    void killedWhileCompressing()
    {
        PhotosToPack photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));
        const QString mine = TestSupport::writeFile(
            Paths::appending(photos.folder, QStringLiteral(".orvalis-zip-Urlaub/Bild.jpg")), "Bild");

        {
            Program killed;
            QVERIFY(killed.says("geladen"));
            killed.tell("komprimiere " + Paths::encode(photos.source));
            QVERIFY(killed.says("komprimiere"));
            const pid_t zip = photos.held.waitHeld();
            QVERIFY(zip > 0);
            killed.send(SIGKILL);
            QVERIFY(killed.ends());
            QTRY_VERIFY2(TestSupport::hasEnded(zip), "zip outlived the killed program");
        }
        photos.held.release();
        QCOMPARE(namesIn(photos.folder).size(), 3); // its work folder is left

        QVERIFY(nextStartLeaves(photos.folder, {QStringLiteral(".orvalis-zip-Urlaub"), QStringLiteral("Fotos")}));
        QCOMPARE(TestSupport::readFile(mine), QByteArray("Bild"));
    }

    // What a killed archive left on a share goes at a start while the share answers;
    // while it does not, the start leaves it there, waits for nothing and ends whole.
    void leftoverOnAStoppedShareHoldsNoStart()
    {
        TestSupport::StoppingShare share({}, {}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const QString source = Paths::appending(share.path(), QStringLiteral("Fotos"));
        makePhotos(source);
        TestSupport::HeldRead held(Paths::appending(source, QStringLiteral("b.jpg")), isSecondPhoto);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        keepTabOn(share.path());
        {
            Program killed;
            QVERIFY(killed.says("geladen"));
            killed.tell("komprimiere " + Paths::encode(source));
            QVERIFY(killed.says("komprimiere"));
            QVERIFY(held.waitHeld() > 0);
            killed.send(SIGKILL);
            QVERIFY(killed.ends());
        }
        held.release();
        QCOMPARE(namesIn(share.path()).size(), 2); // its work folder is left

        share.stopAnswering();
        const QString local = Paths::appending(KnownFolders::home(), QStringLiteral("Ablage"));
        QVERIFY(QDir().mkpath(local));
        keepTabOn(local);
        {
            Program stopped;
            QVERIFY(stopped.says("geladen"));
            // The start looks for it in the share, on a worker of its own.
            QTRY_VERIFY(share.waitingInside() > 0);
            stopped.tell("beenden");
            QVERIFY2(stopped.endsWhole(), "the start's look at the share held the quit");
        }

        share.answerAgain();
        QVERIFY(nextStartLeaves(share.path(), {QStringLiteral("Fotos")}));
    }

    void busyVolumeIsNotAStoppedOne_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("fertiggestellt") << QByteArray("Fertigstellen");
        QTest::newRow("abgebrochen") << QByteArray("Abbrechen");
    }
    // A volume that stalls for seconds while the work writes to it, as a busy stick or
    // share does, is waited for: the program ends only once the move is done or has
    // stopped as its cancel stops it, every photo at exactly one place, nothing hidden.
    void busyVolumeIsNotAStoppedOne()
    {
        QFETCH(QByteArray, answer);
        TestSupport::StoppingShare stick({}, {}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!stick.isMounted())
            QSKIP(qPrintable(stick.reason()));
        // The copy of the second photo waits until the question is answered.
        HeldPhotos photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));

        Program program;
        QVERIFY(program.beginsHeld({"antworte " + answer}, "verschiebe", photos.source, stick.path(), photos.held));
        program.tell("beenden");
        QVERIFY2(program.says("gefragt"), "quitting did not ask while the move ran");
        // The stick stalls just as the move goes on writing to it.
        stick.stallFor(std::chrono::milliseconds(2000));
        photos.held.release();
        QVERIFY2(program.endsWhole(), "the program did not end by itself, or cut work off");

        if (answer == "Fertigstellen") {
            QCOMPARE(namesIn(stick.path()), QStringList{QStringLiteral("Fotos")});
            QVERIFY(photosAreIn(Paths::appending(stick.path(), QStringLiteral("Fotos")), photos.names));
            QVERIFY(!QFileInfo::exists(photos.source));
        } else {
            QCOMPARE(namesIn(stick.path()), QStringList());
            QVERIFY(photosAreIn(photos.source, photos.names));
        }
    }

    void workOnAStoppedShareIsLeft_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("Kopie eines Ordners, in dem eine Freigabe hängt") << QByteArray("kopiere");
        QTest::newRow("ZIP eines Ordners, in dem eine Freigabe hängt") << QByteArray("komprimiere");
    }
    // Work whose thread or program waits on a share that does not answer is left,
    // wherever the paths it names lie: a copy or an archive of a local folder that holds
    // the share does not hold the quit, and the program ends without asking. The work
    // folder an archive left behind goes at the next start.
    void workOnAStoppedShareIsLeft()
    {
        QFETCH(QByteArray, command);
        const QString home = KnownFolders::home();
        const QString folder = Paths::appending(home, QStringLiteral("Ablage"));
        const QString project = Paths::appending(folder, QStringLiteral("Projekt"));
        QDir(folder).removeRecursively();
        TestSupport::writeFile(Paths::appending(project, QStringLiteral("Plan.txt")), "Plan");
        TestSupport::StoppingShare share(kFolders, kFiles, Paths::appending(project, QStringLiteral("NAS")));
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        keepTabOn(folder);
        // Only the work itself enters the share: the pane adds up no folder's size.
        Defaults::shared().setValue(QStringLiteral("folderSizesOn"), false);
        Defaults::shared().sync();
        const auto sizesAgain = qScopeGuard([] {
            Defaults::shared().remove(QStringLiteral("folderSizesOn"));
            Defaults::shared().sync();
        });
        const QString into = Paths::appending(home, QStringLiteral("Ziel"));
        QDir(into).removeRecursively();
        QVERIFY(QDir().mkpath(into));

        Program program;
        QVERIFY(program.says("geladen"));
        share.stopAnswering();
        program.tell("antworte Abbrechen");
        if (command == "kopiere")
            program.tell(command + ' ' + Paths::encode(project) + '\t' + Paths::encode(into));
        else
            program.tell(command + ' ' + Paths::encode(project));
        QVERIFY(program.says(command));
        // The work itself waits in the share, not only the sidebar's look at its space.
        QTRY_VERIFY_WITH_TIMEOUT(share.waitingInside() > 0, TestSupport::kPatience);
        program.tell("beenden");
        QVERIFY2(program.ends(), "quitting waits for the share inside the folder");
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(!program.said("gefragt"), "quitting asked about work that waits on a share that does not answer");
        program.errors();
        share.answerAgain();
        QCOMPARE(TestSupport::readFile(Paths::appending(project, QStringLiteral("Plan.txt"))), QByteArray("Plan"));
        // The work folder of the archive it left goes at the next start.
        if (command == "komprimiere")
            QVERIFY(nextStartLeaves(folder, {QStringLiteral("Projekt")}));
    }

    // A copy onto a share that stops answering while the user waits for it to finish is
    // left too, and the wait sheet says so before the window goes.
    void finishingLeavesWorkOnAShareThatStopped()
    {
        TestSupport::StoppingShare share({}, {}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        HeldPhotos photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));

        Program program;
        QVERIFY(program.beginsHeld({"antworte Fertigstellen", "zurücklassen"}, "kopiere", photos.source, share.path(),
                                   photos.held));
        program.tell("beenden");
        QVERIFY(program.says("gefragt"));
        share.stopAnswering();
        photos.held.release();
        QVERIFY2(program.ends(), "finishing waits for the share that stopped answering");
        QCOMPARE(program.exitCode(), 0);
        program.errors();
        const QString told = QString::fromUtf8(program.saidAfter("zurückgelassen: "));
        QVERIFY2(told.contains(QStringLiteral("Kopiere 1 Element")) && told.contains(QStringLiteral("antwortet nicht")),
                 qPrintable(told));
        share.answerAgain();
        QVERIFY(photosAreIn(photos.source, photos.names));
    }

    void workStuckInAnyCallIsLeft_data()
    {
        // request: the request of the work at which the share stops; command: the work
        // ("kopiere": the photos onto the share, held at the second one's read until the
        // share is told where to stop; "blättere": a mail file on the share read through
        // its mapping in memory); quit: how the program is ended, "beenden" or
        // SIGTERM once the work is stuck, or "Fertigstellen" chosen while it still runs.
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("quit");
        using Request = TestSupport::StoppingShare::Request;
        QTest::newRow("Zeiten der Kopie setzen (futimens), beendet")
            << int(Request::times) << QByteArray("kopiere") << QByteArray("beenden");
        QTest::newRow("Zeiten der Kopie setzen (futimens), fertiggestellt")
            << int(Request::times) << QByteArray("kopiere") << QByteArray("Fertigstellen");
        QTest::newRow("Zeiten der Kopie setzen (futimens), abgemeldet")
            << int(Request::times) << QByteArray("kopiere") << QByteArray("SIGTERM");
        QTest::newRow("Kopie an ihren Platz umbenennen (renameat), beendet")
            << int(Request::rename) << QByteArray("kopiere") << QByteArray("beenden");
        QTest::newRow("Kopie an ihren Platz umbenennen (renameat), fertiggestellt")
            << int(Request::rename) << QByteArray("kopiere") << QByteArray("Fertigstellen");
        QTest::newRow("Postfach über seine Abbildung lesen (Seitenfehler), beendet")
            << int(Request::read) << QByteArray("blättere") << QByteArray("beenden");
    }
    // Work is judged by where its thread waits, whatever the call: stuck on a share
    // that stopped answering while it sets a file's times by its descriptor, renames
    // without flags (as on exFAT or sshfs, which refuse renameat2's flags) or faults in
    // a file mapped into memory, it is left. The program ends without asking, also on
    // a logout, and where the user chose to let the work finish, the sheet says what it
    // leaves.
    void workStuckInAnyCallIsLeft()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, quit);
        TestSupport::StoppingShare share({}, {}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        share.refuseRenameFlags();
        const QString mbox = Paths::appending(share.path(), QStringLiteral("Belege.mbox"));
        const QByteArray mails("From beleg@example.org Mon Jan  5 09:00:00 2026\nSubject: Rechnung\n\nBetrag 12,00\n");
        TestSupport::writeFile(mbox, mails);
        std::optional<HeldPhotos> photos;
        if (command == "kopiere") {
            photos.emplace();
            if (!photos->held.isReady())
                QSKIP(qPrintable(photos->held.reason()));
        }

        Program program;
        if (photos) {
            if (quit == "Fertigstellen") {
                QVERIFY(program.beginsHeld({"antworte Fertigstellen", "zurücklassen"}, command, photos->source,
                                           share.path(), photos->held));
                program.tell("beenden");
                QVERIFY(program.says("gefragt"));
            } else {
                QVERIFY(program.beginsHeld({}, command, photos->source, share.path(), photos->held));
            }
            share.stopAt(TestSupport::StoppingShare::Request(request));
            photos->held.release();
        } else {
            QVERIFY(program.says("gestartet"));
            share.stopAt(TestSupport::StoppingShare::Request(request));
            program.tell(command + ' ' + Paths::encode(mbox));
            QVERIFY(program.says(command));
        }
        // The share stops at the row's request, which waits: the work is stuck in it.
        QTRY_VERIFY_WITH_TIMEOUT(share.waitingInside() > 0, TestSupport::kPatience);
        if (quit == "beenden")
            program.tell("beenden");
        else if (quit == "SIGTERM")
            program.send(SIGTERM);
        QVERIFY2(program.ends(), "quitting waits for work stuck on the share");
        QCOMPARE(program.exitCode(), 0);
        if (quit == "Fertigstellen") {
            const QString told = QString::fromUtf8(program.saidAfter("zurückgelassen: "));
            QVERIFY2(told.contains(QStringLiteral("Kopiere 1 Element")) && told.contains(QStringLiteral("antwortet nicht")),
                     qPrintable(told));
        } else {
            QVERIFY2(!program.said("gefragt"), "quitting asked about work stuck on a share that does not answer");
        }
        program.errors();
        share.answerAgain();
        // What was left is not done later: the photos are where they were, none of them
        // arrived under its name, and the mail file is as it was.
        if (photos)
            QVERIFY(photosAreIn(photos->source, photos->names));
        QVERIFY(!namesIn(share.path()).contains(QStringLiteral("Fotos")));
        QCOMPARE(TestSupport::readFile(mbox), mails);
    }

    void endingTheSessionStopsTheWork_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("toOtherVolume");
        QTest::newRow("Abmelden während einer Kopie") << int(SIGTERM) << QByteArray("kopiere") << false;
        QTest::newRow("Strg+C im Terminal während einer Kopie") << int(SIGINT) << QByteArray("kopiere") << false;
        QTest::newRow("Terminal geschlossen während einer Kopie") << int(SIGHUP) << QByteArray("kopiere") << false;
        QTest::newRow("Abmelden beim Verschieben auf ein anderes Laufwerk")
            << int(SIGTERM) << QByteArray("verschiebe") << true;
    }
    // A logout, a shutdown or the terminal ending the program stops the running work as
    // "Abbrechen und beenden" does, without asking, and then the program ends by itself:
    // nothing hidden stays, and what was to move is where it was.
    void endingTheSessionStopsTheWork()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, command);
        QFETCH(bool, toOtherVolume);
        std::unique_ptr<TestSupport::SecondVolume> volume;
        const QString into = emptyTarget(toOtherVolume, volume);
        if (into.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume->reason));
        HeldPhotos photos;
        if (!photos.held.isReady())
            QSKIP(qPrintable(photos.held.reason()));

        Program program;
        QVERIFY(program.beginsHeld({"warte"}, command, photos.source, into, photos.held));
        program.send(signal);
        QVERIFY2(program.says("wartet"), "the signal did not stop the work");
        photos.held.release();
        QVERIFY2(program.endsWhole(), "the program did not end by itself, or cut work off");
        QCOMPARE(namesIn(into), QStringList());
        QVERIFY(photosAreIn(photos.source, photos.names));
    }

    // What waited on the share when the program began to quit is not done once the
    // share answers: the new folder asked for there is not made. Last of the class:
    // the quitting flag stays set for the rest of the process.
    void whatWaitedIsNotDoneOnceQuitting()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        BrowserModel model(share.path());
        QTRY_VERIFY(!model.loading() && model.items().size() == kFolders.size() + kFiles.size());
        share.stopAnswering();
        model.newFolder();
        QTRY_VERIFY(share.waiting() > 0);

        Shutdown::request();
        share.answerAgain();
        QTRY_VERIFY(!model.busyMessage());
        QVERIFY(!QFileInfo::exists(Paths::appending(share.path(), QStringLiteral("Neuer Ordner"))));
        QVERIFY(QFileInfo::exists(Paths::appending(share.path(), QStringLiteral("Projekte"))));
    }
};

ORVALIS_TEST_MAIN(tst_Quitting)
#include "tst_Quitting.moc"
