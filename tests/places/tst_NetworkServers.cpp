// The network screen against real servers: an Avahi daemon on a private system bus in
// a network namespace of its own, and a Samba server on 127.0.0.1 mounted through
// gvfs under a session bus of this test's own. Every daemon is started here, in a
// session of its own, bounded in time, and stopped again; a test skips only where its
// daemon cannot start.

#include "NetworkFakes.h"

#include "core/BrowserModel.h"
#include "core/Volumes.h"
#include "places/CredentialsDialog.h"
#include "places/NetworkBrowser.h"
#include "places/NetworkView.h"
#include "platform/AvahiDiscovery.h"
#include "platform/GioMounts.h"
#include "platform/MountTable.h"
#include "support/ShareMountTable.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeoutMs = TestSupport::kPatience;
// A share's mount and its first listing: gvfs starts a backend for the share and
// reaches it through its FUSE bridge, which a machine busy with other tests can hold
// up for many seconds.
constexpr int mountTimeoutMs = 90000;
const char* const password = "Kennwort-7f3a9c";

// A daemon that runs while this object lives; it is ended (and waited for) when the
// object goes. It runs in a session of its own, and so does all it starts (the session
// bus starts gvfs's daemons): smbd, for one, signals its whole process group on the way
// out, which must reach neither this program nor the test runner. Should this program
// end without its destructors (a crash), the daemon is ended all the same, and with the
// bus the daemons it started go too.
class Daemon final {
public:
    Daemon(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
    {
        m_process.setChildProcessModifier([parent = ::getpid()] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
        });
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        if (!environment.isEmpty())
            m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        m_started = m_process.waitForStarted(startTimeoutMs);
    }
    ~Daemon()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool running() const { return m_started && m_process.state() == QProcess::Running; }
    QProcess& process() { return m_process; }
    // The first line the daemon printed (a bus address, say), waiting for it.
    QString firstLine()
    {
        (void)QTest::qWaitFor([this] { return m_process.canReadLine() || !running(); }, startTimeoutMs);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
    bool m_started = false;
};

bool hasProgram(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty()
        || !QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty();
}

QString writeText(const QString& path, const QString& text)
{
    return TestSupport::writeFile(path, text.toUtf8());
}

// A port on 127.0.0.1 that nothing listens on now, so that test runs side by side do
// not meet.
int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool portOpen(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(200);
}

// The configuration of a private system bus listening in folder, open to this user.
QString systemBusConfig(const QString& folder)
{
    return writeText(folder + u"/bus.conf", QStringLiteral("<busconfig>\n"
                                                           "  <type>system</type>\n"
                                                           "  <listen>unix:path=%1</listen>\n"
                                                           "  <auth>EXTERNAL</auth>\n"
                                                           "  <policy context=\"default\">\n"
                                                           "    <allow user=\"*\"/>\n"
                                                           "    <allow own=\"*\"/>\n"
                                                           "    <allow send_destination=\"*\"/>\n"
                                                           "    <allow receive_sender=\"*\"/>\n"
                                                           "  </policy>\n"
                                                           "</busconfig>\n")
                                                .arg(folder + u"/system_bus"));
}

// Runs what is ready on GLib's main context, idle callbacks included, as happens many
// times over while a person reads a dialog (bounded, in case something stays ready).
void runPendingGlibWork()
{
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

// True when a file below folder holds the text.
bool anyFileHolds(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// Why a share's row outlived "Trennen": gvfs still has the share (the unmount was
// refused or never asked), or gvfs let it go and the screen still lists it.
QString whyStillListed(const QString& mountPoint)
{
    bool held = false;
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    for (GList* it = mounts; it; it = it->next) {
        GFile* root = g_mount_get_root(G_MOUNT(it->data));
        char* path = g_file_get_path(root);
        held = held || (path && QString::fromUtf8(path) == mountPoint);
        g_free(path);
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    if (held) {
        // Anything of this program's own still open on the share.
        QStringList open;
        QDirIterator descriptors(QStringLiteral("/proc/self/fd"), QDir::System | QDir::Files);
        while (descriptors.hasNext()) {
            const QString target = QFile::symLinkTarget(descriptors.next());
            if (target.startsWith(mountPoint))
                open.append(target);
        }
        return u"gvfs still has "_s + mountPoint + u"; open here: "_s + (open.isEmpty() ? u"nothing"_s : open.join(u", "));
    }
    return u"gvfs let go of "_s + mountPoint + u", the row stayed"_s;
}

} // namespace

class tst_NetworkServers : public QObject {
    Q_OBJECT

    std::unique_ptr<Daemon> m_sessionBus;
    // This program's connection to that bus, held so that it keeps the setting below.
    GDBusConnection* m_sessionConnection = nullptr;
    std::unique_ptr<Daemon> m_smbd;
    int m_smbPort = 0;
    QString m_smbFolder;
    QTemporaryDir m_guestRoot;
    QString m_whySkipSmb;

    // Samba with a guest share and a share for root with a password, on 127.0.0.1 only.
    void startSamba()
    {
        if (geteuid() != 0 || !hasProgram(QStringLiteral("smbd")) || !hasProgram(QStringLiteral("smbpasswd"))) {
            m_whySkipSmb = QStringLiteral("Samba needs root and smbd here");
            return;
        }
        m_smbPort = freePort();
        if (m_smbPort == 0) {
            m_whySkipSmb = QStringLiteral("no free port on 127.0.0.1");
            return;
        }
        const QString d = m_smbFolder = TestSupport::makeFolder(QStringLiteral("samba"));
        for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc", "Privat"})
            QDir().mkpath(d + u'/' + QLatin1String(sub));
        // The guest account reaches the guest share only outside the closed home.
        const QString guest = m_guestRoot.path();
        QFile::setPermissions(guest, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        writeText(guest + u"/Willkommen.txt", QStringLiteral("Hallo"));
        QFile::setPermissions(guest + u"/Willkommen.txt", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        writeText(d + u"/Privat/Vertraulich.txt", QStringLiteral("geheim"));
        const QString config = writeText(d + u"/smb.conf", QStringLiteral(R"([global]
server role = standalone server
workgroup = WORKGROUP
interfaces = 127.0.0.1
bind interfaces only = yes
smb ports = %2
disable netbios = yes
map to guest = Bad Password
guest account = nobody
load printers = no
printcap name = /dev/null
disable spoolss = yes
passdb backend = tdbsam:%1/private/passdb.tdb
pid directory = %1/run
lock directory = %1/lock
state directory = %1/state
cache directory = %1/cache
private dir = %1/private
ncalrpc dir = %1/ncalrpc
log file = %1/log.%m
[Gast]
path = %3
guest ok = yes
read only = yes
[Privat]
path = %1/Privat
valid users = root
guest ok = no
read only = yes
)").arg(d).arg(m_smbPort).arg(guest));
        // The password goes through standard input, never a command line.
        QProcess add;
        add.start(QStringLiteral("smbpasswd"), {QStringLiteral("-c"), config, QStringLiteral("-s"), QStringLiteral("-a"),
                                                 QStringLiteral("root")});
        add.write(QByteArray(password) + '\n' + QByteArray(password) + '\n');
        add.closeWriteChannel();
        if (!add.waitForFinished(startTimeoutMs) || add.exitCode() != 0) {
            m_whySkipSmb = u"smbpasswd failed: "_s + QString::fromUtf8(add.readAllStandardError());
            return;
        }
        m_smbd = std::make_unique<Daemon>(QStringLiteral("smbd"),
                                          QStringList{QStringLiteral("--foreground"),
                                                      QStringLiteral("--no-process-group"),
                                                      QStringLiteral("-s"), config});
        QTRY_VERIFY_WITH_TIMEOUT(portOpen(m_smbPort) || !m_smbd->running(), startTimeoutMs);
        if (!m_smbd->running() || !portOpen(m_smbPort))
            m_whySkipSmb = u"smbd did not start: "_s + m_smbd->output();
    }

    // A session bus of our own, so gvfs's daemons start for this test only.
    void startSessionBus()
    {
        m_sessionBus = std::make_unique<Daemon>(QStringLiteral("dbus-daemon"),
                                                QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                            QStringLiteral("--print-address=1")});
        const QString address = m_sessionBus->firstLine();
        if (address.isEmpty()) {
            m_whySkipSmb = QStringLiteral("no session bus");
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // GLib ends a program whose session bus goes away (SIGTERM); this bus goes
        // before this program does.
        m_sessionConnection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!m_sessionConnection) {
            m_whySkipSmb = QStringLiteral("the session bus does not answer");
            return;
        }
        g_dbus_connection_set_exit_on_close(m_sessionConnection, FALSE);
        // gvfs's daemon starts its FUSE bridge, through which shares get local paths;
        // on a desktop it runs from the session's start, so it is started here first.
        QProcess::execute(QStringLiteral("gdbus"),
                          {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                           QStringLiteral("org.gtk.vfs.Daemon"), QStringLiteral("--object-path"),
                           QStringLiteral("/org/gtk/vfs/Daemon"), QStringLiteral("--method"),
                           QStringLiteral("org.gtk.vfs.Daemon.ListMonitorImplementations")});
        if (!QTest::qWaitFor(bridgeMounted, startTimeoutMs))
            m_whySkipSmb = QStringLiteral("gvfs's FUSE bridge did not start (no /dev/fuse?)");
    }

    static QString bridge() { return QString::fromUtf8(qgetenv("XDG_RUNTIME_DIR")) + u"/gvfs"_s; }
    static bool bridgeMounted()
    {
        const QList<MountTable::Mount> mounts = MountTable::read();
        return std::any_of(mounts.cbegin(), mounts.cend(),
                           [](const MountTable::Mount& mount) { return mount.path == bridge(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        startSessionBus();
        if (m_whySkipSmb.isEmpty())
            startSamba();
    }

    // A share a failed row left mounted would be counted by the next one.
    void cleanup()
    {
        if (!m_whySkipSmb.isEmpty())
            return;
        GioShareMounter mounter;
        int pending = 0;
        for (const ShareMounter::Share& share : mounter.shares()) {
            ++pending;
            mounter.unmount(share.path, [&pending](bool) { --pending; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(pending == 0 && mounter.shares().isEmpty(), startTimeoutMs);
    }

    void cleanupTestCase()
    {
        // The gvfs FUSE bridge lives in the temporary home, which goes at exit.
        // gvfs's daemons end with their bus and take the bridge with them.
        m_smbd.reset();
        m_sessionBus.reset();
        if (GDBusConnection* connection = std::exchange(m_sessionConnection, nullptr))
            g_object_unref(connection);
        QTRY_VERIFY_WITH_TIMEOUT(!bridgeMounted(), startTimeoutMs);
    }

    // avahi-daemon ignores loopback: it runs in a network namespace with a
    // multicast-capable veth pair, on a private system bus.
    void foundServerConnectsToItsHost()
    {
        if (geteuid() != 0 || !hasProgram(QStringLiteral("avahi-daemon")) || !hasProgram(QStringLiteral("unshare"))
            || !hasProgram(QStringLiteral("avahi-publish")))
            QSKIP("avahi-daemon in a network namespace needs root, avahi-daemon, avahi-utils and unshare");
        const QString d = TestSupport::makeFolder(QStringLiteral("avahi"));
        const QString busConfig = systemBusConfig(d);
        Daemon bus(QStringLiteral("dbus-daemon"), {u"--config-file="_s + busConfig, QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        const QString address = bus.firstLine();
        QVERIFY2(!address.isEmpty(), qPrintable(bus.output()));
        const QString avahiConfig = writeText(d + u"/avahi.conf", QStringLiteral(R"([server]
host-name=orvalis-probe
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=veth0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
)"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        // A client made before the daemon runs waits for it, and says meanwhile that
        // the search is not available.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        const auto unset = qScopeGuard([] { qunsetenv("DBUS_SYSTEM_BUS_ADDRESS"); });
        AvahiDiscovery early;
        QVERIFY(!early.isAvailable());
        Daemon avahi(QStringLiteral("unshare"),
                     {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                      u"ip link add veth0 type veth peer name veth1 && ip link set veth0 multicast on"
                      " && ip addr add 192.0.2.1/24 dev veth0 && ip link set veth1 up && ip link set veth0 up"
                      " && ip link set lo up && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "_s
                          + avahiConfig},
                     environment);
        QVERIFY(avahi.running());
        // The client is made once the daemon serves the bus.
        QString avahiLog;
        QTRY_VERIFY_WITH_TIMEOUT((avahiLog += avahi.output()).contains(u"Server startup complete") || !avahi.running(),
                                 startTimeoutMs);
        if (!avahi.running())
            QSKIP(qPrintable(u"avahi-daemon did not start: "_s + avahiLog));
        QTRY_VERIFY_WITH_TIMEOUT(early.isAvailable(), startTimeoutMs);

        FakeMounter mounter;
        AvahiDiscovery discovery;
        BrowserModel model;
        NetworkView view(model, new NetworkBrowser(discovery, mounter));
        view.resize(700, 500);
        view.show();
        // The daemon answers on the bus once it runs; then the service is published.
        Daemon publish(QStringLiteral("avahi-publish"),
                       {QStringLiteral("-s"), QStringLiteral("Büro-NAS"), QStringLiteral("_smb._tcp"),
                        QStringLiteral("445")},
                       environment);
        QTRY_VERIFY_WITH_TIMEOUT(!view.serverTiles().isEmpty(), startTimeoutMs);
        QCOMPARE(view.serverTiles().size(), 1);
        QCOMPARE(view.serverTiles().constFirst()->accessibleName(), u"Büro-NAS");
        view.serverTiles().constFirst()->click();
        QTRY_COMPARE_WITH_TIMEOUT(mounter.calls.size(), 1, startTimeoutMs);
        QCOMPARE(mounter.calls.constFirst().url, u"smb://orvalis-probe.local");
    }

    // Without an Avahi daemon on the system bus, or without a system bus at all, the
    // real client says that the search is not available, and so does the screen, which
    // still connects by address.
    void withoutAvahiTheSearchIsNotAvailable_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("Systembus ohne Avahi") << true;
        QTest::newRow("kein Systembus") << false;
    }

    void withoutAvahiTheSearchIsNotAvailable()
    {
        QFETCH(bool, bus);
        if (!hasProgram(QStringLiteral("dbus-daemon")))
            QSKIP("needs dbus-daemon");
        const QString d = TestSupport::makeFolder(QStringLiteral("ohne-avahi"));
        QString address = u"unix:path="_s + d + u"/kein_bus"_s;
        std::unique_ptr<Daemon> daemon;
        if (bus) {
            daemon = std::make_unique<Daemon>(QStringLiteral("dbus-daemon"),
                                              QStringList{u"--config-file="_s + systemBusConfig(d),
                                                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
            address = daemon->firstLine();
            QVERIFY2(!address.isEmpty(), qPrintable(daemon->output()));
        }
        const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const auto restore = qScopeGuard([before] {
            if (before.isNull())
                qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
            else
                qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
        });
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

        FakeMounter mounter;
        AvahiDiscovery discovery;
        QVERIFY(!discovery.isAvailable());
        BrowserModel model;
        NetworkView view(model, new NetworkBrowser(discovery, mounter));
        view.resize(700, 500);
        view.show();
        QVERIFY(view.saysSearchIsUnavailable());
        QVERIFY(!view.isSearching());
        bool said = false;
        for (const QLabel* label : view.findChildren<QLabel*>())
            said = said || (label->isVisible() && label->text() == NetworkView::unavailableText());
        QVERIFY(said);
        QTest::keyClicks(view.addressField(), QStringLiteral("nas.local/Freigabe"));
        QTest::keyClick(view.addressField(), Qt::Key_Return);
        QCOMPARE(mounter.calls.size(), 1);
        QCOMPARE(mounter.calls.constFirst().url, u"smb://nas.local/Freigabe");
    }

    // Typing a share's address asks in the dialog, as a guest or with a password; the
    // answer mounts, the pane ends in the share under the gvfs folder with a row for it,
    // "Trennen" removes the row, and the password lands in no file of the program's home.
    void typedShareMountsThroughTheDialog_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<QString>("file");
        QTest::newRow("Gastfreigabe") << "Gast" << true << "Willkommen.txt";
        QTest::newRow("Freigabe mit Passwort") << "Privat" << false << "Vertraulich.txt";
    }

    void typedShareMountsThroughTheDialog()
    {
        QFETCH(QString, share);
        QFETCH(bool, guest);
        QFETCH(QString, file);
        if (!m_whySkipSmb.isEmpty())
            QSKIP(qPrintable(m_whySkipSmb));
        // The screen lists this test's share, whatever else the machine has mounted:
        // the mount table it reads holds "/" and this test's gvfs bridge.
        TestSupport::mountTableWith(TestSupport::gvfsMountLine(bridge()));
        const auto machineTable = qScopeGuard([] { Volumes::setMountTableFile({}); });
        BrowserModel model;
        NetworkView view(model);
        view.show();
        view.resize(700, 500);
        QTest::keyClicks(view.addressField(), u"127.0.0.1:"_s + QString::number(m_smbPort) + u'/' + share);
        QTest::keyClick(view.addressField(), Qt::Key_Return);
        CredentialsDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = view.findChild<CredentialsDialog*>()), startTimeoutMs);
        // The question waits for the answer however long the dialog stays open.
        runPendingGlibWork();
        QVERIFY(dialog->guestBox());
        dialog->guestBox()->setChecked(guest);
        if (!guest) {
            dialog->userField()->setText(QStringLiteral("root"));
            dialog->domainField()->setText(QStringLiteral("WORKGROUP"));
            dialog->passwordField()->setText(QString::fromLatin1(password));
        }
        dialog->connectButton()->click();
        const auto opened = [&] { return QFile::exists(model.current() + u'/' + file); };
        const auto failed = [&] { return view.browser().status().value_or(QString()).startsWith(u"Verbindung"); };
        // Where the way stopped: still connecting ("Verbinde mit …"), asked once more,
        // or mounted and the pane not yet in the share.
        const auto progress = [&]() -> QString {
            return u"status: "_s + view.browser().status().value_or(u"(none)"_s) + u"; questions: "_s
                + QString::number(view.findChildren<CredentialsDialog*>().size()) + u"; pane: "_s + model.current()
                + (model.loading() ? u" (loading)"_s : QString()) + u"; mounted: "_s
                + QString::number(view.mounted().size());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(opened() || failed(), qPrintable(progress()), mountTimeoutMs);
        QVERIFY2(opened(), qPrintable(view.browser().status().value_or(model.current())));
        QVERIFY(model.current().startsWith(bridge()));
        QCOMPARE(view.mounted().size(), 1);
        QCOMPARE(view.mounted().constFirst().path, model.current());
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            QVERIFY2(!anyFileHolds(QString::fromUtf8(qgetenv(folder)), password), folder);
        // "Trennen" once the pane has read the share, as a person would press it. A row
        // that stays says whether gvfs kept the share or the screen missed its going.
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), startTimeoutMs);
        const QString mountPoint = model.current();
        view.disconnectButton(mountPoint)->click();
        QTRY_VERIFY2_WITH_TIMEOUT(view.mounted().isEmpty(), qPrintable(whyStillListed(mountPoint)), startTimeoutMs);
    }
};

ORVALIS_TEST_MAIN(tst_NetworkServers)
#include "tst_NetworkServers.moc"
