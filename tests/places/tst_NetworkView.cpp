/*
 * Drives the network screen through its widgets against fake discovery and mounting, so no server
 * or real mount is needed. Each test builds its own Screen, sets what the fakes report, shows the
 * view and then plays the outside world by calling the fakes: a server found, a mount answered, a
 * change reported by GIO. Results are read from the view's labels and buttons, from the model's
 * current folder and from the calls the fakes recorded. The mount table path is shared by the
 * process, so a Screen installs its own table and takes it back.
 */
#include "NetworkFakes.h"

#include "core/BrowserModel.h"
#include "core/Volumes.h"
#include "places/CredentialsDialog.h"
#include "places/NetworkBrowser.h"
#include "places/NetworkView.h"
#include "support/ShareMountTable.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A screen with fake discovery and mounting; the mount table is a fixture in which
// `share` is a network mount (cifs) and `gvfs` the desktop's gvfs bridge.
struct Screen {
    // Members are initialised in the order they are declared, not in the order of this list, so
    // `home` must stay declared above `model`, which starts in it.
    Screen()
        : home(TestSupport::makeFolder(QStringLiteral("start")))
        , share(TestSupport::makeFolder(QStringLiteral("cifs")))
        , gvfs(TestSupport::makeFolder(QStringLiteral("gvfs")))
        , model(home)
    {
        // Lines in the form of Linux's mountinfo: id, parent id, device, root, mount point and
        // options, then after the lone dash the file system type, the source and its options. The
        // type decides: the cifs line becomes a listed share, the ext4 and gvfsd-fuse lines do
        // not.
        const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "2 1 0:50 / "
            + share.toUtf8() + " rw - cifs //nas/a rw\n3 1 0:51 / " + gvfs.toUtf8()
            + " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
        Volumes::setMountTableFile(TestSupport::writeFile(TestSupport::makeFolder() + u"/mountinfo", table));
        browser = new NetworkBrowser(discovery, mounter);
        view = std::make_unique<NetworkView>(model, browser);
        view->resize(700, 500);
    }
    ~Screen()
    {
        // The view goes first, while the fixture table still stands, and takes the browser with
        // it. The table path would otherwise stay set for whatever test runs next.
        view.reset();
        Volumes::setMountTableFile(QString());
    }

    // A folder below the gvfs bridge, as a share of it.
    QString inGvfs(const QString& name) const
    {
        QDir().mkpath(gvfs + u'/' + name);
        return gvfs + u'/' + name;
    }

    bool shows(const QString& text) const
    {
        // Searches the whole widget tree for an exact text. isVisible() is false while a parent is
        // hidden, so a test has to show the view before asking.
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    QString home;
    QString share;
    QString gvfs;
    BrowserModel model;
    FakeDiscovery discovery;
    FakeMounter mounter;
    NetworkBrowser* browser = nullptr; // the view's
    std::unique_ptr<NetworkView> view;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row.
class tst_NetworkView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyScreen()
    {
        Screen screen;
        // No share of this user's: the only network mount is another session's gvfs
        // folder, which holds one of its own.
        const QString other = TestSupport::makeFolder(QStringLiteral("andere-sitzung")) + QStringLiteral("/gvfs");
        QVERIFY(QDir().mkpath(other + QStringLiteral("/smb-share:server=nas,share=bert")));
        // Replaces the whole table installed by Screen, its cifs share included, and does so
        // before show(), so that the list on the screen reflects the new one.
        TestSupport::mountTableWith(TestSupport::gvfsMountLine(other));
        screen.view->show();
        QVERIFY(screen.view->mounted().isEmpty());
        QVERIFY(screen.shows(QStringLiteral("Keine verbunden.")));
        QVERIFY(screen.shows(QStringLiteral("Suche nach Servern …")));
        QVERIFY(screen.view->isSearching());
        QVERIFY(!screen.view->saysSearchIsUnavailable());
        QVERIFY(!screen.view->connectButton()->isEnabled());
        QVERIFY(screen.view->addressField()->placeholderText().startsWith(u"z. B. smb://"));
        QCOMPARE(screen.discovery.browsed.size(), 2);
    }

    // The kernel's network mount and GIO's network share are listed; the gvfs bridge
    // itself and local folders are not.
    void listsMountedShares()
    {
        Screen screen;
        const QString gioShare = screen.inGvfs(QStringLiteral("smb-share:server=nas,share=b"));
        QVERIFY(gioShare.startsWith(screen.gvfs));
        // GIO reports two shares, but the second is the local start folder and must be dropped.
        // That leaves two rows: the kernel's cifs mount first, then the share named by GIO.
        screen.mounter.gioShares = {{gioShare, QStringLiteral("b auf nas")},
                                    {screen.home, QStringLiteral("lokal")}};
        screen.view->show();
        QCOMPARE(screen.view->mounted().size(), 2);
        QCOMPARE(screen.view->mounted().at(0).path, screen.share);
        QCOMPARE(screen.view->mounted().at(1).name, u"b auf nas");
        QVERIFY(screen.shows(QStringLiteral("b auf nas")));
        QVERIFY(!screen.shows(QStringLiteral("Keine verbunden.")));

        // A share mounted elsewhere appears when GIO reports it.
        screen.mounter.gioShares.removeLast();
        // Takes the place of the local entry removed above. Once changed() has made the screen
        // read again, the cifs mount, share b and this one give three rows.
        screen.mounter.gioShares.append({screen.inGvfs(QStringLiteral("sftp:host=x")), "x"});
        screen.mounter.changed();
        QCOMPARE(screen.view->mounted().size(), 3);
    }

    void openShareNavigatesWithHistory()
    {
        Screen screen;
        screen.view->show();
        QPushButton* open = screen.view->openButton(screen.share);
        QVERIFY(open);
        open->click();
        QCOMPARE(screen.model.current(), screen.share);
        // The folder changes at once, but the history entry may follow through the event loop,
        // hence the wait.
        QTRY_VERIFY(screen.model.canGoBack());
    }

    void mountedShareOpensWithHistory()
    {
        Screen screen;
        screen.view->show();
        const QString mountPoint = screen.inGvfs(QStringLiteral("smb-share:server=nas,share=neu"));
        screen.view->addressField()->setText(QStringLiteral("nas/neu"));
        screen.view->connectButton()->click();
        QCOMPARE(screen.mounter.calls.size(), 1);
        QCOMPARE(screen.mounter.calls.constFirst().url, u"smb://nas/neu");
        // GIO has to list the share before done() is called, because no changed() follows: the
        // answer alone must bring the new row. The count of two below is the cifs mount plus this
        // share.
        screen.mounter.gioShares.append({mountPoint, QStringLiteral("neu auf nas")});
        screen.mounter.calls.constFirst().done(std::optional(mountPoint));
        QCOMPARE(screen.model.current(), mountPoint);
        QTRY_VERIFY(screen.model.canGoBack());
        QCOMPARE(screen.view->mounted().size(), 2);
        QCOMPARE(screen.view->addressField()->text(), u"nas/neu"); // the field is not cleared
    }

    void disconnect_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("verweigert") << true;
        QTest::newRow("getrennt") << false;
    }

