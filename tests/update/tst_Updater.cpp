/*
 * Drives the updater through finding a release, offering it, downloading it, unpacking and
 * checking it beside the installed folder, and swapping it in once the running program has ended.
 * A test usually builds a Channel, turns it into an Updater::Setup, lets ScriptedAlerts answer the
 * alerts, and then compares status texts, alerts and the folders on disk. The alert handler, the
 * quit handler and the update limits are set through static or free functions, so helper objects
 * put them back when a test ends and must not overlap. Waiting goes through Qt's event loop,
 * because the futures finish only while events are processed. Each _data slot fills the rows for
 * the slot of the same name, and the edition macros skip rows that belong to the other program.
 */
#include "core/Edition.h"
#include "platform/Defaults.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "update/SignedList.h"
#include "update/Updater.h"

#include "update/SwapHelper.h"
#include "update/UpdateArchive.h"
#include "update/UpdateLimits.h"

#include "UpdateFixture.h"
#include "support/LoopbackHttps.h"
#include "support/ScriptedChooser.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace std::chrono_literals;
using TestSupport::LoopbackHttps;

// How long a test waits at most for what a loaded machine does in well under a second
// (a TLS request over loopback, a swap, an install): the outcome never depends on it.
constexpr int kPatience = 60'000;

// Each edition's program runs the rows of its own channel.
#define REQUIRE_KELVORA()                                                                                              \
    if (!Edition::kelvora())                                                                                           \
    QSKIP("the web channel is the public edition's; its program runs these rows")
// The install does not depend on the edition: one program runs it.
#define REQUIRE_ONCE()                                                                                                 \
    if (!Edition::kelvora())                                                                                           \
    QSKIP("the same in both editions; the public edition's program runs it")
// QSKIP leaves the function it stands in, so this belongs directly in a test slot and not in a
// helper. The macro ends in an open if without braces: write it as a statement of its own with a
// semicolon, and put no else behind it. In a slot with data it runs once per row, and each row is
// then reported as skipped.
#define REQUIRE_IN_HOUSE()                                                                                             \
    if (Edition::kelvora())                                                                                            \
    QSKIP("the update folders are the in-house edition's; its program runs these rows")

namespace {

// Gives a test settings of its own, so a dismissed build or a switched-off automatic check written
// by one test is not what the next one starts from. Updater is handed the object by reference
// here, so the pointer has to be declared before the updater and thereby outlive it.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings"))
                                      + QStringLiteral("/settings.json"));
}

// A program folder whose Info.json names the given build and version.
QString programFolder(const QByteArray& info)
{
    // Only Info.json is written, since the tests that use this folder need no more than the
    // installed build and version. Tests that exchange or start a program use
    // UpdateFixture::makeProgram instead, which also lays down an executable and a library.
    const QString folder = TestSupport::makeFolder(QStringLiteral("Kelvora"));
    TestSupport::writeFile(folder + QStringLiteral("/Info.json"), info);
    return folder;
}

// An update folder with its version file and, unless told otherwise, its archive.
QString updateFolder(const QString& at, const QByteArray& versionFile, bool withArchive = true)
{
    // The folder name is part of what is tested: Updater::updateFolders has to find it, directly
    // on a volume or one level below. The returned path is the update folder itself and not the
    // volume, so it can go straight to Updater::readRelease.
    const QString folder = at + QStringLiteral("/Orvalis-Update");
    TestSupport::writeFile(folder + QStringLiteral("/version.txt"), versionFile);
    // Two bytes are enough for the check, which needs the archive to be present but does not
    // unpack it. An install from this folder therefore gets as far as unpacking and fails there,
    // which laterIsRememberedAndInstallIsStarted relies on.
    if (withArchive)
        TestSupport::writeFile(folder + QStringLiteral("/Orvalis.zip"), "PK");
    return folder;
}

// Compact JSON as the body that the loopback server hands out. Going through QJsonObject lets a
// row drop or replace one key of goodManifest() and still produce valid JSON, so a refusal comes
// from that key and not from broken syntax.
QByteArray manifestText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Any 64 hexadecimal digits: manifests that are never downloaded need no true digest.
const QString kSomeDigest = QStringLiteral("ab12cd").repeated(10) + QStringLiteral("ef01");

// The starting point for the manifest rows: it is accepted as it stands, so a row that changes one
// key shows the effect of that key alone. It has no size, which makes the plain row also the proof
// that a size is optional.
QJsonObject goodManifest()
{
    // Build 12 is above build 10, which Channel::setup() gives the installed program, so this
    // release counts as newer. The digest has 64 digits: the six characters repeated ten times
    // make 60, and four more follow.
    return {{QStringLiteral("build"), 12},
            {QStringLiteral("version"), QStringLiteral("1.2")},
            {QStringLiteral("notes"), QStringLiteral("Schneller")},
            {QStringLiteral("url"), QStringLiteral("https://example.org/Kelvora-1.2.zip")},
            {QStringLiteral("sha256"), kSomeDigest}};
}

// Stands in for the application's alerts while it lives: records each alert, whether
// the updater was busy then, and answers from a script (-1 once the script is used up).
struct ScriptedAlerts {
    // In the order shown, across all checks made while this object lives. A test that runs several
    // checks under one object sees the alerts of each in the same list.
    QList<Updater::Alert> shown;
    // Taken at the moment an alert appears, because the state afterwards would not show whether
    // the alert came up in the middle of a check.
    QList<bool> busyWhenShown;
    // Positions in the alert's button list, taken from the front. For an offer, 0 is "Jetzt
    // installieren" and 1 is "Später".
    QList<int> answers;

    // Keeps a reference to the updater, so declare this object after it. It is then destroyed
    // first, and the handler is gone before the updater that it asks for its state.
    explicit ScriptedAlerts(const Updater& updater)
    {
        // The handler is static and not part of the one updater, so the latest ScriptedAlerts
        // receives the alerts of whichever updater shows them. It captures this, which is why the
        // object may be neither copied nor moved.
        Updater::setAlertHandler([this, &updater](const Updater::Alert& alert) {
            shown.append(alert);
            busyWhenShown.append(updater.busy());
            // The answer is ready at once, so no test waits for a click. With no scripted answer
            // left the result is -1, which is the position of no button: the offer then counts
            // neither as accepted nor as put off.
            return QtFuture::makeReadyFuture(answers.isEmpty() ? -1 : answers.takeFirst());
        });
    }
    // Takes the handler away altogether and does not restore an earlier one. Two of these objects
    // therefore must not overlap: the end of the first would also silence the second.
    ~ScriptedAlerts() { Updater::setAlertHandler({}); }
    ScriptedAlerts(const ScriptedAlerts&) = delete;
    ScriptedAlerts& operator=(const ScriptedAlerts&) = delete;

    // The titles alone, so that one comparison covers how many alerts came, in which order and of
    // which kind. The texts are compared separately where a test needs them.
    QStringList titles() const
    {
        QStringList titles;
        for (const Updater::Alert& alert : shown)
            titles.append(alert.title);
        return titles;
    }
};

// For a future that has already finished. An empty optional stands for both ways of finding
// nothing: the future ended without a result, or its result was itself empty.
std::optional<Updater::Release> resultOf(const QFuture<std::optional<Updater::Release>>& future)
{
    // The count is asked first because result() needs a result to hand out. A future that was
    // cancelled is finished too, but may hold none.
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

// The outcome of a download, waited for; nothing when it gave none.
std::optional<Expected<Updater::Release>> downloaded(Updater& updater, const Updater::Release& release)
{
    // Starts the download; what follows waits for its end. The outer optional of the return value
    // separates a download that gave no outcome in time from one that ended with an error, and the
    // Expected inside holds the error text or the downloaded release.
    const QFuture<Expected<Updater::Release>> fetched = updater.download(release);
    // qWaitFor keeps processing events until the condition holds, which the network transfer needs
    // in order to move on. Exactly one result is required, so a future that ends without one
    // counts as no outcome and not as a failed download.
    if (!QTest::qWaitFor([&fetched] { return fetched.isFinished(); }, kPatience) || fetched.resultCount() != 1)
        return std::nullopt;
    return fetched.result();
}

// Small limits for one test; the program's own again afterwards.
struct ScopedLimits {
    // What set() returned, namely the limits in force before. Keeping them here lets the
    // destructor undo the change also when a failing check leaves the test early.
    UpdateLimits::Limits previous;
    // set() exchanges the limits and returns the old ones in one step. Create this before the
    // download or unpacking that it should bound and keep it alive until that has ended. Fields
    // that a test leaves alone keep the defaults of Limits, not the values last set.
    explicit ScopedLimits(const UpdateLimits::Limits& limits)
        : previous(UpdateLimits::set(limits))
    {
    }
    ~ScopedLimits() { UpdateLimits::set(previous); }
    // A copy would put the old limits back a second time, possibly in the middle of a later test.
    ScopedLimits(const ScopedLimits&) = delete;
    ScopedLimits& operator=(const ScopedLimits&) = delete;
};

} // namespace

// The slots are independent of each other: each builds its own settings, folders and updater.
// Programs of both editions run this class, and a slot without an edition macro has to hold in
// both, which is why several expected texts are put together from Edition::appName() or chosen by
// Edition::kelvora().
class TestUpdater : public QObject {
    Q_OBJECT

    // The channel of this edition, serving one release of the given build or none:
    // the manifest on the loopback server, or an update folder on a volume of the test.
    struct Channel {
        // Held by pointer, which keeps the server at one address while the Channel is used. It
        // runs in both editions, although only the web channel reads the manifest from it.
        std::unique_ptr<LoopbackHttps> server = std::make_unique<LoopbackHttps>();
        // Plays the part of a connected drive. offer() puts the update folder at its top level or
        // takes it away again.
        QString volume = TestSupport::makeFolder(QStringLiteral("Laufwerk"));

        // Publishes the same release both ways, by manifest and by version file, so a test can
        // state its expectation once and run in either edition. An empty build takes both away. It
        // can be called again on the same channel to replace what was offered before.
        void offer(std::optional<qint64> build, const QString& version, const QString& notes = {})
        {
            // No release looks different in the two channels: the server answers 404 and the
            // volume has no update folder. Both are set up, because the edition decides only later
            // which of them is asked.
            if (!build) {
                // The arguments are the status, the body, extra headers and whether the answer is
                // held back. The path has to match the feed that setup() names.
                server->serve("/update.json", {404, "nicht da", {}, false});
                QDir(volume + QStringLiteral("/Orvalis-Update")).removeRecursively();
                return;
            }
            QJsonObject object = goodManifest();
            object[QStringLiteral("build")] = *build;
            object[QStringLiteral("version")] = version;
            object[QStringLiteral("notes")] = notes;
            // This path is not served, so a web release offered here can be announced and shown
            // but not downloaded. Tests that really download or install serve an archive under a
            // path of their own.
            object[QStringLiteral("url")] = server->url(QStringLiteral("/nicht-da.zip")).toString();
            server->serve("/update.json", {200, manifestText(object), {}, false});
            // The format that readRelease expects: build on the first line, version on the second,
            // notes from the third on. For build 12, version 1.2 and no notes the file is
            // "12\n1.2\n".
            updateFolder(volume, QByteArray::number(*build) + '\n' + version.toUtf8() + '\n' + notes.toUtf8());
        }

