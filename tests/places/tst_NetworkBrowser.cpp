/*
 * Drives NetworkBrowser with a fake discovery and a fake mounter, so events, answers and
 * completions arrive exactly when a test delivers them. Announcements build the list of services;
 * connect() resolves one of them to a host, checks the name and passes an address to the mounter,
 * while mount() starts from a typed address. The mounter's completion then ends in the status text
 * and onMounted. The browser is created after both fakes and therefore destroyed before them. Host
 * names, schemes and the list of mounted shares are checked through static functions.
 */
#include "NetworkFakes.h"

#include "core/Volumes.h"
#include "places/NetworkBrowser.h"
#include "platform/GioMounts.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using Service = ServiceDiscovery::Service;
using Outcome = Expected<std::optional<QString>>;

Q_DECLARE_METATYPE(QList<ServiceDiscovery::Service>)

namespace {

// Keeps the order of services(), so comparing with a list of names checks the sorting along with
// the content.
QStringList names(const NetworkBrowser& browser)
{
    QStringList result;
    for (const Service& service : browser.services())
        result.append(service.name);
    return result;
}

// One discovery event: found or removed.
struct Event {
    bool found = true;
    Service service;
};
Event found(const Service& service) { return {true, service}; }
Event removed(const Service& service) { return {false, service}; }

} // namespace

// A data column stores its values by metatype, so QList<Event> is declared as one. The macro has
// to stand at global scope, outside the unnamed namespace that holds Event, and before its first
// use below.
Q_DECLARE_METATYPE(QList<Event>)