    // A refused disconnect keeps the row and says nothing.
    void disconnect()
    {
        QFETCH(bool, refuse);
        Screen screen;
        const QString gioShare = screen.inGvfs(QStringLiteral("smb-share:server=nas,share=c"));
        screen.mounter.gioShares = {{gioShare, QStringLiteral("c auf nas")}};
        screen.mounter.refuseUnmount = refuse;
        screen.view->show();
        QCOMPARE(screen.view->mounted().size(), 2);
        screen.view->disconnectButton(gioShare)->click();
        QCOMPARE(screen.mounter.unmounted, QStringList{gioShare});
        // Two rows stood before, the cifs mount and the GIO share; a refusal leaves both and a
        // disconnect leaves one.
        QCOMPARE(screen.view->mounted().size(), refuse ? 2 : 1);
        // The button belongs to the share's row, so a null pointer shows that the row is gone.
        QCOMPARE(screen.view->disconnectButton(gioShare) != nullptr, refuse);
        QVERIFY(!screen.browser->status());
    }

    void returnInEmptyFieldMountsEmptyAddress()
    {
        Screen screen;
        screen.view->show();
        screen.view->addressField()->setFocus();
        QTest::keyClick(screen.view->addressField(), Qt::Key_Return);
        QCOMPARE(screen.mounter.calls.size(), 1);
        QCOMPARE(screen.mounter.calls.constFirst().url, u"smb://");
        QVERIFY(screen.shows(QStringLiteral("Verbinde mit smb:// …")));
        QTest::keyClicks(screen.view->addressField(), QStringLiteral(" "));
        QVERIFY(screen.view->connectButton()->isEnabled()); // blanks enable the button
    }

