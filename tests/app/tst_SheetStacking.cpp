// Sheets at start under a real window manager: Xvfb with openbox, the program on the
// xcb platform. The test starts both itself and skips where either is missing.

#include "agent/AgentSettings.h"
#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/Dialogs.h"
#include "app/OrvalisApp.h"
#include "platform/Defaults.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Generous bounds for starting the display and the window manager: they fail the run
// only when something hangs, never because the machine is slow.
constexpr int kStartMs = 60'000;
constexpr int kSettleMs = 30'000;

// A virtual X display managed by openbox, started before the application object and
// stopped after it. Without Xvfb or openbox, or when either does not come up, reason
// says why and the tests skip.
class ManagedDisplay final {
public:
    ManagedDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
            m_reason = QStringLiteral("needs Xvfb, openbox and xprop (./dev deps installs them)");
            return;
        }
        // Xvfb picks a free display itself and writes its number once it accepts clients.
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // Both go with the test, also when it is killed.
        for (QProcess* process : {&m_server, &m_manager})
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.start();
        QByteArray number;
        const QDeadlineTimer deadline(kStartMs);
        while (!number.contains('\n') && m_server.waitForReadyRead(int(deadline.remainingTime())))
            number += m_server.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            m_reason = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        qputenv("DISPLAY", m_display.toLatin1());

        m_manager.setProgram(openbox);
        m_manager.setArguments({QStringLiteral("--sm-disable")});
        m_manager.start();
        // openbox has taken over the display once it names itself on the root window.
        while (!deadline.hasExpired() && m_manager.state() != QProcess::NotRunning) {
            if (rootProperty("_NET_SUPPORTING_WM_CHECK").contains(u'#')) {
                qputenv("QT_QPA_PLATFORM", "xcb");
                m_ready = true;
                return;
            }
            QThread::msleep(50);
        }
        m_reason = QStringLiteral("openbox did not take over the display");
    }

    ~ManagedDisplay()
    {
        for (QProcess* process : {&m_manager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(kStartMs))
                process->kill();
            process->waitForFinished(kStartMs);
        }
    }

    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    bool isReady() const { return m_ready; }
    const QString& reason() const { return m_reason; }
    const QString& display() const { return m_display; }

    // The value of a property as xprop prints it ("NAME: window id # 0x400006, …").
    static QString property(const QStringList& where, const char* name)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), where + QStringList{QStringLiteral("-notype"), QString::fromLatin1(name)});
        if (!xprop.waitForFinished(kStartMs))
            return {};
        return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
    }

    static QString rootProperty(const char* name) { return property({QStringLiteral("-root")}, name); }

    // The window ids a property lists, in its order.
    static QList<WId> windows(const QString& text)
    {
        QList<WId> ids;
        const qsizetype hash = text.indexOf(u'#');
        if (hash < 0)
            return ids;
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto match = hex.globalMatch(text.mid(hash)); match.hasNext();)
            ids.append(WId(match.next().captured().toULongLong(nullptr, 16)));
        return ids;
    }

    // The managed windows from bottom to top, and the active one.
    static QList<WId> stacking() { return windows(rootProperty("_NET_CLIENT_LIST_STACKING")); }
    static WId topmost()
    {
        const QList<WId> ids = stacking();
        return ids.isEmpty() ? 0 : ids.constLast();
    }
    static WId active()
    {
        const QList<WId> ids = windows(rootProperty("_NET_ACTIVE_WINDOW"));
        return ids.isEmpty() ? 0 : ids.constFirst();
    }
    static WId transientFor(WId window)
    {
        const QList<WId> ids =
            windows(property({QStringLiteral("-id"), QString::number(window)}, "WM_TRANSIENT_FOR"));
        return ids.isEmpty() ? 0 : ids.constFirst();
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_reason;
    bool m_ready = false;
};

ManagedDisplay* managedDisplay = nullptr;

} // namespace

class tst_SheetStacking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!managedDisplay || !managedDisplay->isReady())
            QSKIP(qPrintable(managedDisplay ? managedDisplay->reason() : QStringLiteral("no display")));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // No scan of the test home at launch.
        Defaults::shared().setValue(AgentSettings::intervalKey, 0);
    }

    // What a fresh start puts in front of the user comes up above the window, attached
    // to it, and is the active window: clicks and keys reach it.
    void aSheetAtStartIsOnTopAndActive_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("Willkommen beim ersten Start") << QStringLiteral("onboarding");
        QTest::newRow("Hinweis zu einem verschwundenen Ordner") << QStringLiteral("notice");
    }

    void aSheetAtStartIsOnTopAndActive()
    {
        QFETCH(QString, sheet);
        const bool onboarding = sheet == u"onboarding";
        ContentView::setOnboardingDone(!onboarding);
        if (!onboarding) {
            // The window was left on a folder that is gone by the next start.
            QDir().mkpath(QFileInfo(OrvalisApp::savedWindowsFile()).absolutePath());
            const QJsonArray tabs{TabTarget(QDir::homePath() + QStringLiteral("/Weg")).toJson()};
            TestSupport::writeFile(OrvalisApp::savedWindowsFile(), QJsonDocument(QJsonArray{tabs}).toJson());
        }

        OrvalisApp app;
        app.launch();
        BrowserWindow* window = app.windows().constFirst();
        ContentView* content = window->currentTab();
        QDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = onboarding ? content->onboardingSheet() : content->dialogs()->dialog()),
                                 kSettleMs);
        if (!onboarding)
            QVERIFY(qobject_cast<QMessageBox*>(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kSettleMs);
        const WId sheetId = dialog->winId();
        const WId windowId = window->winId();

        // Top of the window manager's stacking order and active, and it stays so once
        // the start has settled (the window was shown and asked to be active first).
        QTRY_VERIFY_WITH_TIMEOUT(ManagedDisplay::stacking().contains(windowId), kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(ManagedDisplay::topmost(), sheetId, kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(ManagedDisplay::active(), sheetId, kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == dialog, kSettleMs);
        QCOMPARE(ManagedDisplay::transientFor(sheetId), windowId);
        const QList<WId> order = ManagedDisplay::stacking();
        QVERIFY(order.indexOf(windowId) < order.indexOf(sheetId));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);

        // The window below takes no input while the sheet is up: when it is made active
        // (a click on it), the sheet takes the keys back, and stays on top.
        window->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(ManagedDisplay::active(), sheetId, kSettleMs);
        QCOMPARE(ManagedDisplay::topmost(), sheetId);

        dialog->reject();
        if (onboarding)
            QVERIFY(ContentView::onboardingDone());
        QTRY_COMPARE_WITH_TIMEOUT(ManagedDisplay::active(), windowId, kSettleMs);
    }
};

namespace {

int runSheetStacking(int argc, char* argv[])
{
    TestSupport::prepareEnvironment();
    // The display and its window manager outlive the application object.
    ManagedDisplay display;
    managedDisplay = &display;
    if (!display.isReady())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        tst_SheetStacking test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    managedDisplay = nullptr;
    return result;
}

const TestSupport::TestClass sheetStacking(__FILE__, runSheetStacking);

} // namespace

#include "tst_SheetStacking.moc"