class tst_NetworkBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The second start() must not browse again; otherwise the list would hold both service types
    // twice.
    void startSearchesOnce()
    {
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        browser.start();
        browser.start();
        QCOMPARE(discovery.browsed, QStringList({"_smb._tcp.local", "_afpovertcp._tcp.local"}));
    }

    void discoveryEvents_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("firstType");
        const Service nasSmb = FakeDiscovery::smb("NAS");
        const Service nasAfp = FakeDiscovery::afp("NAS");
        // Two kinds of announcement under one name make a single entry. AFP arrives first here and
        // is also the type the entry shows.
        QTest::newRow("SMB und AFP unter einem Namen") << QList<Event>{found(nasAfp), found(nasSmb)} << QStringList{"NAS"}
                                                        << "_afpovertcp._tcp";
        // Upper and lower case do not matter and digits count as numbers: nas2 comes before NAS10
        // because 2 is less than 10, where plain text order would put "1" first.
        QTest::newRow("deutsche Sortierung, Zahlen nach Wert")
            << QList<Event>{found(FakeDiscovery::smb("NAS10")), found(FakeDiscovery::smb("nas2")),
                            found(FakeDiscovery::smb("Büro"))}
            << QStringList{"Büro", "nas2", "NAS10"} << "_smb._tcp";
        QTest::newRow("entfernt") << QList<Event>{found(nasSmb), found(FakeDiscovery::smb("Keller")), removed(nasSmb)}
                                  << QStringList{"Keller"} << "_smb._tcp";
        // Equal announcements are counted: two found and one removed leave one, so the server
        // stays. In the next row two removals bring the count to zero and it goes.
        QTest::newRow("eine Schnittstelle zieht zurück, die andere meldet noch")
            << QList<Event>{found(nasSmb), found(nasSmb), removed(nasSmb)} << QStringList{"NAS"} << "_smb._tcp";
        QTest::newRow("letzte Meldung zurückgezogen")
            << QList<Event>{found(nasSmb), found(nasSmb), removed(nasSmb), removed(nasSmb)} << QStringList{}
            << QString();
        // Unlike the row with two equal announcements, the last withdrawal of one kind removes the
        // server even though its SMB announcement was never taken back.
        QTest::newRow("eine Art zurückgezogen nimmt den Server")
            << QList<Event>{found(nasSmb), found(nasAfp), removed(nasAfp)} << QStringList{} << QString();
        // Taking back a name that was never found must leave the list untouched.
        QTest::newRow("unbekannte Rücknahme") << QList<Event>{found(nasSmb), removed(FakeDiscovery::smb("Fremd"))}
                                              << QStringList{"NAS"} << "_smb._tcp";
    }

    void discoveryEvents()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QStringList, listed);
        QFETCH(QString, firstType);
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        browser.start();
        // The fake passes events on directly, so the list can be checked right after the loop
        // without waiting.
        for (const Event& event : events)
            event.found ? discovery.found(event.service) : discovery.removed(event.service);
        QCOMPARE(names(browser), listed);
        // An empty list has no first element to read, which is why rows that end empty carry a
        // null type.
        if (!listed.isEmpty())
            QCOMPARE(browser.services().constFirst().type, firstType);
    }

    // Connecting uses the scheme of the announcement listed first.
    void connectMountsTheResolvedHost_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("SMB") << FakeDiscovery::smb("NAS") << "nas.local." << "smb://nas.local";
        QTest::newRow("AFP") << FakeDiscovery::afp("Mac") << "mac.local" << "afp://mac.local";
        // When resolving yields no host, the name of the service takes its place.
        QTest::newRow("ohne Rechnernamen der Dienstname") << FakeDiscovery::smb("nas2") << "" << "smb://nas2";
        // The expected address is computed with QUrl::toAce() from the name in lower case, so the
        // row holds both the lowering of "NAS" and the ASCII form of the umlaut.
        QTest::newRow("Umlaute als ACE") << FakeDiscovery::smb("Büro") << "Büro-NAS.local"
                                         << u"smb://"_s + QString::fromLatin1(QUrl::toAce(u"büro-nas.local"_s));
    }

    // Follows one connection step by step: connect() sets the status, asks discovery to resolve
    // and arms a timer of 8000 ms for this service. The answer leads to exactly one mount.
    void connectMountsTheResolvedHost()
    {
        QFETCH(Service, service);
        QFETCH(QString, host);
        QFETCH(QString, url);
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        browser.connect(service);
        QCOMPARE(browser.status(), u"Suche „" + service.name + u"“ …");
        QCOMPARE(discovery.resolving, QList<Service>{service});
        QTimer* timer = browser.resolveTimer(service);
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 8000);
        discovery.answer(service, host);
        QCOMPARE(mounter.calls.size(), 1);
        QCOMPARE(mounter.calls.constFirst().url, url);
        // The timer must be gone once the answer is in; left running, it could still report the
        // server as unreachable while the mount is under way.
        QVERIFY(!browser.resolveTimer(service));
    }

    void hostNames_data()
    {
        // A null string in the second column means that the host is refused.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("valid");
        QTest::newRow("gewöhnlich") << "nas.local" << "nas.local";
        QTest::newRow("Punkt am Ende") << "nas.local." << "nas.local";
        QTest::newRow("Umlaute bleiben") << "Büro-NAS.local" << "Büro-NAS.local";
        QTest::newRow("andere Schrift") << "сервер.local" << "сервер.local";
        // From here on the names contain characters that have a meaning of their own in an
        // address, such as "@" for the user, "/" for the path and ":" for the port, or that cannot
        // stand in a host at all.
        QTest::newRow("Benutzer") << "a@b" << QString();
        QTest::newRow("Pfad") << "x/y" << QString();
        QTest::newRow("Port") << "h:1" << QString();
        QTest::newRow("Leerzeichen") << "a b" << QString();
        QTest::newRow("Anfrage") << "a?b" << QString();
        QTest::newRow("Fragment") << "a#b" << QString();
        QTest::newRow("Rückstrich") << "a\\b" << QString();
        QTest::newRow("Prozent") << "a%2fb" << QString();
        QTest::newRow("Steuerzeichen") << "a\nb" << QString();
        QTest::newRow("leeres Label") << "a..local" << QString();
        // One closing dot may be dropped, but what is left here still has only empty labels.
        QTest::newRow("nur Punkte") << "..." << QString();
    }

    void hostNames()
    {
        QFETCH(QString, host);
        QFETCH(QString, valid);
        const std::optional<QString> result = NetworkBrowser::validHost(host);
        QCOMPARE(result.value_or(QString()), valid);
        // QString comparison treats null and empty as equal, so the line above alone could not
        // tell a refused host from an accepted empty one.
        QCOMPARE(result.has_value(), !valid.isNull());
    }

    // A resolved name that would change the address is a failed resolve: no address
    // is built from it.
    void unsafeHostNameMountsNothing()
    {
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        const Service service = FakeDiscovery::smb("NAS");
        browser.connect(service);
        discovery.answer(service, QStringLiteral("evil@host/share"));
        QVERIFY(mounter.calls.isEmpty());
        QCOMPARE(browser.status(), u"Server nicht erreichbar.");
    }

    void resolveFailureAndTimeOut()
    {
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        const Service failing = FakeDiscovery::smb("A");
        browser.connect(failing);
        discovery.fail(failing);
        QCOMPARE(browser.status(), u"Server nicht erreichbar.");

        const Service silent = FakeDiscovery::smb("B");
        // The new search replaces the failure text left by the first service, so the time-out
        // below changes the status again and raises the signal.
        browser.connect(silent);
        QTimer* timer = browser.resolveTimer(silent);
        QVERIFY(timer);
        // Created after connect(), so the spy does not count the change to the searching text and
        // wait() really waits for the time-out.
        QSignalSpy status(&browser, &NetworkBrowser::statusChanged);
        timer->start(0); // the eight seconds pass at once
        QVERIFY(status.wait(TestSupport::kPatience));
        QCOMPARE(browser.status(), u"Server nicht erreichbar.");
        // A time-out also ends the resolve at discovery, not just in the status text.
        QVERIFY(discovery.cancelled.contains(silent));
        // A late answer after the time-out mounts nothing.
        discovery.answer(silent, QStringLiteral("b.local"));
        QVERIFY(mounter.calls.isEmpty());
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("status");
        // Spaces around the address are cut off, and smb is assumed when no scheme is typed.
        QTest::newRow("IPv4 mit Leerzeichen") << " 192.0.2.5 " << "smb://192.0.2.5" << "Verbinde mit 192.0.2.5 …";
        QTest::newRow("Tabulatoren") << "\tnas\t" << "smb://nas" << "Verbinde mit nas …";
        QTest::newRow("AFP bleibt") << "afp://x" << "afp://x" << "Verbinde mit x …";
        // The share stays in the address but not in the status, which names only the host.
        QTest::newRow("mit Freigabe") << "smb://nas.local/Freigabe" << "smb://nas.local/Freigabe"
                                      << "Verbinde mit nas.local …";
        QTest::newRow("leer") << "" << "smb://" << "Verbinde mit smb:// …";
        // 99999 lies above 65535, the highest port number, so no valid address comes out of it.
        QTest::newRow("unlesbar") << "smb://nas:99999" << QString() << "Ungültige Adresse.";
        QTest::newRow("Leerzeichen im Namen") << "smb://a b" << QString() << "Ungültige Adresse.";
    }

    void addresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QFETCH(QString, status);
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        browser.mount(typed);
        QCOMPARE(browser.status(), status);
        // Null stands for "nothing may be mounted", so the test asks isNull() and not isEmpty().
        if (url.isNull()) {
            QVERIFY(mounter.calls.isEmpty());
        } else {
            QCOMPARE(mounter.calls.size(), 1);
            QCOMPARE(mounter.calls.constFirst().url, url);
        }
    }

    void completions_data()
    {
        QTest::addColumn<int>("code"); // -1: success
        QTest::addColumn<QString>("text"); // the error's text, or the mount point
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reported");
        QTest::newRow("eingehängt") << -1 << "/run/user/1/gvfs/smb-share:server=nas,share=a" << QString()
                                    << "/run/user/1/gvfs/smb-share:server=nas,share=a";
        // Success without a mount point leaves nothing to open, so it is reported as a failure and
        // onMounted is not called.
        QTest::newRow("ohne Einhängepunkt") << -1 << QString() << "Verbindung fehlgeschlagen." << QString();
        // When the user cancelled or the failure was already dealt with elsewhere, the status is
        // cleared and the error's text "x" is not shown.
        QTest::newRow("abgebrochen") << int(ShareMounter::cancelledCode) << "x" << QString() << QString();
        QTest::newRow("anderswo beantwortet") << int(ShareMounter::failedHandledCode) << "x" << QString()
                                              << QString();
        // Other codes show just their number; the text that came with them is left out.
        QTest::newRow("Zugriff verweigert") << 14 << "x" << "Verbindung fehlgeschlagen (Fehler 14)." << QString();
        // For the general failure the text is shown instead of the code, fitted into one sentence:
        // the line break becomes a space and the closing full stop goes, so "werden:\nUngültiges
        // Argument." ends up as "werden: Ungültiges Argument" in the brackets.
        QTest::newRow("allgemeiner Fehler mit Text")
            << int(ShareMounter::failedCode) << "Windows-Freigabe konnte nicht eingehängt werden:\nUngültiges Argument."
            << "Verbindung fehlgeschlagen (Windows-Freigabe konnte nicht eingehängt werden: Ungültiges Argument)."
            << QString();
        // A text of nothing but white space counts as no text, so no empty brackets appear.
        QTest::newRow("allgemeiner Fehler ohne Text")
            << int(ShareMounter::failedCode) << " " << "Verbindung fehlgeschlagen." << QString();
    }

    void completions()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(QString, reported);
        FakeDiscovery discovery;
        FakeMounter mounter;
        NetworkBrowser browser(discovery, mounter);
        QStringList mounted;
        browser.onMounted = [&](const QString& path) { mounted.append(path); };
        browser.mount(QStringLiteral("nas"));
        QCOMPARE(mounter.calls.size(), 1);
        // A code of -1 builds a success. Its path is an optional, so a null text becomes "mounted,
        // but without a mount point" instead of an empty path.
        const Outcome outcome = code >= 0 ? Outcome(Error{code, text})
                                          : Outcome(text.isNull() ? std::nullopt : std::optional(text));
        // Calls the completion the browser handed to the mounter, so status and onMounted are
        // settled when it returns.
        mounter.calls.constFirst().done(outcome);
        QCOMPARE(browser.status().value_or(QString()), status);
        // mount() had set a connecting text, so a null expectation means that the status was
        // actively cleared, not merely left empty.
        QCOMPARE(browser.status().has_value(), !status.isNull());
        QCOMPARE(mounted, reported.isNull() ? QStringList() : QStringList{reported});
    }

    // The question goes out as a request; the answer comes back to the mount. A
    // browser that goes first cancels the question.
    void credentialsTravelThroughTheBrowser()
    {
        // Writes into variables of the test through pointers, so the outcome can still be read
        // after the browser or the answer object has gone.
        struct Recorder final : ShareMounter::Answer {
            std::optional<ShareMounter::Credentials>* given;
            bool* answered;
            void give(std::optional<ShareMounter::Credentials> c) override
            {
                *given = std::move(c);
                *answered = true;
            }
        };
        FakeDiscovery discovery;
        FakeMounter mounter;
        std::optional<ShareMounter::Credentials> given;
        bool answered = false;
        {
            NetworkBrowser browser(discovery, mounter);
            QSignalSpy asked(&browser, &NetworkBrowser::credentialsRequested);
            browser.mount(QStringLiteral("nas/a"));
            auto recorder = std::make_shared<Recorder>();
            recorder->given = &given;
            recorder->answered = &answered;
            ShareMounter::Question question;
            question.needsPassword = true;
            // Plays the mounter's part: the question goes in with an object to answer through, and
            // the browser keeps that object until answerCredentials() is called.
            mounter.calls.constFirst().asker(question, recorder);
            QCOMPARE(asked.size(), 1);
            browser.answerCredentials(ShareMounter::Credentials{"anna", {}, "geheim", false, false});
            QVERIFY(answered);
            QCOMPARE(given->user, u"anna");
            QCOMPARE(given->password, u"geheim");
            browser.answerCredentials(std::nullopt); // nothing pending: nothing happens
        }
        // After the browser went, a question is left unanswered (the answer object
        // dropped), which the real mounter turns into a cancel.
        auto recorder = std::make_shared<Recorder>();
        // Reset because the first half set it; otherwise the check below could not tell a new
        // answer from the old one.
        answered = false;
        recorder->given = &given;
        recorder->answered = &answered;
        mounter.calls.constFirst().asker({}, recorder);
        QVERIFY(!answered);
        // A count of one leaves just the test's own reference, so the callback of the vanished
        // browser kept nothing that would hold the question open.
        QCOMPARE(recorder.use_count(), 1);
    }

    void networkSchemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("network");
        QTest::newRow("smb") << "smb" << true;
        QTest::newRow("afp") << "afp" << true;
        QTest::newRow("sftp") << "sftp" << true;
        QTest::newRow("davs") << "davs" << true;
        // Phones and cameras are reached through GIO as well, but they are attached devices, so
        // their schemes must not count as network.
        QTest::newRow("Telefon") << "mtp" << false;
        QTest::newRow("Kamera") << "gphoto2" << false;
        QTest::newRow("iPhone") << "afc" << false;
        QTest::newRow("Datei") << "file" << false;
    }

    void networkSchemes()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, network);
        QCOMPARE(GioMounts::isNetworkScheme(scheme), network);
    }

    // The mounted shares: the kernel's network mounts and GIO's shares that Volumes
    // does not count as local.
    void mountedSharesFilter()
    {
        // Kernel side: only /mnt/nas is to be listed, named after the last part of its path. The
        // second cifs mount is hidden, the gvfs line is merely the folder that holds shares, and
        // ext4 and vfat are local.
        const QString table = TestSupport::writeFile(
            TestSupport::makeFolder() + u"/mountinfo",
            "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "2 1 0:50 / /mnt/nas rw - cifs //nas/a rw\n"
            "3 1 0:51 / /mnt/.versteckt rw - cifs //nas/b rw\n"
            "4 1 0:52 / /run/user/1/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
            "5 1 8:2 / /media/stick rw - vfat /dev/sdb1 rw\n");
        // mountedShares() receives the mounts as an argument but asks Volumes whether a GIO path
        // is local, so both have to work from the same table.
        Volumes::setMountTableFile(table);
        Volumes::refresh();
        const QList<ShareMounter::Share> gio = {
            {QStringLiteral("/run/user/1/gvfs/smb-share:server=nas,share=c"), QStringLiteral("c auf nas")},
            {QStringLiteral("/media/stick"), QStringLiteral("Stick")}, // local: not a network share
            {QStringLiteral("/mnt/nas"), QStringLiteral("doppelt")},
        };
        const QList<ShareMounter::Share> shares =
            NetworkBrowser::mountedShares(MountTable::read(Volumes::mountTableFile()), gio);
        // Reset before the comparison, because a failing QCOMPARE leaves the function and would
        // skip anything after it.
        Volumes::setMountTableFile(QString());
        QStringList listed;
        for (const ShareMounter::Share& share : shares)
            listed.append(share.path + u'=' + share.name);
        // The last "=" separates path and name. The second path contains that sign itself: it ends
        // in "share=c", and "c auf nas" is the name.
        QCOMPARE(listed, QStringList({"/mnt/nas=nas", "/run/user/1/gvfs/smb-share:server=nas,share=c=c auf nas"}));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_NetworkBrowser)
#include "tst_NetworkBrowser.moc"