    void foundServersBecomeTiles()
    {
        Screen screen;
        screen.view->show();
        // The servers arrive as NAS10, then Büro, but the tiles stand as Büro, NAS10: by name and
        // not by arrival. Index 1 below is therefore NAS10.
        screen.discovery.found(FakeDiscovery::smb(QStringLiteral("NAS10")));
        screen.discovery.found(FakeDiscovery::smb(QStringLiteral("Büro")));
        QVERIFY(!screen.shows(QStringLiteral("Suche nach Servern …")));
        const QList<QPushButton*> tiles = screen.view->serverTiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0)->accessibleName(), u"Büro");
        QCOMPARE(tiles.at(0)->toolTip(), u"Klicken zum Verbinden");
        tiles.at(1)->click();
        // A click first asks discovery to resolve the service, and the screen names the server it
        // is looking for meanwhile.
        QCOMPARE(screen.discovery.resolving, QList<ServiceDiscovery::Service>{FakeDiscovery::smb("NAS10")});
        QVERIFY(screen.shows(QStringLiteral("Suche „NAS10“ …")));
        screen.discovery.removed(FakeDiscovery::smb(QStringLiteral("NAS10")));
        screen.discovery.removed(FakeDiscovery::smb(QStringLiteral("Büro")));
        QVERIFY(screen.shows(QStringLiteral("Suche nach Servern …")));
    }

    // Without the Avahi daemon the screen does not search for ever: it says the search
    // is not available, and connecting by address still mounts. A daemon that comes
    // (back) starts the search again.
    void withoutTheSearchServiceSaysSoAndConnectsByAddress_data()
    {
        QTest::addColumn<bool>("fromTheStart");
        QTest::newRow("von Anfang an") << true;
        QTest::newRow("später weggefallen") << false;
    }

    void withoutTheSearchServiceSaysSoAndConnectsByAddress()
    {
        QFETCH(bool, fromTheStart);
        Screen screen;
        // Both ways must end in the same text: the daemon is missing before the view is shown, or
        // it goes away while the search already runs.
        if (fromTheStart)
            screen.discovery.reachable(false);
        screen.view->show();
        if (!fromTheStart) {
            QVERIFY(screen.view->isSearching());
            screen.discovery.reachable(false);
        }
        QVERIFY(screen.shows(QStringLiteral("Netzwerksuche nicht verfügbar – der Avahi-Dienst läuft nicht.")));
        QVERIFY(!screen.shows(QStringLiteral("Suche nach Servern …")));
        QVERIFY(!screen.view->isSearching());
        QVERIFY(screen.view->saysSearchIsUnavailable());
        QVERIFY(!screen.browser->discoveryAvailable());

        QTest::keyClicks(screen.view->addressField(), QStringLiteral("192.0.2.10/Freigabe"));
        QVERIFY(screen.view->connectButton()->isEnabled());
        QTest::keyClick(screen.view->addressField(), Qt::Key_Return);
        QCOMPARE(screen.mounter.calls.size(), 1);
        QCOMPARE(screen.mounter.calls.constFirst().url, u"smb://192.0.2.10/Freigabe");

        // The daemon's return alone restarts the search; the view is not shown anew for it.
        screen.discovery.reachable(true);
        QVERIFY(screen.shows(QStringLiteral("Suche nach Servern …")));
        QVERIFY(!screen.view->saysSearchIsUnavailable());
    }

    // A grab of the screen with servers and a mounted share; saved for a look where
    // ORVALIS_SHOT_DIR names a folder.
    void grabWithTilesAndShare()
    {
        Screen screen;
        screen.mounter.gioShares = {{screen.inGvfs(QStringLiteral("smb-share:server=nas,share=fotos")),
                                     QStringLiteral("fotos auf nas.local")}};
        screen.view->show();
        for (const char* name : {"Büro-NAS", "nas2", "NAS10", "Ein Server mit einem sehr langen Namen im Keller"})
            screen.discovery.found(FakeDiscovery::smb(QString::fromUtf8(name)));
        // This mount gets no answer in the test, so the grab also holds a connection under way.
        screen.browser->mount(QStringLiteral("nas2"));
        QTRY_VERIFY(screen.view->serverTiles().constFirst()->isVisible());
        const QImage image = screen.view->grab().toImage();
        QVERIFY(!image.isNull());
        if (const QString folder = qEnvironmentVariable("ORVALIS_SHOT_DIR"); !folder.isEmpty())
            QVERIFY(image.save(folder + u"/network-screen.png"));
    }

    // The share's question opens a window-modal dialog; its answer reaches the mount.
    void credentialsDialogAnswersTheMount()
    {
        struct Recorder final : ShareMounter::Answer {
            // Empty before any answer and also after an answer without credentials, so `answered`
            // is needed to tell the two apart.
            std::optional<ShareMounter::Credentials> given;
            bool answered = false;
            void give(std::optional<ShareMounter::Credentials> c) override
            {
                given = std::move(c);
                answered = true;
            }
        };
        Screen screen;
        screen.view->show();
        screen.browser->mount(QStringLiteral("nas/privat"));
        ShareMounter::Question question;
        question.needsUser = question.needsPassword = true;
        question.defaultUser = QStringLiteral("anna");
        auto recorder = std::make_shared<Recorder>();
        // Plays the mounting side: the fake kept the asker that came with the mount, and calling
        // it with a question makes the view open its dialog. The test holds its own reference to
        // the recorder, so the answer can still be read after the dialog has let go of it.
        screen.mounter.calls.constFirst().asker(question, recorder);
        CredentialsDialog* dialog = screen.view->findChild<CredentialsDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(!dialog->guestBox());    // not offered
        QVERIFY(!dialog->rememberBox()); // no keyring
        QCOMPARE(dialog->userField()->text(), u"anna");
        dialog->passwordField()->setText(QStringLiteral("geheim"));
        dialog->connectButton()->click();
        QVERIFY(recorder->answered);
        QCOMPARE(recorder->given->user, u"anna");
        QCOMPARE(recorder->given->password, u"geheim");
    }
};

ORVALIS_TEST_MAIN(tst_NetworkView)
#include "tst_NetworkView.moc"