        // Makes a setup with a program folder of its own each time it is called. The setup is a
        // value that a test may change before it builds the updater: that is how limits, volumes
        // or the installed folder are replaced.
        Updater::Setup setup() const
        {
            Updater::Setup setup;
            setup.feed = server->url(QStringLiteral("/update.json"));
            // The server's certificate comes from a test authority that no system store knows.
            // Without this entry the TLS handshake fails, which is what
            // slowServerAndStrangeCertificate provokes by clearing the list.
            setup.authorities = {server->authority().toPem()};
            // The path is copied into the function, so the setup does not depend on the Channel
            // for its list of volumes and may be kept longer than it.
            setup.volumes = [volume = volume] { return QStringList{volume}; };
            // Installed are build 10 and version 1.0. The rows are chosen around this number: 9 is
            // older, 10 the same, 12 newer.
            setup.programFolder = programFolder(R"({"identifier": "de.kelvora.Kelvora", "build": "10", "version": "1.0"})");
            // No delay between start() and the first check, so startOnce does not have to wait for
            // it.
            setup.launchDelay = 0ms;
            return setup;
        }
    };

    // The outcome of the last check, waited for.
    static void waitFor(const QFuture<void>& check) { QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), kPatience); }

private Q_SLOTS:
    // Pins down how version.txt is read. The first line is the build, with blanks and tabs around
    // it, a sign and leading zeros allowed; the second is the version, taken as it stands; what
    // follows are the notes, trimmed at both ends. If the build cannot be read, the whole folder
    // gives no release.
    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<std::optional<qint64>>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        // Named empty values give the columns the exact type that addColumn declared. A bare
        // nullopt or string literal would have another type, and QTest refuses to stream it into
        // such a column.
        const std::optional<qint64> none;
        const QString empty;
        QTest::newRow("Blanks und Tab um die Zahl") << QByteArray(" 42\t\n1.0\n") << true << std::optional<qint64>(42)
                                                    << QStringLiteral("1.0") << empty;
        QTest::newRow("Pluszeichen") << QByteArray("+42\n1.0") << true << std::optional<qint64>(42)
                                     << QStringLiteral("1.0") << empty;
        QTest::newRow("führende Null") << QByteArray("042\n1.0") << true << std::optional<qint64>(42)
                                       << QStringLiteral("1.0") << empty;
        QTest::newRow("Buchstabe nach der Zahl") << QByteArray("42a\n1.0") << true << none << empty << empty;
        // The number must be one piece. Blanks are dropped around it and not inside, so "4 2" does
        // not become 42.
        QTest::newRow("Blank in der Zahl") << QByteArray("4 2\n1.0") << true << none << empty << empty;
        QTest::newRow("nur ein Plus") << QByteArray("+\n1.0") << true << none << empty << empty;
        QTest::newRow("leere erste Zeile") << QByteArray("\n1.0") << true << none << empty << empty;
        QTest::newRow("leere Datei") << QByteArray() << true << none << empty << empty;
        QTest::newRow("negativ") << QByteArray("-3\n0.3") << true << std::optional<qint64>(-3)
                                 << QStringLiteral("0.3") << empty;
        // This is 2^63, one more than a signed 64-bit number can hold, and must give no release
        // instead of wrapping round. The next row is -2^63, the smallest value that still fits,
        // and it is accepted.
        QTest::newRow("jenseits von 64 Bit") << QByteArray("9223372036854775808\n") << true << none << empty << empty;
        QTest::newRow("kleinste 64-Bit-Zahl")
            << QByteArray("-9223372036854775808\nx") << true << std::optional<qint64>(INT64_MIN) << QStringLiteral("x")
            << empty;
        // A file with a single line and no line break uses that line for both build and version.
        // The version is then the number and not the text, as the next row shows: "042" gives
        // "42". As soon as a line break follows, there is a second line, and an empty one makes
        // the version empty.
        QTest::newRow("eine Zeile ohne Umbruch") << QByteArray("42") << true << std::optional<qint64>(42)
                                                 << QStringLiteral("42") << empty;
        QTest::newRow("eine Zeile 042") << QByteArray("042") << true << std::optional<qint64>(42)
                                        << QStringLiteral("42") << empty;
        QTest::newRow("eine Zeile mit Umbruch") << QByteArray("42\n") << true << std::optional<qint64>(42) << empty
                                                << empty;
        // CR and LF each end a line, so a CRLF file has an empty line after each real one. "42",
        // "", "1.0", "", "Schneller" and so on: the second line is empty and becomes the version,
        // while "1.0" slides into the notes. The row holds on to this behaviour, so a reader that
        // treats CRLF as one break fails here.
        QTest::newRow("CRLF") << QByteArray("42\r\n1.0\r\nSchneller\r\nKleiner") << true << std::optional<qint64>(42)
                              << empty << QStringLiteral("1.0\n\nSchneller\n\nKleiner");
        // Version and notes are treated differently: " 2.0 " keeps its blanks, while the notes
        // lose the empty line before them, the indentation of their first line and the breaks at
        // their end. The break between the two lines of notes stays.
        QTest::newRow("Notizen an den Enden getrimmt")
            << QByteArray("7\n 2.0 \n\n  Erste Zeile\nZweite\n\n") << true << std::optional<qint64>(7)
            << QStringLiteral(" 2.0 ") << QStringLiteral("Erste Zeile\nZweite");
        // U+2028, U+2029, vertical tab, form feed and U+0085 end a line just as "\n" does, and in
        // the notes they come out as "\n". The row uses each of them once, so a splitter that
        // knows only "\n" fails at the very first line.
        QTest::newRow("andere Zeilentrenner")
            << QStringLiteral("7\u20282.0\u2029a\vb\fc\u0085d").toUtf8() << true << std::optional<qint64>(7)
            << QStringLiteral("2.0") << QStringLiteral("a\nb\nc\nd");
        // The bytes FF FE cannot occur in UTF-8. The file is refused as a whole although its first
        // line alone would be a valid build.
        QTest::newRow("kein UTF-8") << QByteArray("7\n\xff\xfe") << true << none << empty << empty;
        // The version file is in order here. The release is missing only because no archive lies
        // beside it, so nothing is offered that could not be installed.
        QTest::newRow("ohne Archiv") << QByteArray("42\n1.0") << false << none << empty << empty;
    }

    // Writes the row's content into an update folder and reads it back through
    // Updater::readRelease, without an updater object. The return after the first comparison
    // matters: a row that expects nothing has no build to dereference below.
    void versionFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, archive);
        QFETCH(std::optional<qint64>, build);
        QFETCH(QString, version);
        QFETCH(QString, notes);
        const QString folder = updateFolder(TestSupport::makeFolder(QStringLiteral("Laufwerk")), content, archive);
        const std::optional<Updater::Release> release = Updater::readRelease(folder);
        QCOMPARE(release.has_value(), build.has_value());
        if (!release)
            return;
        // The whole release is compared at once. Its archive is the path inside the folder, and it
        // has no checksum, because a release from an update folder is not downloaded. The size is
        // left out and stays empty.
        QCOMPARE(*release, (Updater::Release{*build, version, notes, folder + QStringLiteral("/Orvalis.zip"),
                                             std::nullopt}));
    }

    // What the installed program says about itself is read more strictly than a version file. A
    // build has to be JSON text that is a whole number without blanks around it; otherwise it is
    // 0. A version that is missing or not text becomes "?".
    void runningBuild_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("version");
        QTest::newRow("wie installiert") << QByteArray(R"({"build": "42", "version": "4.2"})") << qint64(42)
                                         << QStringLiteral("4.2");
        QTest::newRow("mit Punkt") << QByteArray(R"({"build": "1.2", "version": "1.2"})") << qint64(0)
                                   << QStringLiteral("1.2");
        // The JSON number 42 gives 0 although its value would be usable: only text counts. The
        // next row shows the same for the version, where the number 4 ends as "?".
        QTest::newRow("Zahl statt Text") << QByteArray(R"({"build": 42})") << qint64(0) << QStringLiteral("?");
        QTest::newRow("nicht getrimmt") << QByteArray(R"({"build": " 42", "version": 4})") << qint64(0)
                                        << QStringLiteral("?");
        // A plus sign is accepted here too, while the blank of the row above is not. An empty
        // version is still text and stays empty; "?" stands only for one that is missing or of
        // another type.
        QTest::newRow("Pluszeichen") << QByteArray(R"({"build": "+7", "version": ""})") << qint64(7) << QString();
        QTest::newRow("kein JSON") << QByteArray("build=42") << qint64(0) << QStringLiteral("?");
        QTest::newRow("keine Datei") << QByteArray() << qint64(0) << QStringLiteral("?");
    }

    // The folder is passed to two static functions, so no updater is needed. An empty content
    // column means that no Info.json is written at all, which is how the last row tests a missing
    // file.
    void runningBuild()
    {
        QFETCH(QByteArray, info);
        QFETCH(qint64, build);
        QFETCH(QString, version);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Programm"));
        if (!info.isEmpty())
            TestSupport::writeFile(folder + QStringLiteral("/Info.json"), info);
        QCOMPARE(Updater::currentBuild(folder), build);
        QCOMPARE(Updater::currentVersion(folder), version);
    }

    // Shows where update folders are looked for: at the top of a volume and one level below it.
    // Hidden folders, deeper ones and links are left out. Each decoy has a higher build than the
    // real folders beside it, so one that was found by mistake would also win in newest().
    void updateFolders()
    {
        const QString first = TestSupport::makeFolder(QStringLiteral("Laufwerk"));
        const QString second = TestSupport::makeFolder(QStringLiteral("Laufwerk"));
        const QString root = updateFolder(first, "5\nim Laufwerk");
        const QString below = updateFolder(first + QStringLiteral("/Server"), "5\neine Ebene tiefer");
        updateFolder(first + QStringLiteral("/.versteckt"), "90\nversteckt");
        updateFolder(first + QStringLiteral("/a/b"), "91\nzwei Ebenen tiefer");
        QDir().mkpath(first + QStringLiteral("/ohne Ordner"));
        // A link one level below the volume whose target holds an update folder. If links were
        // followed, build 91 would turn up under "Verweis", although its real place two levels
        // down is out of reach.
        QFile::link(first + QStringLiteral("/a/b"), first + QStringLiteral("/Verweis"));
        // Listed by updateFolders like the others, since that only looks for the folder; its
        // missing archive is noticed when readRelease looks inside.
        const QString withoutArchive = updateFolder(second + QStringLiteral("/neu"), "20\nohne Archiv", false);
        const QString lower = updateFolder(second + QStringLiteral("/alt"), "7\nälter");

        // The order is fixed: the folder at the top of the volume comes before the one below it.
        // Both have build 5, so this order decides between them in the next step.
        QCOMPARE(Updater::updateFolders({first}), (QStringList{root, below}));
        // Equal builds: the root folder's wins.
        QList<std::optional<Updater::Release>> releases;
        for (const QString& folder : Updater::updateFolders({first}))
            releases.append(Updater::readRelease(folder));
        QCOMPARE(Updater::newest(releases)->version, QStringLiteral("im Laufwerk"));

        // The startup volume is never searched; the others in the order given.
        const QStringList all = Updater::updateFolders({first, QStringLiteral("/"), second});
        // The first two places belong to the first volume in its known order. The two folders of
        // the second volume lie side by side on the same level, and because no order among them is
        // promised, the next line compares them as a set.
        QCOMPARE(all.mid(0, 2), (QStringList{root, below}));
        QCOMPARE(QSet<QString>(all.cbegin() + 2, all.cend()), (QSet<QString>{withoutArchive, lower}));
        QVERIFY(Updater::updateFolders({QStringLiteral("/")}).isEmpty());
        // A volume that has gone away gives an empty list and not an error, as can happen when a
        // drive is unplugged between listing and searching.
        QVERIFY(Updater::updateFolders({first + QStringLiteral("/fehlt")}).isEmpty());

        // A folder without its archive gives nothing; the lower build elsewhere counts.
        releases.clear();
        for (const QString& folder : Updater::updateFolders({second}))
            releases.append(Updater::readRelease(folder));
        // Build 20 has no archive, so readRelease gives nothing for it and newest() has to pass
        // over the empty entry. The release with build 7 is what remains, though its number is
        // lower.
        QCOMPARE(Updater::newest(releases)->build, qint64(7));
    }

    // A volume that does not answer must hold up neither the check nor the volumes after it. The
    // test needs a real mount that hangs and is skipped, with the reason, where none can be set
    // up.
    void hangingVolumeIsPassedOver()
    {
        REQUIRE_IN_HOUSE();
        TestSupport::HungVolume hung;
        if (!hung.isMounted())
            QSKIP(qPrintable(hung.reason()));
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(12, QStringLiteral("1.2"));
        Updater::Setup setup = channel.setup();
        // The hung volume comes first, so a search that went through the volumes one after the
        // other and waited for each would never reach the good one. Both paths are copied into the
        // function.
        setup.volumes = [hung = hung.path(), volume = channel.volume] { return QStringList{hung, volume}; };
        // The hung volume never answers, so the check always waits for the limit; the
        // good one answers in milliseconds, far below it, however loaded the machine.
        setup.volumeLimit = 5s;
        Updater updater(*defaults, setup);
        ScriptedAlerts alerts(updater);
        waitFor(updater.check(false));
        QVERIFY(!updater.busy());
        QCOMPARE(updater.status(), QStringLiteral("Neue Version 1.2 verfügbar."));
        QCOMPARE(updater.available()->build, qint64(12));
    }

    // Lists what a web manifest must look like. The rules are all or nothing: one field with a
    // wrong type or value makes the whole manifest count as no release, even an optional field
    // such as notes or size. A missing optional field, by contrast, is accepted.
    void manifest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Updater::Release>>("release");
        const std::optional<Updater::Release> none;
        // Each changed manifest starts from a fresh goodManifest(), so the changes of two rows
        // cannot add up.
        const auto without = [](const QString& key) {
            QJsonObject object = goodManifest();
            object.remove(key);
            return manifestText(object);
        };
        const auto with = [](const QString& key, const QJsonValue& value) {
            QJsonObject object = goodManifest();
            object[key] = value;
            return manifestText(object);
        };
        const Updater::Release good{12, QStringLiteral("1.2"), QStringLiteral("Schneller"),
                                    QStringLiteral("https://example.org/Kelvora-1.2.zip"), kSomeDigest};
        // Missing notes and notes set to null both lead to this release, whose notes are empty.
        // Notes of another type, such as the number 3, are refused.
        Updater::Release noNotes = good;
        noNotes.notes.clear();
        // The expected release for a checksum sent in capitals: it comes out in small letters.
        // This matters because download() compares the checksum exactly and would reject capitals,
        // as its own rows show.
        Updater::Release upper = good;
        upper.sha256 = kSomeDigest;
        QTest::newRow("gut") << 200 << manifestText(goodManifest()) << std::optional(good);
        // The body is a valid manifest, so this row fails if the status is ignored and the body
        // read anyway. The same holds for the row with 500.
        QTest::newRow("404") << 404 << manifestText(goodManifest()) << none;
        QTest::newRow("500") << 500 << manifestText(goodManifest()) << none;
        QTest::newRow("Build als Text") << 200 << with(QStringLiteral("build"), QStringLiteral("12")) << none;
        QTest::newRow("Build 12,5") << 200 << with(QStringLiteral("build"), 12.5) << none;
        // The value is 2^54. JSON numbers are read as doubles here, and above 2^53 a double no
        // longer holds each whole number, so such a build could stand for a neighbouring one and
        // is refused.
        QTest::newRow("Build über 2^53") << 200 << with(QStringLiteral("build"), 18014398509481984.0) << none;
        QTest::newRow("ohne build") << 200 << without(QStringLiteral("build")) << none;
        QTest::newRow("ohne version") << 200 << without(QStringLiteral("version")) << none;
        QTest::newRow("ohne url") << 200 << without(QStringLiteral("url")) << none;
        QTest::newRow("ohne sha256") << 200 << without(QStringLiteral("sha256")) << none;
        QTest::newRow("ohne notes") << 200 << without(QStringLiteral("notes")) << std::optional(noNotes);
        QTest::newRow("notes null") << 200 << with(QStringLiteral("notes"), QJsonValue::Null) << std::optional(noNotes);
        QTest::newRow("notes als Zahl") << 200 << with(QStringLiteral("notes"), 3) << none;
        QTest::newRow("http") << 200 << with(QStringLiteral("url"), QStringLiteral("http://example.org/a.zip")) << none;
        QTest::newRow("HTTPS groß") << 200 << with(QStringLiteral("url"), QStringLiteral("HTTPS://example.org/a.zip"))
                                    << none;
        QTest::newRow("ohne Schema") << 200 << with(QStringLiteral("url"), QStringLiteral("example.org/a.zip")) << none;
        QTest::newRow("Prüfsumme groß") << 200 << with(QStringLiteral("sha256"), kSomeDigest.toUpper())
                                        << std::optional(upper);
        QTest::newRow("Prüfsumme leer") << 200 << with(QStringLiteral("sha256"), QString()) << none;
        // 63 digits instead of 64. The next row brings the length back to 64 with a letter that is
        // no hexadecimal digit, so length and digits are tested apart from each other.
        QTest::newRow("Prüfsumme zu kurz") << 200 << with(QStringLiteral("sha256"), kSomeDigest.chopped(1)) << none;
        QTest::newRow("Prüfsumme kein Hex") << 200 << with(QStringLiteral("sha256"), QString(kSomeDigest.chopped(1) + u'g'))
                                            << none;
        // A size is taken over when it is a positive whole number. Text, -1 and 0 each refuse the
        // manifest; they are not treated as if no size had been given.
        Updater::Release sized = good;
        sized.size = 123456;
        QTest::newRow("mit Größe") << 200 << with(QStringLiteral("size"), 123456) << std::optional(sized);
        QTest::newRow("Größe als Text") << 200 << with(QStringLiteral("size"), QStringLiteral("123456")) << none;
        QTest::newRow("negative Größe") << 200 << with(QStringLiteral("size"), -1) << none;
        QTest::newRow("Größe 0") << 200 << with(QStringLiteral("size"), 0) << none;
        QTest::newRow("kein JSON") << 200 << QByteArray("<html>") << none;
        QTest::newRow("Liste statt Objekt") << 200 << QByteArray("[1]") << none;
    }

    // Fetches the row's answer over real TLS on the loopback server and compares the whole
    // release. The server is first asked whether it listens, so a machine on which it cannot start
    // gives its reason and not a puzzling empty release.
    void manifest()
    {
        REQUIRE_KELVORA();
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Updater::Release>, release);
        auto defaults = freshDefaults();
        Channel channel;
        QVERIFY2(channel.server->isListening(), qPrintable(channel.server->error()));
        channel.server->serve("/update.json", {status, body, {}, false});
        Updater updater(*defaults, channel.setup());
        const QFuture<std::optional<Updater::Release>> fetched = updater.fetchWeb();
        QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), kPatience);
        QCOMPARE(resultOf(fetched), release);
        // Exactly one request, also after 404 or 500: a failed fetch is not tried again on its
        // own.
        QCOMPARE(channel.server->requests().size(), 1);
        // The version in the user agent is that of the installed program, 1.0 from the Info.json
        // that Channel::setup() writes, and not the 1.2 of the manifest.
        QCOMPARE(channel.server->requests().constFirst().headers.value("user-agent"), QByteArray("Kelvora/1.0"));
    }

    // Two ways in which a fetch gets no answer. In the first the certificate is accepted and the
    // server holds its reply back; in the second the server would reply at once, but the handshake
    // is refused.
    void slowServerAndStrangeCertificate_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("hold");
        QTest::newRow("Antwort bleibt aus") << true << true;
        QTest::newRow("Zertifikat ohne die Test-CA") << false << false;
    }

    // A server that never answers, or one whose certificate is not trusted, gives no
    // release, and the fetch ends (it would wait for ever without the limit). Only
    // what holds at any speed is asserted: on a loaded machine the limit may end the
    // TLS handshake before the request is sent, so the held request may never arrive.
    void slowServerAndStrangeCertificate()
    {
        REQUIRE_KELVORA();
        QFETCH(bool, trusted);
        QFETCH(bool, hold);
        auto defaults = freshDefaults();
        Channel channel;
        channel.server->serve("/update.json", {200, manifestText(goodManifest()), {}, hold});
        Updater::Setup setup = channel.setup();
        // This limit ends the fetch in the row where the answer stays away. It is 200 times
        // shorter than kPatience, so the test sees the limit at work long before its own waiting
        // time is over.
        setup.transferLimit = 300ms;
        if (!trusted)
            setup.authorities.clear();
        Updater updater(*defaults, setup);
        const QFuture<std::optional<Updater::Release>> fetched = updater.fetchWeb();
        QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), kPatience);
        QCOMPARE(resultOf(fetched), std::nullopt);
        // A refused certificate ends the connection before the request is sent.
        QVERIFY(channel.server->requests().size() <= (trusted ? 1 : 0));
    }

    // One row for each combination that matters: what the channel offers, who asked, and which
    // build was put off. The status line changes in each case, but an automatic check stays silent
    // unless it finds something new, while a check by hand answers with an alert each time. A
    // dismissed value of 0 stands for nothing put off.
    void check_data()
    {
        QTest::addColumn<std::optional<qint64>>("found");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<qint64>("dismissed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<bool>("available");
        const QString app = Edition::appName();
        const QString failure = Edition::kelvora() ? QStringLiteral("Update-Server nicht erreichbar (Internet verbunden?).")
                                                   : QStringLiteral("Kein Update-Ordner gefunden (Server verbunden?).");
        const QString failureTitle =
            Edition::kelvora() ? QStringLiteral("Keine Verbindung") : QStringLiteral("Kein Update gefunden");
        const QString current = app + QStringLiteral(" ist aktuell (Version 1.0).");
        const QString newer = QStringLiteral("Neue Version 1.2 verfügbar.");
        const QString offer = QStringLiteral("Neue ") + app + QStringLiteral("-Version 1.2");
        const std::optional<qint64> none;
        QTest::newRow("nichts, manuell") << none << true << qint64(0) << failure << QStringList{failureTitle} << false;
        QTest::newRow("nichts, automatisch") << none << false << qint64(0) << failure << QStringList() << false;
        QTest::newRow("gleich, manuell") << std::optional<qint64>(10) << true << qint64(0) << current
                                         << QStringList{app + QStringLiteral(" ist aktuell")} << false;
        QTest::newRow("gleich, automatisch") << std::optional<qint64>(10) << false << qint64(0) << current
                                             << QStringList() << false;
        QTest::newRow("älter, manuell") << std::optional<qint64>(9) << true << qint64(0) << current
                                        << QStringList{app + QStringLiteral(" ist aktuell")} << false;
        QTest::newRow("neuer, manuell") << std::optional<qint64>(12) << true << qint64(0) << newer
                                        << QStringList{offer} << true;
        QTest::newRow("neuer, automatisch") << std::optional<qint64>(12) << false << qint64(0) << newer
                                            << QStringList{offer} << true;
        // Putting a release off silences only the alert: status and available() still show it. The
        // next row asks by hand and gets the offer all the same.
        QTest::newRow("zurückgestellt, automatisch") << std::optional<qint64>(12) << false << qint64(12) << newer
                                                     << QStringList() << true;
        QTest::newRow("zurückgestellt, manuell") << std::optional<qint64>(12) << true << qint64(12) << newer
                                                 << QStringList{offer} << true;
        // Build 12 is offered although 13 was put off. The stored number is compared for equality
        // and does not work as a threshold, so a lower release that replaces a withdrawn one is
        // not suppressed.
        QTest::newRow("niedriger als zurückgestellt, automatisch")
            << std::optional<qint64>(12) << false << qint64(13) << newer << QStringList{offer} << true;
    }

    // Runs one check and looks at its traces from several sides: busy state, status, alerts and
    // the release kept. It runs in both editions against the same rows, because Channel offers the
    // release both ways.
    void check()
    {
        QFETCH(std::optional<qint64>, found);
        QFETCH(bool, manual);
        QFETCH(qint64, dismissed);
        QFETCH(QString, status);
        QFETCH(QStringList, alerts);
        QFETCH(bool, available);
        auto defaults = freshDefaults();
        // The key is written only when the row names a build, so the rows with 0 run with the
        // setting missing, as on a first start.
        if (dismissed)
            defaults->setValue(QStringLiteral("updateDismissedBuild"), dismissed);
        Channel channel;
        // The version is 1.2 even in the rows with build 9 or 10. These are expected to report the
        // program as up to date, which shows that the build decides and not the version text.
        channel.offer(found, QStringLiteral("1.2"));
        Updater updater(*defaults, channel.setup());
        // The last check decides: an earlier finding is replaced.
        updater.setAvailable(Updater::Release{99, QStringLiteral("9.9"), {}, {}, {}});
        ScriptedAlerts scripted(updater);
        QList<bool> busy;
        // Connected just before the check, so the list holds only its changes. Expected are
        // exactly true and then false: the end of the check has to be announced as well, and
        // neither state twice.
        connect(&updater, &Updater::busyChanged, this, [&] { busy.append(updater.busy()); });
        waitFor(updater.check(manual));
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(updater.status(), status);
        QCOMPARE(scripted.titles(), alerts);
        // Alerts come only after the check has finished. Otherwise a choice to install would meet
        // an updater that still calls itself busy, and install() ignores a call made while it is.
        QVERIFY(!scripted.busyWhenShown.contains(true));
        // The release with build 99 set before the check must be gone even when the check finds
        // nothing or fails; a stale one would leave something to install that is no longer
        // offered.
        QCOMPARE(updater.available().has_value(), available);
        if (available)
            QCOMPARE(updater.available()->build, *found);
        // The texts are compared for checks by hand. Those that find a newer release reach neither
        // branch below: their text and buttons belong to offerText.
        if (!manual || alerts.isEmpty())
            return;
        const Updater::Alert& alert = scripted.shown.constFirst();
        if (!found) {
            QCOMPARE(alert.text, Edition::kelvora()
                                     ? QStringLiteral("Kelvora konnte nicht nach Updates suchen. Bitte die "
                                                      "Internetverbindung prüfen.")
                                     : QStringLiteral("Auf keinem verbundenen Laufwerk liegt ein Ordner "
                                                      "„Orvalis-Update“. Ist der Server verbunden?"));
            QVERIFY(alert.buttons.isEmpty());
        } else if (!available) {
            QCOMPARE(alert.text, QStringLiteral("Du hast bereits die neueste Version (1.0)."));
        }
    }

    // The notes come under a heading and are set off by an empty line; without notes the heading
    // goes too, so the text begins with the installed version. The tail names the edition, because
    // both programs run these rows.
    void offerText_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("text");
        const QString tail = QStringLiteral("Installiert ist 1.0. ") + Edition::appName()
            + QStringLiteral(" startet nach dem Update neu – Einstellungen und Regeln bleiben erhalten.");
        QTest::newRow("mit Notizen") << QStringLiteral("Schneller\nKleiner")
                                     << QStringLiteral("Neu:\nSchneller\nKleiner\n\n") + tail;
        QTest::newRow("ohne Notizen") << QString() << tail;
    }

    // A check by hand is used so that the offer appears whatever was put off before. The order of
    // the two buttons is part of the check: the handler answers with a position, and
    // laterIsRememberedAndInstallIsStarted uses 0 and 1 for these two.
    void offerText()
    {
        QFETCH(QString, notes);
        QFETCH(QString, text);
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(12, QStringLiteral("1.2"), notes);
        Updater updater(*defaults, channel.setup());
        ScriptedAlerts scripted(updater);
        waitFor(updater.check(true));
        QCOMPARE(scripted.shown.size(), 1);
        QCOMPARE(scripted.shown.constFirst().text, text);
        QCOMPARE(scripted.shown.constFirst().buttons,
                 (QStringList{QStringLiteral("Jetzt installieren"), QStringLiteral("Später")}));
    }

    // The checksum column holds a keyword and not a digest, since the real one is known only once
    // download() has built its archive. Capitals count as a mismatch here: turning them into small
    // letters is the work of reading the manifest, and a release passed directly does not go
    // through that.
    void download_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("checksum"); // "gut", "GROSS", "fehlt" or "falsch"
        QTest::addColumn<QString>("failure");  // empty: the download passes
        const QString broken = QStringLiteral("Das heruntergeladene Update ist beschädigt (Prüfsumme stimmt nicht).");
        const QString failed = QStringLiteral("Das Update ließ sich nicht herunterladen.");
        QTest::newRow("passende Prüfsumme") << 200 << "gut" << QString();
        QTest::newRow("Prüfsumme in Großbuchstaben") << 200 << "GROSS" << broken;
        QTest::newRow("keine Prüfsumme") << 200 << "fehlt" << broken;
        QTest::newRow("falsche Prüfsumme") << 200 << "falsch" << broken;
        QTest::newRow("404") << 404 << "gut" << failed;
        QTest::newRow("500") << 500 << "gut" << failed;
    }

    // Downloads an archive of some 400,000 bytes and checks the file, the returned release and
    // what is left in the download folder. The release is built by hand and passed straight to
    // download(), so a checksum can be missing, which a manifest would not allow.
    void download()
    {
        REQUIRE_KELVORA();
        QFETCH(int, status);
        QFETCH(QString, checksum);
        QFETCH(QString, failure);
        auto defaults = freshDefaults();
        Channel channel;
        QVERIFY2(channel.server->isListening(), qPrintable(channel.server->error()));
        // Large enough to arrive in many pieces.
        QByteArray archive;
        for (int i = 0; archive.size() < 400'000; ++i)
            archive += "PK Teil " + QByteArray::number(i) + '\n';
        channel.server->serve("/Kelvora-13.zip", {status, archive, {}, false});
        const std::optional<QByteArray> raw = FileDigest::sha256OfBytes(archive);
        QVERIFY(raw);
        // The digest is taken from the bytes that the server sends, so the good row passes because
        // content and checksum really belong together.
        const QString digest = FileDigest::hexText(*raw);
        Updater::Release release{13, QStringLiteral("1.3"), QStringLiteral("Neu"),
                                 channel.server->url(QStringLiteral("/Kelvora-13.zip")).toString(), digest};
        if (checksum == QStringLiteral("GROSS"))
            release.sha256 = digest.toUpper();
        else if (checksum == QStringLiteral("fehlt"))
            release.sha256.reset();
        else if (checksum == QStringLiteral("falsch"))
            release.sha256 = (digest.startsWith(QLatin1Char('0')) ? QStringLiteral("1") : QStringLiteral("0")) + digest.mid(1);

        const Expected<QString> folder = Updater::downloadFolder();
        QVERIFY2(folder.ok(), qPrintable(folder.errorText()));
        // The file name is made from the build number, here 13. The test has to know it in advance
        // to place an older file there before the download.
        const QString destination = *folder + QStringLiteral("/Kelvora-Update-13.zip");
        TestSupport::writeFile(destination, "ein älterer Download"); // replaced, never kept
        Updater updater(*defaults, channel.setup());
        const std::optional<Expected<Updater::Release>> outcome = downloaded(updater, release);
        QVERIFY(outcome);
        const Expected<Updater::Release>& result = *outcome;
        QCOMPARE(result.ok() ? QString() : result.errorText(), failure);
        // Nothing is fetched that could not be checked.
        QCOMPARE(channel.server->requests().size(), checksum == QStringLiteral("fehlt") ? 0 : 1);
        if (failure.isEmpty()) {
            // After a download the release's zip field no longer holds the address but the path of
            // the file, so the later steps treat it like an archive from an update folder. The
            // checksum is dropped once it has been compared.
            QCOMPARE(result->zip, destination);
            QCOMPARE(result->sha256, std::nullopt);
            QCOMPARE(result->build, 13);
            QCOMPARE(result->version, QStringLiteral("1.3"));
            QCOMPARE(TestSupport::readFile(destination), archive);
        } else if (status == 200 && checksum != QStringLiteral("fehlt")) {
            QVERIFY(!QFile::exists(destination));
        }
        QVERIFY(!QFile::exists(destination + QStringLiteral(".part")));
        // lstat looks at the entry itself and would not follow a link put in the folder's place.
        // Only the owner may enter: mode 0700 keeps other users from exchanging the archive
        // between download and unpacking.
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(*folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    // Each row meets a different bound. A stream without an announced size runs into the 1 MiB
    // ceiling; with 100,000 bytes announced, the second 64 KiB piece already brings it to 131,072;
    // a Content-Length of 10^12 is over the ceiling from the start; and on the small volume the
    // reserve is reached first. The last row shows that an exact size passes.
    void downloadStopsAtItsLimit_data()
    {
        QTest::addColumn<QString>("server"); // "endlos", "endlos mit Länge" or "genau"
        QTest::addColumn<std::optional<qint64>>("announced"); // the manifest's size; -1: the body's own
        QTest::addColumn<bool>("smallCache"); // the cache on a small volume of its own
        QTest::addColumn<QString>("failure"); // empty: the download passes
        const QString tooLarge = QStringLiteral("Das Update ist größer als erwartet – der Download wurde abgebrochen.");
        const std::optional<qint64> none;
        QTest::newRow("endloser Strom ohne angekündigte Größe") << "endlos" << none << false << tooLarge;
        QTest::newRow("endloser Strom über der angekündigten Größe")
            << "endlos" << std::optional<qint64>(100'000) << false << tooLarge;
        QTest::newRow("Server kündigt mehr als die Obergrenze an") << "endlos mit Länge" << none << false << tooLarge;
        QTest::newRow("Cache-Laufwerk fast voll")
            << "endlos" << none << true
            << QStringLiteral("Für das Update ist nicht genug Platz auf dem Datenträger – der Download wurde abgebrochen.");
        QTest::newRow("angekündigte Größe stimmt") << "genau" << std::optional<qint64>(-1) << false << QString();
    }

    // A server that never stops sending fills neither the cache nor its disk: the
    // download ends at the manifest's size, at the ceiling, or while the volume still
    // has its reserve, and leaves nothing behind.
    void downloadStopsAtItsLimit()
    {
        REQUIRE_KELVORA();
        QFETCH(QString, server);
        QFETCH(std::optional<qint64>, announced);
        QFETCH(bool, smallCache);
        QFETCH(QString, failure);
        // Declared before the guard that restores the variable. Locals are destroyed in reverse
        // order, so XDG_CACHE_HOME points to its old place again before the small volume is
        // unmounted.
        std::unique_ptr<TestSupport::ScratchMount> cache;
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        const auto restoreCache = qScopeGuard([cacheHome] { qputenv("XDG_CACHE_HOME", cacheHome); });
        if (smallCache) {
            cache = std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=8m"));
            if (!cache->isMounted())
                QSKIP(qPrintable(cache->reason()));
            // Has to happen before downloadFolder() is called below, since the folder is expected
            // on this volume. The updater and the test then both see the same one.
            qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
        }
        // 1 MiB for a download and 4 MiB to be left free on the volume. For the small cache the
        // ceiling rises to 1 GiB, far more than its 8 MiB, so that only the reserve can stop the
        // stream, after about 4 MiB.
        UpdateLimits::Limits limits;
        limits.downloadBytes = 1 << 20;
        limits.reserveBytes = 4 << 20;
        if (smallCache)
            limits.downloadBytes = qint64(1) << 30;
        const ScopedLimits scoped(limits);

        auto defaults = freshDefaults();
        Channel channel;
        QVERIFY2(channel.server->isListening(), qPrintable(channel.server->error()));
        // One piece of 65,536 bytes. With the last argument of the answer set to true the server
        // keeps sending; in the "genau" row it is the whole body.
        const QByteArray piece(64 * 1024, 'P');
        if (server == QStringLiteral("genau"))
            channel.server->serve("/Kelvora-13.zip", {200, piece, {}, false});
        else if (server == QStringLiteral("endlos mit Länge"))
            channel.server->serve("/Kelvora-13.zip", {200, piece, {{"Content-Length", "1000000000000"}}, false, true});
        else
            channel.server->serve("/Kelvora-13.zip", {200, piece, {}, false, true});
        Updater::Release release{13, QStringLiteral("1.3"), {}, channel.server->url(QStringLiteral("/Kelvora-13.zip")).toString(),
                                 FileDigest::hexText(*FileDigest::sha256OfBytes(piece)), announced};
        // -1 is only a mark in the table, replaced here by the 65,536 bytes of the piece. In the
        // endless rows the checksum fits one piece but not the stream, and the expected text shows
        // that the size stops the download before a checksum is compared.
        if (announced == -1)
            release.size = piece.size();
        const QString folder = *Updater::downloadFolder();
        // An archive left by another test under the same build number would turn up in the listing
        // at the end.
        QFile::remove(folder + QStringLiteral("/Kelvora-Update-13.zip"));
        Updater updater(*defaults, channel.setup());
        const std::optional<Expected<Updater::Release>> outcome = downloaded(updater, release);
        QVERIFY(outcome);
        QCOMPARE(outcome->ok() ? QString() : outcome->errorText(), failure);
        QCOMPARE(channel.server->requests().size(), 1);
        // Nothing is left of a download that was stopped, not even its partial file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 failure.isEmpty() ? QStringList{QStringLiteral("Kelvora-Update-13.zip")} : QStringList());
    }

    // Three archives that are small themselves but unpack to too much: by their bytes, by their
    // number of entries, or measured by the room on the volume. The first two share one message,
    // and the third has its own because there the disk is the problem.
    void prepareStopsAZipBomb_data()
    {
        QTest::addColumn<QString>("bomb"); // "groß", "viele" or "Platz"
        QTest::addColumn<QString>("failure");
        const QString tooLarge =
            QStringLiteral("Das Update-Archiv ist ungewöhnlich groß – das Entpacken wurde abgebrochen.");
        QTest::newRow("entpackt über der Obergrenze") << "groß" << tooLarge;
        QTest::newRow("zu viele Einträge") << "viele" << tooLarge;
        QTest::newRow("Datenträger würde voll")
            << "Platz" << QStringLiteral("Für das Update ist neben dem Programmordner nicht genug Platz – das Entpacken "
                                         "wurde abgebrochen, bevor der Datenträger voll war.");
    }

    // A small archive that unpacks to far more than an update (a ZIP bomb) is stopped
    // at the ceiling of its size or its entries, or while the volume beside the program
    // folder still has room; nothing is left beside the installed folder.
    void prepareStopsAZipBomb()
    {
        REQUIRE_ONCE();
        QFETCH(QString, bomb);
        QFETCH(QString, failure);
        using namespace UpdateFixture;
        std::unique_ptr<TestSupport::ScratchMount> volume;
        QString parent = TestSupport::makeFolder(QStringLiteral("Programme"));
        // Each case tightens only its own bound. For the full volume the reserve of 4 MiB on 16
        // MiB counts; for the other two it is the ceiling of 1 MiB or 100 entries.
        UpdateLimits::Limits limits;
        if (bomb == QStringLiteral("Platz")) {
            volume = std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=16m"));
            if (!volume->isMounted())
                QSKIP(qPrintable(volume->reason()));
            parent = volume->path();
            limits.reserveBytes = 4 << 20;
        } else {
            limits.unpackedBytes = 1 << 20;
            limits.unpackedEntries = 100;
        }
        const ScopedLimits scoped(limits);
        const QString marker = TestSupport::makeFolder(QStringLiteral("Marke")) + QStringLiteral("/gestartet");
        const QString installed = makeProgram(parent, info("10"), QStringLiteral("alt"), marker, false);
        const QByteArray before = SignedList::describe(installed).valueOr({});

        // The entries lie in a folder with the program's name, as in a real update. What stops the
        // unpacking is then the amount and not a wrong layout.
        const QByteArray top = Edition::appName().toUtf8() + '/';
        QList<UpdateArchive::Entry> entries{{top, S_IFDIR | 0755, {}, {}}};
        if (bomb == QStringLiteral("viele")) {
            // 300 files of one byte each stay far below 1 MiB, so only the ceiling of 100 entries
            // can catch them.
            for (int i = 0; i < 300; ++i)
                entries.append({top + "teil-" + QByteArray::number(i), S_IFREG | 0644, "x", {}});
        } else {
            // Zeros pack a thousandfold: some KB in the archive, many MB on the disk.
            entries.append({top + "bombe", S_IFREG | 0644, QByteArray(bomb == QStringLiteral("Platz") ? 64 << 20 : 8 << 20, '\0'), {}});
        }
        const QString zip = TestSupport::makeFolder(QStringLiteral("Archiv")) + QStringLiteral("/Orvalis.zip");
        QVERIFY(UpdateArchive::write(zip, entries).ok());
        // Makes sure that the archive itself is below 1 MiB. Otherwise the row could pass because
        // of the size of the archive and would say nothing about what it unpacks to.
        QVERIFY(QFileInfo(zip).size() < 1 << 20);

        const Expected<QString> staged =
            Updater::prepare({11, QStringLiteral("1.1"), {}, zip, std::nullopt}, installed, releaseKeys().publicKey);
        QCOMPARE(staged.errorText(), failure);
        // Only the installed folder may be there. A partly filled staging folder would show up,
        // because besides() lists hidden entries too and the staging folder's name begins with a
        // dot.
        QCOMPARE(besides(parent), QStringList{Edition::appName()});
        QCOMPARE(SignedList::describe(installed).valueOr({}), before);
    }

    // Entries that the archive writer has to refuse: a file type that does not belong in an
    // update, an entry without a name, and one whose content should come from a file that is not
    // there.
    void refusedEntryLeavesNoArchive_data()
    {
        QTest::addColumn<UpdateArchive::Entry>("entry");
        QTest::newRow("Gerät") << UpdateArchive::Entry{"Orvalis/null", S_IFCHR | 0644, {}, {}};
        QTest::newRow("leerer Name") << UpdateArchive::Entry{"", S_IFREG | 0644, "x", {}};
        QTest::newRow("Quelle fehlt") << UpdateArchive::Entry{"Orvalis/a", S_IFREG | 0644, {}, u"/gibt/es/nicht"_qs};
    }
    void refusedEntryLeavesNoArchive()
    {
        // The sanitizer's leak check at the end of the run shows what a refusal leaks.
        QFETCH(UpdateArchive::Entry, entry);
        // Each entry in /proc/self/fd is an open descriptor of this process. Whatever the listing
        // itself opens is counted alike before and after, so the comparison shows only what
        // write() left open.
        const auto openFiles = [] { return QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System).size(); };
        const QString zip = TestSupport::makeFolder(QStringLiteral("Archiv")) + QStringLiteral("/Orvalis.zip");
        const qsizetype before = openFiles();
        // A valid folder comes first, so the archive has already been begun when the refused entry
        // is reached. That is the case in which a file or a descriptor could be left over.
        const QList<UpdateArchive::Entry> entries{{"Orvalis/", S_IFDIR | 0755, {}, {}}, entry};
        QVERIFY(!UpdateArchive::write(zip, entries).ok());
        QCOMPARE(openFiles(), before);
        QVERIFY(!QFile::exists(zip));
    }

    // The signature covers more than the content of files. Names, permissions and links count, an
    // additional hidden file is noticed, and so is a file put into the signature folder itself.
    // The first row is the counterpart that has to pass.
    void signedList_data()
    {
        QTest::addColumn<QString>("change"); // what happens to the folder after signing
        QTest::addColumn<bool>("passes");
        QTest::newRow("unverändert") << "" << true;
        QTest::newRow("Datei geändert") << "ändern" << false;
        QTest::newRow("Datei hinzugefügt") << "hinzufügen" << false;
        QTest::newRow("Datei entfernt") << "entfernen" << false;
        QTest::newRow("Rechte geändert") << "chmod" << false;
        QTest::newRow("Verknüpfung nach außen") << "link" << false;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("Beigabe im Signaturordner") << "beigabe" << false;
        QTest::newRow("anderer Schlüssel") << "schlüssel" << false;
        QTest::newRow("unsigniert") << "unsigniert" << false;
    }

    // Builds a small program folder, signs it, changes one thing as the row says and verifies.
    // Only whether verification passes is compared, not the wording of the error.
    void signedList()
    {
        QFETCH(QString, change);
        QFETCH(bool, passes);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Kelvora"));
        TestSupport::writeFile(folder + QStringLiteral("/bin/kelvora"), "#!/bin/sh\necho neu\n");
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/bin/kelvora"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TestSupport::writeFile(folder + QStringLiteral("/lib/libkelvora.so.1"), "ELF");
        // A link to its neighbour and one that goes up and down again inside the folder. Both stay
        // within it, so the unchanged row also shows that such links can be signed.
        QVERIFY(QFile::link(QStringLiteral("libkelvora.so.1"), folder + QStringLiteral("/lib/libkelvora.so")));
        QVERIFY(QFile::link(QStringLiteral("../bin/kelvora"), folder + QStringLiteral("/lib/start")));
        TestSupport::writeFile(folder + QStringLiteral("/Info.json"), R"({"build": "11"})");
        // A new pair for each row. The row for another key verifies with the public half of a
        // second pair, while the folder itself stays exactly as it was signed.
        const Expected<SignedList::KeyPair> keys = SignedList::makeKeys();
        QVERIFY2(keys.ok(), qPrintable(keys.errorText()));
        if (change != QStringLiteral("unsigniert")) {
            const Expected<void> signedFolder = SignedList::sign(folder, keys->privateKey);
            QVERIFY2(signedFolder.ok(), qPrintable(signedFolder.errorText()));
        }
        QByteArray publicKey = keys->publicKey;
        // "ELG" is as long as "ELF", so only the content differs and a comparison of sizes would
        // not notice it. The other branches likewise change one property each, after the signature
        // has been made.
        if (change == QStringLiteral("ändern"))
            TestSupport::writeFile(folder + QStringLiteral("/lib/libkelvora.so.1"), "ELG");
        else if (change == QStringLiteral("hinzufügen"))
            TestSupport::writeFile(folder + QStringLiteral("/bin/.versteckt"), "");
        else if (change == QStringLiteral("entfernen"))
            QVERIFY(QFile::remove(folder + QStringLiteral("/lib/start")));
        else if (change == QStringLiteral("chmod"))
            QVERIFY(QFile::setPermissions(folder + QStringLiteral("/Info.json"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        else if (change == QStringLiteral("link"))
            QVERIFY(QFile::link(QStringLiteral("../../.."), folder + QStringLiteral("/lib/raus")));
        else if (change == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/lib/rohr")).constData(), 0600), 0);
        else if (change == QStringLiteral("beigabe"))
            TestSupport::writeFile(folder + QStringLiteral("/") + SignedList::folderName() + QStringLiteral("/x"), "");
        else if (change == QStringLiteral("schlüssel"))
            publicKey = SignedList::makeKeys()->publicKey;
        const Expected<void> verified = SignedList::verify(folder, publicKey);
        QCOMPARE(verified.ok(), passes);
    }

    // An absolute link leaves the folder wherever that lies. Signing already refuses it, so a
    // release with such a link is stopped when it is made and not only when it is installed.
    void signingRefusesOutwardLinks()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Kelvora"));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("/passwd")));
        QVERIFY(!SignedList::sign(folder, SignedList::makeKeys()->privateKey).ok());
    }

    // A link is judged by where it really leads: "a/x" reads as "x" beside "a", but
    // through the link "a/d" (the folder itself) it leads out of it.
    void signingRefusesLinksThroughLinks()
    {
        // Read as text, "d/../.." seen from "a" goes to "a/d", back to "a" and back to the folder:
        // inside. On disk "a/d" is the folder itself, so the two steps up end two levels above it.
        const QString folder = TestSupport::makeFolder(QStringLiteral("Kelvora"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/a")));
        QVERIFY(QFile::link(QStringLiteral(".."), folder + QStringLiteral("/a/d")));
        QVERIFY(QFile::link(QStringLiteral("d/../.."), folder + QStringLiteral("/a/x")));
        // Shows that the comparison by text alone accepts this link. Without this line the test
        // could pass because the text rule caught it, and would prove nothing about following
        // links on disk.
        QVERIFY(SignedList::linkStaysInside(QStringLiteral("a/x"), "d/../.."));
        QVERIFY(!SignedList::sign(folder, SignedList::makeKeys()->privateKey).ok());
        QVERIFY(!SignedList::describe(folder).ok());
    }

    // Follows one release through three checks: put off by the user, kept quiet after a restart,
    // then asked for by hand and installed. The settings object is shared by both updaters and
    // stands for what remains on disk between two starts.
    void laterIsRememberedAndInstallIsStarted()
    {
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(12, QStringLiteral("1.2"));
        {
            // Lives in a block of its own so that this updater and its alert handler are gone
            // before the next pair is made. A handler that ended later would take the second one's
            // away with it.
            Updater updater(*defaults, channel.setup());
            ScriptedAlerts scripted(updater);
            // Position 1 is "Später". The build number is stored as the answer, which the next
            // comparison reads back under the key that check() also uses.
            scripted.answers = {1};
            waitFor(updater.check(false));
            QCOMPARE(defaults->integer(QStringLiteral("updateDismissedBuild")), std::optional<qint64>(12));
            // "Später" leaves the release for the update block's button.
            QCOMPARE(updater.available()->build, qint64(12));
        }
        // Remembered across starts: the next automatic check stays quiet.
        Updater restarted(*defaults, channel.setup());
        ScriptedAlerts scripted(restarted);
        waitFor(restarted.check(false));
        // The new updater has not seen the first offer and can know of it only from the settings.
        // The release still counts as available; only the alert is left out.
        QVERIFY(scripted.shown.isEmpty());
        QCOMPARE(restarted.available()->build, qint64(12));

        // Asked for, it is offered again; "Jetzt installieren" starts the install, which
        // here finds no archive it could install.
        scripted.answers = {0};
        waitFor(restarted.check(true));
        // Waited for and not compared at once, because the install begins with the answer and ends
        // in its own time. Its failure appears as a second alert after the offer.
        QTRY_COMPARE_WITH_TIMEOUT(scripted.titles(),
                                  (QStringList{QStringLiteral("Neue ") + Edition::appName() + QStringLiteral("-Version 1.2"),
                                               QStringLiteral("Update nicht installiert")}),
                                  kPatience);
        // The reason depends on the edition. The web release points to an address that the server
        // does not serve, so the download fails; the update folder holds a file of two bytes that
        // is no ZIP, so unpacking fails.
        QCOMPARE(restarted.status(), QStringLiteral("Update nicht installiert: ")
                                         + (Edition::kelvora() ? QStringLiteral("Das Update ließ sich nicht herunterladen.")
                                                               : QStringLiteral("Das Update-Archiv ließ sich nicht entpacken.")));
        // Choosing to install does not clear the number stored earlier. After the failure,
        // automatic checks therefore go on being quiet about build 12.
        QCOMPARE(defaults->integer(QStringLiteral("updateDismissedBuild")), std::optional<qint64>(12));
    }

    // The three messages mark the stages in the order in which they are reached: unpacking, then
    // folder name, identifier and build, then the signature. Each row is wrong in one respect and
    // so has to stop at its own stage.
    void prepare_data()
    {
        QTest::addColumn<QString>("change"); // what the update does differently
        QTest::addColumn<QString>("failure"); // empty: it is staged
        const QString unpack = QStringLiteral("Das Update-Archiv ließ sich nicht entpacken.");
        const QString older = QStringLiteral("Das Archiv enthält keine neuere ") + Edition::appName()
            + QStringLiteral("-Version.");
        const QString signature =
            QStringLiteral("Die Signatur des Updates passt nicht – aus Sicherheitsgründen nicht installiert.");
        QTest::newRow("gut") << "" << QString();
        QTest::newRow("Überbleibsel wird ersetzt") << "überbleibsel" << QString();
        QTest::newRow("../evil") << "punktpunkt" << unpack;
        QTest::newRow("/abs") << "absolut" << unpack;
        QTest::newRow("Verknüpfung nach außen") << "verknüpfung" << unpack;
        QTest::newRow("Gerätedatei") << "gerät" << unpack;
        QTest::newRow("Verknüpfung über eine andere Verknüpfung") << "über verknüpfung" << unpack;
        QTest::newRow("kein ZIP") << "kaputt" << unpack;
        QTest::newRow("falscher Oberordner") << "oberordner" << older;
        // The archive contains a complete, signed folder under another name and a link with the
        // program's name that leads to it. Followed, the link would show a valid new version; the
        // top folder has to be a real one.
        QTest::newRow("Oberordner als Verknüpfung") << "oberordner verknüpft" << older;
        QTest::newRow("gleicher Build") << "build:10" << older;
        // "1.2.3" is no whole number and so reads as build 0, like the empty build in the next
        // row. Both then fail as not newer than the installed build 10.
        QTest::newRow("Build mit Punkten") << "build:1.2.3" << older;
        QTest::newRow("leerer Build") << "build:" << older;
        QTest::newRow("anderer Bezeichner") << "bezeichner" << older;
        QTest::newRow("unsigniert") << "unsigniert" << signature;
        QTest::newRow("Datei nach dem Signieren geändert") << "geändert" << signature;
        QTest::newRow("Datei nach dem Signieren hinzugefügt") << "hinzugefügt" << signature;
        QTest::newRow("Datei nach dem Signieren entfernt") << "entfernt" << signature;
        QTest::newRow("anderer Schlüssel") << "schlüssel" << signature;
        // An empty key must not mean that the signature is skipped. The archive is the good one
        // here, so the refusal comes from the missing key alone.
        QTest::newRow("kein Schlüssel eingestellt") << "ohne schlüssel" << signature;
    }

    // Builds an installed program with build 10 and an update, applies the row's change at the
    // step it belongs to, and runs Updater::prepare. The order is fixed: create the folder, sign
    // it, alter it, pack it.
    void prepare()
    {
        REQUIRE_ONCE();
        QFETCH(QString, change);
        QFETCH(QString, failure);
        using namespace UpdateFixture;
        const QString parent = TestSupport::makeFolder(QStringLiteral("Programme"));
        const QString marker = TestSupport::makeFolder(QStringLiteral("Marke")) + QStringLiteral("/gestartet");
        const QString installed = makeProgram(parent, info("10"), QStringLiteral("alt"), marker, false);
        // A description of the installed folder before the attempt, compared again afterwards. It
        // reacts to content, permissions and links, so it would show even a small change.
        const Expected<QByteArray> before = SignedList::describe(installed);
        QVERIFY(before.ok());

        QByteArray build = "11";
        // "build:" has six characters, and what follows is the build: "build:1.2.3" gives "1.2.3",
        // and "build:" alone gives an empty text. The other rows stay at 11, above the installed
        // 10.
        if (change.startsWith(QStringLiteral("build:")))
            build = change.mid(6).toUtf8();
        const QString source = TestSupport::makeFolder(QStringLiteral("Neu"));
        const QString fresh = makeProgram(source, info(build, change == QStringLiteral("bezeichner") ? "de.example.Fremd"
                                                                                                     : "de.kelvora.Kelvora"),
                                          QStringLiteral("neu"), marker, true);
        if (change != QStringLiteral("unsigniert")) {
            // In the row for another key the folder is signed correctly, but with a pair made just
            // for it. It fails only because the public key given to prepare() does not belong to
            // that pair.
            const QByteArray key = change == QStringLiteral("schlüssel") ? SignedList::makeKeys()->privateKey
                                                                        : releaseKeys().privateKey;
            QVERIFY(SignedList::sign(fresh, key).ok());
        }
        if (change == QStringLiteral("geändert"))
            tamper(fresh);
        else if (change == QStringLiteral("hinzugefügt"))
            TestSupport::writeFile(fresh + QStringLiteral("/bin/zusatz"), "#!/bin/sh\n");
        else if (change == QStringLiteral("entfernt"))
            QVERIFY(QFile::remove(fresh + QStringLiteral("/lib/libkelvora.so")));
        const QString zip = TestSupport::makeFolder(QStringLiteral("Archiv")) + QStringLiteral("/Orvalis.zip");
        // Both rows that begin with "oberordner" pack under another name. Which of the two it is
        // decides itself further down, where one of them adds the link.
        const QString top = change.startsWith(QStringLiteral("oberordner")) ? QStringLiteral("Andere") : Edition::appName();
        const QByteArray topName = top.toUtf8() + '/';
        // Entries that would write outside the staging folder, after a harmless one.
        QList<UpdateArchive::Entry> evil{{topName, S_IFDIR | 0755, {}, {}}};
        if (change == QStringLiteral("punktpunkt"))
            evil.append({topName + "../../evil", S_IFREG | 0644, "böse", {}});
        else if (change == QStringLiteral("absolut"))
            evil.append({QFile::encodeName(parent) + "/abs", S_IFREG | 0644, "böse", {}});
        else if (change == QStringLiteral("verknüpfung"))
            evil += {{topName + "raus", S_IFLNK | 0777, "../..", {}}, {topName + "raus/evil", S_IFREG | 0644, "böse", {}}};
        else if (change == QStringLiteral("gerät"))
            evil.append({topName + "null", S_IFREG | 0644, {}, {}});
        else if (change == QStringLiteral("über verknüpfung"))
            // Read as text "x" stays in the staging folder; through "d" it leads beside it.
            evil += {{topName + "d", S_IFLNK | 0777, ".", {}}, {topName + "x", S_IFLNK | 0777, "d/../..", {}}};
        // The list begins with one harmless folder, so more than one entry means that the row has
        // added something. The signed folder is not packed then: these archives have to fail while
        // they are unpacked, before a signature is looked at.
        if (evil.size() > 1) {
            QVERIFY(UpdateArchive::write(zip, evil).ok());
            // The writer refuses device nodes, as refusedEntryLeavesNoArchive shows. The entry is
            // therefore written as an ordinary file, and its type is changed in the finished
            // archive, which is where the unpacker reads it.
            if (change == QStringLiteral("gerät"))
                QVERIFY(setModeInArchive(zip, topName + "null", S_IFCHR | 0666));
        } else if (change == QStringLiteral("oberordner verknüpft")) {
            // A signed folder under another name, and the program's name a link to it.
            QList<UpdateArchive::Entry> entries = UpdateArchive::entries(fresh, top).valueOr({});
            entries.append({Edition::appName().toUtf8(), S_IFLNK | 0777, top.toUtf8(), {}});
            QVERIFY(UpdateArchive::write(zip, entries).ok());
        } else if (change == QStringLiteral("kaputt")) {
            TestSupport::writeFile(zip, "PK kein Archiv");
        } else {
            QVERIFY(UpdateArchive::pack(fresh, top, zip).ok());
        }
        // A staging folder left by an earlier attempt that did not finish. It must not mix with
        // the new one: the signature check would notice a remaining file, and the row expects
        // success.
        if (change == QStringLiteral("überbleibsel"))
            TestSupport::writeFile(Updater::stagedPath(installed) + QStringLiteral("/alt/Rest"), "vom letzten Mal");

        const QByteArray key = change == QStringLiteral("ohne schlüssel") ? QByteArray() : releaseKeys().publicKey;
        const Expected<QString> staged =
            Updater::prepare({11, QStringLiteral("1.1"), {}, zip, std::nullopt}, installed, key);
        QCOMPARE(staged.ok() ? QString() : staged.errorText(), failure);
        // The installed folder is never touched, and nothing is left beside it but
        // the checked new folder.
        QCOMPARE(SignedList::describe(installed).valueOr({}), *before);
        // The staging folder is hidden and lies in the same parent as the installed one. It is put
        // first because besides() sorts by name and the dot comes before letters.
        QStringList expected{Edition::appName()};
        if (staged)
            expected.prepend(QStringLiteral(".") + Edition::appName() + QStringLiteral("-neu"));
        QCOMPARE(besides(parent), expected);
        QVERIFY(!QFile::exists(TestSupport::makeFolder(QStringLiteral("x")) + QStringLiteral("/../evil")));
        if (!staged)
            return;
        QCOMPARE(*staged, Updater::stagedPath(installed));
        // Verified once more from outside, in the place where it was unpacked: unpacking has to
        // bring back permissions and links exactly, or the signature would no longer fit.
        QVERIFY(SignedList::verify(*staged, releaseKeys().publicKey).ok());
        QCOMPARE(Updater::currentBuild(*staged), 11);
    }

    // The archive named here does not exist. The message about write permission therefore shows
    // that the folder is checked before the archive is opened. A read-only mount is used because
    // it also stops root, whom permission bits alone would not hold back.
    void prepareNeedsAWritableFolder()
    {
        REQUIRE_ONCE();
        TestSupport::ScratchMount readOnly(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), MS_RDONLY);
        if (!readOnly.isMounted())
            QSKIP(qPrintable(readOnly.reason()));
        const Expected<QString> staged =
            Updater::prepare({11, QStringLiteral("1.1"), {}, QStringLiteral("/nicht/da.zip"), std::nullopt},
                             readOnly.path() + QLatin1Char('/') + Edition::appName(), UpdateFixture::releaseKeys().publicKey);
        QCOMPARE(staged.errorText(), QStringLiteral("Keine Schreibrechte für ") + readOnly.path()
                                         + QStringLiteral(". Bitte die neue Version von Hand in diesen Ordner entpacken."));
    }

    // In the second row the new folder disappears after the helper has been started. The old
    // program must then still come up, since the user would otherwise be left with none running.
    void swap_data()
    {
        QTest::addColumn<bool>("staged");
        QTest::newRow("die neue Version startet") << true;
        QTest::newRow("neuer Ordner fehlt: die alte startet und sagt es") << false;
    }

    // Tests the exchange alone, without download or signature: a helper waits for a process to
    // end, puts the new folder in place and starts the program from there. The marker file tells
    // which program was started and under which path.
    void swap()
    {
        REQUIRE_ONCE();
        QFETCH(bool, staged);
        using namespace UpdateFixture;
        // Nothing in the paths may be read as shell syntax.
        const QString parent = TestSupport::makeFolder(QStringLiteral("Programme"))
            + QStringLiteral("/Pro gramme 'a' \"b\" $x `y` ;z");
        QVERIFY(QDir().mkpath(parent));
        const QString marker = TestSupport::makeFolder(QStringLiteral("Marke")) + QStringLiteral("/gestartet");
        const QString installed = makeProgram(parent, info("10"), QStringLiteral("alt"), marker, false);
        const QString fresh = makeProgram(TestSupport::makeFolder(QStringLiteral("Neu")), info("11"),
                                          QStringLiteral("neu"), marker, true);
        const QString stagedPath = Updater::stagedPath(installed);
        // Puts the new version where Updater::prepare would have left it. The rename refuses an
        // existing target, so a leftover folder would be reported and not overwritten.
        QVERIFY(FileTree::renameNoReplace(fresh, stagedPath).ok());
        // The note's path does not depend on the program folder, so one left by an earlier row
        // would be mistaken for the result of this one.
        QFile::remove(Updater::swapNotePath());

        RunningProgram running;
        // The helper is started from the new version's folder and is told the installed folder,
        // the staged folder, the program to start relative to it, the file for a failure note and
        // the process to wait for.
        const Expected<void> started = SwapHelper::start({stagedPath + QStringLiteral("/bin/orvalis-swap"), installed,
                                                          stagedPath, QStringLiteral("bin/kelvora"),
                                                          Updater::swapNotePath(), running.pid()});
        QVERIFY2(started.ok(), qPrintable(started.errorText()));
        // Nothing is exchanged while the program runs.
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(Updater::currentBuild(installed), 10);
        if (!staged)
            QVERIFY(FileTree::remove(stagedPath).ok());
        // Ends the process and waits until it is really gone. From here on the helper may act, so
        // what must still be unchanged has to be checked above this line.
        running.quit();

        // The marker is the last trace of the swap, since the program is started after the
        // exchange. Once it is there, the folder and the builds can be compared without waiting
        // further.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), kPatience);
        // The program writes the path it was started with. It has to be the installed one in both
        // rows: a start out of the staging folder would show a different path behind the tag.
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(marker)),
                 (staged ? QStringLiteral("neu:") : QStringLiteral("alt:")) + installed + QStringLiteral("/bin/kelvora"));
        QCOMPARE(Updater::currentBuild(installed), staged ? 11 : 10);
        // No previous version is left behind.
        QCOMPARE(besides(parent), QStringList{Edition::appName()});
        QCOMPARE(QFile::exists(Updater::swapNotePath()), !staged);
        if (staged)
            return;

        // The previous version says so once, at its next start.
        auto defaults = freshDefaults();
        // This updater should do nothing but read the note. It has no volumes, its feed leads to a
        // port of the machine itself, and with a delay of an hour no check begins while the test
        // runs.
        Updater::Setup setup;
        setup.programFolder = installed;
        setup.volumes = [] { return QStringList(); };
        setup.feed = QUrl(QStringLiteral("https://127.0.0.1:1/update.json"));
        setup.launchDelay = 3'600s;
        // Two starts one after the other with the same settings. The first shows the failure as
        // status and alert, the second neither, so the note has to be used up by being read.
        for (const int run : {1, 2}) {
            Updater updater(*defaults, setup);
            ScriptedAlerts alerts(updater);
            updater.start();
            const QString reason = QStringLiteral("Die neue Version ließ sich nicht an die Stelle der installierten setzen.");
            QCOMPARE(updater.status(), run == 1 ? QStringLiteral("Update nicht installiert: ") + reason : QString());
            QCOMPARE(alerts.titles(), run == 1 ? QStringList{QStringLiteral("Update nicht installiert")} : QStringList());
            if (run == 1)
                QCOMPARE(alerts.shown.constFirst().text, reason);
        }
    }

    // Rows with "web" begin at the manifest and need the download; rows with "ordner" begin at a
    // folder and skip it. The other words in a kind are looked for with contains(), so they can be
    // combined with either beginning.
    void install_data()
    {
        QTest::addColumn<QString>("kind"); // how the release reaches the program
        QTest::addColumn<QString>("failure"); // empty: the new version starts
        const QString signature =
            QStringLiteral("Die Signatur des Updates passt nicht – aus Sicherheitsgründen nicht installiert.");
        QTest::newRow("Web-Update") << "web" << QString();
        QTest::newRow("Update-Ordner ohne Download") << "ordner" << QString();
        QTest::newRow("manipuliertes Web-Update") << "web manipuliert" << signature;
        QTest::newRow("manipuliertes Update-Ordner") << "ordner manipuliert" << signature;
        QTest::newRow("falsche Prüfsumme")
            << "web prüfsumme" << QStringLiteral("Das heruntergeladene Update ist beschädigt (Prüfsumme stimmt nicht).");
        QTest::newRow("Austauschprogramm startet nicht")
            << "ordner ohne austauschprogramm" << QStringLiteral("Das Austauschprogramm ließ sich nicht starten.");
    }

    // A program folder in a temporary place is updated from an update that
    // orvalis-sign made: offered by the check, downloaded over loopback HTTPS (or found
    // in an update folder), checked, handed over and swapped in once the program ends.
    void install()
    {
        REQUIRE_ONCE();
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        using namespace UpdateFixture;
        const bool web = kind.startsWith(QStringLiteral("web"));
        const QString parent = TestSupport::makeFolder(QStringLiteral("Programme"));
        const QString marker = TestSupport::makeFolder(QStringLiteral("Marke")) + QStringLiteral("/gestartet");
        const QString installed = makeProgram(parent, info("10"), QStringLiteral("alt"), marker, false);
        const QByteArray before = SignedList::describe(installed).valueOr({});

        // The release tool makes the key (once per test program) and the update.
        static const QString keyFile = TestSupport::makeFolder(QStringLiteral("Schlüssel")) + QStringLiteral("/release.key");
        // Static, so the tool runs once and the rows share one key pair. keyFile holds what is
        // needed for signing, and the tool's output is the public key that goes into the settings
        // below.
        static const std::optional<QString> publicKey = TestSupport::runTool(QStringLiteral(ORVALIS_SIGN_CLI),
                                                                             {QStringLiteral("keys"), keyFile});
        QVERIFY(publicKey);
        // Without the helper in its bin folder the update can still be signed and verified. The
        // row therefore gets through all checks and fails only when the exchange should begin.
        const QString fresh = makeProgram(TestSupport::makeFolder(QStringLiteral("Neu")), info("11"),
                                          QStringLiteral("neu"), marker,
                                          !kind.contains(QStringLiteral("ohne austauschprogramm")));
        Channel channel;
        QVERIFY2(channel.server->isListening(), qPrintable(channel.server->error()));
        const QString published = TestSupport::makeFolder(QStringLiteral("Server")) + QStringLiteral("/Orvalis-Update");
        // The tool writes Orvalis.zip and update.json into the published folder. The address
        // passed to it has to be the one served further down, because the manifest carries it to
        // the updater.
        QVERIFY(TestSupport::runTool(QStringLiteral(ORVALIS_SIGN_CLI),
                                     {QStringLiteral("pack"), fresh, keyFile, published,
                                      channel.server->url(QStringLiteral("/Kelvora-11.zip")).toString()}));
        if (kind.contains(QStringLiteral("manipuliert"))) {
            // Whoever controls the server also announces the checksum that fits.
            tamper(fresh);
            QFile::remove(published + QStringLiteral("/Orvalis.zip"));
            QVERIFY(UpdateArchive::pack(fresh, Edition::appName(), published + QStringLiteral("/Orvalis.zip")).ok());
        }
        // Read only after a possible change, so size and checksum describe the archive that is
        // really served. In the altered rows the download thus passes and the signature alone has
        // to notice the change.
        const QByteArray archive = TestSupport::readFile(published + QStringLiteral("/Orvalis.zip"));
        QJsonObject manifest = QJsonDocument::fromJson(TestSupport::readFile(published + QStringLiteral("/update.json"))).object();
        manifest[QStringLiteral("sha256")] = FileDigest::hexText(*FileDigest::sha256OfBytes(archive));
        manifest[QStringLiteral("size")] = double(archive.size());
        if (kind.contains(QStringLiteral("prüfsumme")))
            manifest[QStringLiteral("sha256")] = QString(64, QLatin1Char('0'));
        channel.server->serve("/update.json", {200, manifestText(manifest), {}, false});
        channel.server->serve("/Kelvora-11.zip", {200, archive, {}, false});

        auto defaults = freshDefaults();
        // The public key comes from the settings in this test, where the prepare tests pass it
        // directly. trimmed() removes the white space around the tool's output, such as a line
        // break at its end.
        defaults->setValue(QStringLiteral("updatePublicKey"), publicKey->trimmed());
        RunningProgram running;
        Updater::Setup setup = channel.setup();
        setup.programFolder = installed;
        // The sleeping process takes the place of the program itself. Without this the helper
        // would have to wait for the end of the test program, which goes on to check the result.
        setup.awaitedProcess = running.pid();
        setup.relaunch = QStringLiteral("bin/kelvora");
        // updateFolders looks inside a volume for the update folder, so the volume has to be its
        // parent and not the published folder itself.
        setup.volumes = [published] { return QStringList{Paths::parent(published)}; };
        Updater updater(*defaults, setup);
        ScriptedAlerts scripted(updater);
        int quits = 0;
        // Counts the requests to quit and leaves the test program running. The handler refers to a
        // local variable, which is why the guard below removes it before the test is left, also
        // after a failed comparison.
        Updater::setQuitHandler([&quits] { ++quits; });
        const auto restore = qScopeGuard([] { Updater::setQuitHandler({}); });

        std::optional<Updater::Release> release;
        if (web) {
            // The release comes out of the manifest here, so the size and checksum entered above
            // take the same way as in a real update. The other branch reads the folder and has
            // neither.
            const QFuture<std::optional<Updater::Release>> found = updater.fetchWeb();
            QTRY_VERIFY_WITH_TIMEOUT(found.isFinished(), kPatience);
            release = resultOf(found);
        } else {
            release = Updater::readRelease(published);
        }
        QVERIFY(release);
        QCOMPARE(release->build, 11);
        const QFuture<void> installing = updater.install(*release);
        // Compared straight after the call, without processing events: install() has to set status
        // and busy state before it returns, so that a second click cannot start another one.
        QCOMPARE(updater.status(), QStringLiteral("Lade Update …"));
        QVERIFY(updater.busy());
        // A second install while one runs is ignored.
        QVERIFY(updater.install(*release).isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(installing.isFinished(), kPatience);
        QVERIFY(!updater.busy());
        // Only a web release is downloaded, once.
        qsizetype downloads = 0;
        for (const LoopbackHttps::Request& request : channel.server->requests())
            downloads += request.path == "/Kelvora-11.zip";
        QCOMPARE(downloads, web ? 1 : 0);

        // A failed install reports the same reason twice, as a status with a prefix and as the
        // text of its alert. No quit was requested, because the program only ends once the
        // exchange has been handed over.
        if (!failure.isEmpty()) {
            QCOMPARE(updater.status(), QStringLiteral("Update nicht installiert: ") + failure);
            QCOMPARE(scripted.titles(), QStringList{QStringLiteral("Update nicht installiert")});
            QCOMPARE(scripted.shown.constFirst().text, failure);
            // The program stays open and unchanged.
            QCOMPARE(quits, 0);
            running.quit();
            QCOMPARE(SignedList::describe(installed).valueOr({}), before);
            QVERIFY(!QFile::exists(marker));
            return;
        }
        QCOMPARE(updater.status(), QStringLiteral("Lade Update …"));
        QVERIFY(scripted.shown.isEmpty());
        // One request to quit, although the process is still running: the updater hands over and
        // asks, and ending the program is left to the handler. Until it has ended, both folders
        // lie side by side, as the next comparison shows.
        QCOMPARE(quits, 1);
        QCOMPARE(besides(parent), (QStringList{QStringLiteral(".") + Edition::appName() + QStringLiteral("-neu"),
                                              Edition::appName()}));
        // Stands for the program following the request to quit. Only now may the helper exchange
        // the folders and start the new version, which the marker then proves.
        running.quit();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), kPatience);
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(marker)), QStringLiteral("neu:") + installed
                                                                       + QStringLiteral("/bin/kelvora"));
        QCOMPARE(Updater::currentBuild(installed), 11);
        QCOMPARE(besides(parent), QStringList{Edition::appName()});
    }

    // A second start() must bring neither a second check nor a second timer. The offered build is
    // the installed one, so the check ends with a status and no offer.
    void startOnce()
    {
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(10, QStringLiteral("1.0"));
        Updater updater(*defaults, channel.setup());
        int checks = 0;
        // The status text at the beginning of a check serves as the counter: each time it is
        // announced, the comparison adds one. This has to be connected before start(), or the
        // first check could be missed.
        connect(&updater, &Updater::statusChanged, this, [&] {
            checks += updater.status() == QStringLiteral("Suche nach Updates …");
        });
        updater.start();
        updater.start();
        QTRY_COMPARE_WITH_TIMEOUT(updater.status(), Edition::appName() + QStringLiteral(" ist aktuell (Version 1.0)."),
                                  kPatience);
        // A second check that was only waiting in the event queue gets its turn here. Without this
        // the count could be taken too early and still be 1.
        TestSupport::drainQueue();
        QCOMPARE(checks, 1);
        const QList<QTimer*> timers = updater.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.constFirst()->isActive());
        // 21,600,000 ms are six hours. The remaining time compared below leaves 100 seconds of
        // room, so a slow machine does not make the test fail.
        QCOMPARE(timers.constFirst()->intervalAsDuration(), 21'600'000ms);
        // The first firing is a full interval after start().
        QVERIFY(timers.constFirst()->remainingTimeAsDuration() > 21'500'000ms);
    }

    // The timer runs whether automatic checks are on or off, and the setting is asked each time it
    // fires. Switching them on therefore needs no new timer and takes effect at the next firing.
    void autoCheckOffThenOn()
    {
        auto defaults = freshDefaults();
        defaults->setValue(QStringLiteral("updateAutoCheck"), false);
        Channel channel;
        channel.offer(10, QStringLiteral("1.0"));
        Updater updater(*defaults, channel.setup());
        QVERIFY(!updater.autoCheck());
        int checks = 0;
        connect(&updater, &Updater::statusChanged, this, [&] {
            checks += updater.status() == QStringLiteral("Suche nach Updates …");
        });
        updater.start();
        TestSupport::drainQueue();
        QTimer* timer = updater.findChild<QTimer*>();
        QVERIFY(timer);
        // Sends the timer's signal by name, so the test need not wait six hours. The timer itself
        // goes on running as before, which is checked two lines below.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(checks, 0);
        QVERIFY(timer->isActive());

        // Created after the setup, so it counts only the one change that follows. The setting has
        // to be announced for the interface and stored for the next start.
        QSignalSpy announced(&updater, &Updater::autoCheckChanged);
        updater.setAutoCheck(true);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(defaults->boolValue(QStringLiteral("updateAutoCheck")), true);
        TestSupport::drainQueue();
        QCOMPARE(checks, 0); // switching on does not check at once
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        // The count rises within the call, since the check sets its status before it gives control
        // back. No waiting is needed here, in contrast to the end of the check.
        QCOMPARE(checks, 1);
        // Lets the check that was just started come to its end, so that updater, server and
        // settings are not destroyed in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!updater.busy(), kPatience);
    }
};

// The moc include belongs behind the class: the class with Q_OBJECT is declared in this .cpp, and
// the generated code needs its full definition.
ORVALIS_TEST_GUILESS_MAIN(TestUpdater)
#include "tst_Updater.moc"
