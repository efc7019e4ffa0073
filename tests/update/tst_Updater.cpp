#include "core/Edition.h"
#include "platform/Defaults.h"
#include "update/Updater.h"

#include "support/LoopbackHttps.h"
#include "support/ScriptedChooser.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::LoopbackHttps;

// Each edition's program runs the rows of its own channel.
#define REQUIRE_KELVORA()                                                                                              \
    if (!Edition::kelvora())                                                                                           \
    QSKIP("the web channel is the public edition's; its program runs these rows")
#define REQUIRE_IN_HOUSE()                                                                                             \
    if (Edition::kelvora())                                                                                            \
    QSKIP("the update folders are the in-house edition's; its program runs these rows")

namespace {

std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings"))
                                      + QStringLiteral("/settings.json"));
}

// A program folder whose Info.json names the given build and version.
QString programFolder(const QByteArray& info)
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("Kelvora"));
    TestSupport::writeFile(folder + QStringLiteral("/Info.json"), info);
    return folder;
}

// An update folder with its version file and, unless told otherwise, its archive.
QString updateFolder(const QString& at, const QByteArray& versionFile, bool withArchive = true)
{
    const QString folder = at + QStringLiteral("/Orvalis-Update");
    TestSupport::writeFile(folder + QStringLiteral("/version.txt"), versionFile);
    if (withArchive)
        TestSupport::writeFile(folder + QStringLiteral("/Orvalis.zip"), "PK");
    return folder;
}

QByteArray manifestText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject goodManifest()
{
    return {{QStringLiteral("build"), 12},
            {QStringLiteral("version"), QStringLiteral("1.2")},
            {QStringLiteral("notes"), QStringLiteral("Schneller")},
            {QStringLiteral("url"), QStringLiteral("https://example.org/Kelvora-1.2.zip")},
            {QStringLiteral("sha256"), QStringLiteral("ab12cd")}};
}

// Stands in for the application's alerts while it lives: records each alert, whether
// the updater was busy then, and answers from a script (-1 once the script is used up).
struct ScriptedAlerts {
    QList<Updater::Alert> shown;
    QList<bool> busyWhenShown;
    QList<int> answers;

    explicit ScriptedAlerts(const Updater& updater)
    {
        Updater::setAlertHandler([this, &updater](const Updater::Alert& alert) {
            shown.append(alert);
            busyWhenShown.append(updater.busy());
            return QtFuture::makeReadyFuture(answers.isEmpty() ? -1 : answers.takeFirst());
        });
    }
    ~ScriptedAlerts() { Updater::setAlertHandler({}); }
    ScriptedAlerts(const ScriptedAlerts&) = delete;
    ScriptedAlerts& operator=(const ScriptedAlerts&) = delete;

    QStringList titles() const
    {
        QStringList titles;
        for (const Updater::Alert& alert : shown)
            titles.append(alert.title);
        return titles;
    }
};

std::optional<Updater::Release> resultOf(const QFuture<std::optional<Updater::Release>>& future)
{
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    // The channel of this edition, serving one release of the given build or none:
    // the manifest on the loopback server, or an update folder on a volume of the test.
    struct Channel {
        std::unique_ptr<LoopbackHttps> server = std::make_unique<LoopbackHttps>();
        QString volume = TestSupport::makeFolder(QStringLiteral("Laufwerk"));

        void offer(std::optional<qint64> build, const QString& version, const QString& notes = {})
        {
            if (!build) {
                server->serve("/update.json", {404, "nicht da", {}, false});
                QDir(volume + QStringLiteral("/Orvalis-Update")).removeRecursively();
                return;
            }
            QJsonObject object = goodManifest();
            object[QStringLiteral("build")] = *build;
            object[QStringLiteral("version")] = version;
            object[QStringLiteral("notes")] = notes;
            server->serve("/update.json", {200, manifestText(object), {}, false});
            updateFolder(volume, QByteArray::number(*build) + '\n' + version.toUtf8() + '\n' + notes.toUtf8());
        }

        Updater::Setup setup() const
        {
            Updater::Setup setup;
            setup.feed = server->url(QStringLiteral("/update.json"));
            setup.authorities = {server->authority()};
            setup.volumes = [volume = volume] { return QStringList{volume}; };
            setup.programFolder = programFolder(R"({"identifier": "de.kelvora.Kelvora", "build": "10", "version": "1.0"})");
            setup.launchDelay = 0ms;
            return setup;
        }
    };

    // The outcome of the last check, waited for.
    static void waitFor(const QFuture<void>& check) { QTRY_VERIFY_WITH_TIMEOUT(check.isFinished(), 30'000); }

private Q_SLOTS:
    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<std::optional<qint64>>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        const std::optional<qint64> none;
        const QString empty;
        QTest::newRow("Blanks und Tab um die Zahl") << QByteArray(" 42\t\n1.0\n") << true << std::optional<qint64>(42)
                                                    << QStringLiteral("1.0") << empty;
        QTest::newRow("Pluszeichen") << QByteArray("+42\n1.0") << true << std::optional<qint64>(42)
                                     << QStringLiteral("1.0") << empty;
        QTest::newRow("führende Null") << QByteArray("042\n1.0") << true << std::optional<qint64>(42)
                                       << QStringLiteral("1.0") << empty;
        QTest::newRow("Buchstabe nach der Zahl") << QByteArray("42a\n1.0") << true << none << empty << empty;
        QTest::newRow("Blank in der Zahl") << QByteArray("4 2\n1.0") << true << none << empty << empty;
        QTest::newRow("nur ein Plus") << QByteArray("+\n1.0") << true << none << empty << empty;
        QTest::newRow("leere erste Zeile") << QByteArray("\n1.0") << true << none << empty << empty;
        QTest::newRow("leere Datei") << QByteArray() << true << none << empty << empty;
        QTest::newRow("negativ") << QByteArray("-3\n0.3") << true << std::optional<qint64>(-3)
                                 << QStringLiteral("0.3") << empty;
        QTest::newRow("jenseits von 64 Bit") << QByteArray("9223372036854775808\n") << true << none << empty << empty;
        QTest::newRow("kleinste 64-Bit-Zahl")
            << QByteArray("-9223372036854775808\nx") << true << std::optional<qint64>(INT64_MIN) << QStringLiteral("x")
            << empty;
        QTest::newRow("eine Zeile ohne Umbruch") << QByteArray("42") << true << std::optional<qint64>(42)
                                                 << QStringLiteral("42") << empty;
        QTest::newRow("eine Zeile 042") << QByteArray("042") << true << std::optional<qint64>(42)
                                        << QStringLiteral("42") << empty;
        QTest::newRow("eine Zeile mit Umbruch") << QByteArray("42\n") << true << std::optional<qint64>(42) << empty
                                                << empty;
        QTest::newRow("CRLF") << QByteArray("42\r\n1.0\r\nSchneller\r\nKleiner") << true << std::optional<qint64>(42)
                              << empty << QStringLiteral("1.0\n\nSchneller\n\nKleiner");
        QTest::newRow("Notizen an den Enden getrimmt")
            << QByteArray("7\n 2.0 \n\n  Erste Zeile\nZweite\n\n") << true << std::optional<qint64>(7)
            << QStringLiteral(" 2.0 ") << QStringLiteral("Erste Zeile\nZweite");
        QTest::newRow("andere Zeilentrenner")
            << QStringLiteral("7\u20282.0\u2029a\vb\fc\u0085d").toUtf8() << true << std::optional<qint64>(7)
            << QStringLiteral("2.0") << QStringLiteral("a\nb\nc\nd");
        QTest::newRow("kein UTF-8") << QByteArray("7\n\xff\xfe") << true << none << empty << empty;
        QTest::newRow("ohne Archiv") << QByteArray("42\n1.0") << false << none << empty << empty;
    }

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
        QCOMPARE(*release, (Updater::Release{*build, version, notes, folder + QStringLiteral("/Orvalis.zip"),
                                             std::nullopt}));
    }

    void runningBuild_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("version");
        QTest::newRow("wie installiert") << QByteArray(R"({"build": "42", "version": "4.2"})") << qint64(42)
                                         << QStringLiteral("4.2");
        QTest::newRow("mit Punkt") << QByteArray(R"({"build": "1.2", "version": "1.2"})") << qint64(0)
                                   << QStringLiteral("1.2");
        QTest::newRow("Zahl statt Text") << QByteArray(R"({"build": 42})") << qint64(0) << QStringLiteral("?");
        QTest::newRow("nicht getrimmt") << QByteArray(R"({"build": " 42", "version": 4})") << qint64(0)
                                        << QStringLiteral("?");
        QTest::newRow("Pluszeichen") << QByteArray(R"({"build": "+7", "version": ""})") << qint64(7) << QString();
        QTest::newRow("kein JSON") << QByteArray("build=42") << qint64(0) << QStringLiteral("?");
        QTest::newRow("keine Datei") << QByteArray() << qint64(0) << QStringLiteral("?");
    }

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

    void updateFolders()
    {
        const QString first = TestSupport::makeFolder(QStringLiteral("Laufwerk"));
        const QString second = TestSupport::makeFolder(QStringLiteral("Laufwerk"));
        const QString root = updateFolder(first, "5\nim Laufwerk");
        const QString below = updateFolder(first + QStringLiteral("/Server"), "5\neine Ebene tiefer");
        updateFolder(first + QStringLiteral("/.versteckt"), "90\nversteckt");
        updateFolder(first + QStringLiteral("/a/b"), "91\nzwei Ebenen tiefer");
        QDir().mkpath(first + QStringLiteral("/ohne Ordner"));
        QFile::link(first + QStringLiteral("/a/b"), first + QStringLiteral("/Verweis"));
        const QString withoutArchive = updateFolder(second + QStringLiteral("/neu"), "20\nohne Archiv", false);
        const QString lower = updateFolder(second + QStringLiteral("/alt"), "7\nälter");

        QCOMPARE(Updater::updateFolders({first}), (QStringList{root, below}));
        // Equal builds: the root folder's wins.
        QList<std::optional<Updater::Release>> releases;
        for (const QString& folder : Updater::updateFolders({first}))
            releases.append(Updater::readRelease(folder));
        QCOMPARE(Updater::newest(releases)->version, QStringLiteral("im Laufwerk"));

        // The startup volume is never searched; the others in the order given.
        const QStringList all = Updater::updateFolders({first, QStringLiteral("/"), second});
        QCOMPARE(all.mid(0, 2), (QStringList{root, below}));
        QCOMPARE(QSet<QString>(all.cbegin() + 2, all.cend()), (QSet<QString>{withoutArchive, lower}));
        QVERIFY(Updater::updateFolders({QStringLiteral("/")}).isEmpty());
        QVERIFY(Updater::updateFolders({first + QStringLiteral("/fehlt")}).isEmpty());

        // A folder without its archive gives nothing; the lower build elsewhere counts.
        releases.clear();
        for (const QString& folder : Updater::updateFolders({second}))
            releases.append(Updater::readRelease(folder));
        QCOMPARE(Updater::newest(releases)->build, qint64(7));
    }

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
        setup.volumes = [hung = hung.path(), volume = channel.volume] { return QStringList{hung, volume}; };
        setup.volumeLimit = 300ms;
        Updater updater(*defaults, setup);
        ScriptedAlerts alerts(updater);
        waitFor(updater.check(false));
        QVERIFY(!updater.busy());
        QCOMPARE(updater.status(), QStringLiteral("Neue Version 1.2 verfügbar."));
        QCOMPARE(updater.available()->build, qint64(12));
    }

    void manifest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Updater::Release>>("release");
        const std::optional<Updater::Release> none;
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
                                    QStringLiteral("https://example.org/Kelvora-1.2.zip"), QStringLiteral("ab12cd")};
        Updater::Release noNotes = good;
        noNotes.notes.clear();
        Updater::Release upper = good;
        upper.sha256 = QStringLiteral("ab12cdef");
        QTest::newRow("gut") << 200 << manifestText(goodManifest()) << std::optional(good);
        QTest::newRow("404") << 404 << manifestText(goodManifest()) << none;
        QTest::newRow("500") << 500 << manifestText(goodManifest()) << none;
        QTest::newRow("Build als Text") << 200 << with(QStringLiteral("build"), QStringLiteral("12")) << none;
        QTest::newRow("Build 12,5") << 200 << with(QStringLiteral("build"), 12.5) << none;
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
        QTest::newRow("Prüfsumme groß") << 200 << with(QStringLiteral("sha256"), QStringLiteral("AB12cdEF"))
                                        << std::optional(upper);
        QTest::newRow("kein JSON") << 200 << QByteArray("<html>") << none;
        QTest::newRow("Liste statt Objekt") << 200 << QByteArray("[1]") << none;
    }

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
        QTRY_VERIFY(fetched.isFinished());
        QCOMPARE(resultOf(fetched), release);
        QCOMPARE(channel.server->requests().size(), 1);
        QCOMPARE(channel.server->requests().constFirst().headers.value("user-agent"), QByteArray("Kelvora/1.0"));
    }

    void slowServerAndStrangeCertificate_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("hold");
        QTest::newRow("Antwort bleibt aus") << true << true;
        QTest::newRow("Zertifikat ohne die Test-CA") << false << false;
    }

    void slowServerAndStrangeCertificate()
    {
        REQUIRE_KELVORA();
        QFETCH(bool, trusted);
        QFETCH(bool, hold);
        auto defaults = freshDefaults();
        Channel channel;
        channel.server->serve("/update.json", {200, manifestText(goodManifest()), {}, hold});
        Updater::Setup setup = channel.setup();
        setup.transferLimit = 300ms;
        if (!trusted)
            setup.authorities.clear();
        Updater updater(*defaults, setup);
        const QFuture<std::optional<Updater::Release>> fetched = updater.fetchWeb();
        QTRY_VERIFY(fetched.isFinished());
        QCOMPARE(resultOf(fetched), std::nullopt);
        // A refused certificate ends the connection before the request is sent.
        QCOMPARE(channel.server->requests().size(), trusted ? 1 : 0);
    }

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
        QTest::newRow("zurückgestellt, automatisch") << std::optional<qint64>(12) << false << qint64(12) << newer
                                                     << QStringList() << true;
        QTest::newRow("zurückgestellt, manuell") << std::optional<qint64>(12) << true << qint64(12) << newer
                                                 << QStringList{offer} << true;
        QTest::newRow("niedriger als zurückgestellt, automatisch")
            << std::optional<qint64>(12) << false << qint64(13) << newer << QStringList{offer} << true;
    }

    void check()
    {
        QFETCH(std::optional<qint64>, found);
        QFETCH(bool, manual);
        QFETCH(qint64, dismissed);
        QFETCH(QString, status);
        QFETCH(QStringList, alerts);
        QFETCH(bool, available);
        auto defaults = freshDefaults();
        if (dismissed)
            defaults->setValue(QStringLiteral("updateDismissedBuild"), dismissed);
        Channel channel;
        channel.offer(found, QStringLiteral("1.2"));
        Updater updater(*defaults, channel.setup());
        // The last check decides: an earlier finding is replaced.
        updater.setAvailable(Updater::Release{99, QStringLiteral("9.9"), {}, {}, {}});
        ScriptedAlerts scripted(updater);
        QList<bool> busy;
        connect(&updater, &Updater::busyChanged, this, [&] { busy.append(updater.busy()); });
        waitFor(updater.check(manual));
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(updater.status(), status);
        QCOMPARE(scripted.titles(), alerts);
        QVERIFY(!scripted.busyWhenShown.contains(true));
        QCOMPARE(updater.available().has_value(), available);
        if (available)
            QCOMPARE(updater.available()->build, *found);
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

    void laterIsRememberedAndInstallIsStarted()
    {
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(12, QStringLiteral("1.2"));
        {
            Updater updater(*defaults, channel.setup());
            ScriptedAlerts scripted(updater);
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
        QVERIFY(scripted.shown.isEmpty());
        QCOMPARE(restarted.available()->build, qint64(12));

        // Asked for, it is offered again; "Jetzt installieren" starts the install.
        scripted.answers = {0};
        waitFor(restarted.check(true));
        QCOMPARE(scripted.titles(), (QStringList{QStringLiteral("Neue ") + Edition::appName()
                                                     + QStringLiteral("-Version 1.2"),
                                                 QStringLiteral("Update nicht installiert")}));
        QCOMPARE(restarted.status(), QStringLiteral("Version 1.2 kann in dieser Version noch nicht installiert werden."));
        QCOMPARE(defaults->integer(QStringLiteral("updateDismissedBuild")), std::optional<qint64>(12));
    }

    void startOnce()
    {
        auto defaults = freshDefaults();
        Channel channel;
        channel.offer(10, QStringLiteral("1.0"));
        Updater updater(*defaults, channel.setup());
        int checks = 0;
        connect(&updater, &Updater::statusChanged, this, [&] {
            checks += updater.status() == QStringLiteral("Suche nach Updates …");
        });
        updater.start();
        updater.start();
        QTRY_COMPARE(updater.status(), Edition::appName() + QStringLiteral(" ist aktuell (Version 1.0)."));
        TestSupport::drainQueue();
        QCOMPARE(checks, 1);
        const QList<QTimer*> timers = updater.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.constFirst()->isActive());
        QCOMPARE(timers.constFirst()->intervalAsDuration(), 21'600'000ms);
        // The first firing is a full interval after start().
        QVERIFY(timers.constFirst()->remainingTimeAsDuration() > 21'500'000ms);
    }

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
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(checks, 0);
        QVERIFY(timer->isActive());

        QSignalSpy announced(&updater, &Updater::autoCheckChanged);
        updater.setAutoCheck(true);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(defaults->boolValue(QStringLiteral("updateAutoCheck")), true);
        TestSupport::drainQueue();
        QCOMPARE(checks, 0); // switching on does not check at once
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(checks, 1);
        QTRY_VERIFY(!updater.busy());
    }
};

ORVALIS_TEST_GUILESS_MAIN(TestUpdater)
#include "tst_Updater.moc"
