#include "app/QuitGuard.h"
#include "core/Volumes.h"
#include "places/VolumeInfo.h"
#include "platform/GioMounts.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeName.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The shown top-level widget with that object name, if there is one.
QWidget* shownWindow(QStringView name)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.cbegin(), windows.cend(), [name](const QWidget* widget) {
        return widget->isVisible() && widget->objectName() == name;
    });
    return found == windows.cend() ? nullptr : *found;
}

// The button of a sheet or an alert with that text.
QAbstractButton* buttonOf(QWidget* sheet, const QString& text)
{
    for (QAbstractButton* button : sheet ? sheet->findChildren<QAbstractButton*>() : QList<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Why the sheet does not show all it says over the window, or nothing: each of its
// labels lies inside it with the height its wrapped text needs, and the sheet is
// centred over the window.
QString unfit(const QWidget* sheet, const QWidget* window)
{
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        if (!sheet->rect().contains(label->geometry().translated(label->parentWidget()->mapTo(sheet, QPoint()))))
            return QStringLiteral("a label lies outside the sheet: ") + label->text();
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() < needed)
            return QStringLiteral("a label is cut (%1 of %2 pixels high): %3").arg(label->height()).arg(needed).arg(label->text());
    }
    const QPoint offset = sheet->frameGeometry().center() - window->frameGeometry().center();
    if (offset.manhattanLength() > 2)
        return QStringLiteral("the sheet is not over the window: its centre lies %1, %2 off")
            .arg(offset.x())
            .arg(offset.y());
    return {};
}

// A thread that works for a work: it waits until told, and then sets the times of a
// file open on a share, where it is stuck while the share does not answer.
class Worker final {
public:
    Worker(RunningWork::ServedList served, int file)
        : m_thread([this, served = std::move(served), file] {
            const RunningWork::Serving serving(served);
            {
                std::unique_lock lock(m_mutex);
                m_told.wait(lock, [this] { return m_go; });
            }
            const struct timespec times[2] = {{1, 0}, {2, 0}};
            (void)::futimens(file, times);
        })
    {
    }
    ~Worker()
    {
        go();
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void go()
    {
        std::lock_guard lock(m_mutex);
        m_go = true;
        m_told.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_told;
    bool m_go = false;
    std::thread m_thread;
};

} // namespace

// The sheets of quitting over the window: each comes up in the size of what it says,
// at any font, centred over the window that asked, and the one that names the work it
// has to leave names the volume as the sidebar names it.
class tst_QuitGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        GioMounts::setBackend(std::nullopt);
        QApplication::setFont(m_font);
    }

    void sheetsShowAllTheySay_data()
    {
        // answer: the button of the question; gvfs: the share lies in the desktop's gvfs
        // folder, as a share the network screen mounts does ("sftp:…"), else it is
        // mounted on its own (sshfs); points: the font's size, 0 for the default.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("gvfs");
        QTest::addColumn<qreal>("points");
        const QString finish = QStringLiteral("Fertigstellen und beenden");
        QTest::newRow("sshfs-Freigabe") << finish << false << qreal(0);
        QTest::newRow("sshfs-Freigabe, große Schrift") << finish << false << qreal(20);
        QTest::newRow("Freigabe des Desktops (gvfs)") << finish << true << qreal(0);
        QTest::newRow("Freigabe des Desktops (gvfs), große Schrift") << finish << true << qreal(20);
        QTest::newRow("abgebrochen, große Schrift") << QStringLiteral("Abbrechen und beenden") << false << qreal(20);
    }
    // Finished, the work that is left is named as the sidebar names its volume, and
    // the program ends with "Beenden"; stopped, the program ends once the work waits on
    // the volume that does not answer.
    void sheetsShowAllTheySay()
    {
        QFETCH(QString, answer);
        QFETCH(bool, gvfs);
        QFETCH(qreal, points);
        if (points > 0) {
            QFont font = m_font;
            font.setPointSizeF(points);
            QApplication::setFont(font);
        }
        const QString gvfsFolder = VolumeName::gvfsFolder();
        TestSupport::StoppingShare share({}, {}, gvfs ? gvfsFolder : QString(), TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        // The volume as the sidebar lists it: the share itself, or its folder in gvfs.
        const QString volume = gvfs ? Paths::appending(share.path(), QStringLiteral("sftp:host=nas,user=anna")) : share.path();
        QVERIFY(QDir().mkpath(volume));
        GioMounts::setBackend(GioMounts::Backend{[](const QString&) { return false; }, [](const QString&) {},
                                                 [volume](const QString& path) -> std::optional<QString> {
                                                     if (path == volume)
                                                         return QStringLiteral("anna auf nas");
                                                     return std::nullopt;
                                                 }});
        VolumeInfo row(volume);
        QSignalSpy read(&row, &VolumeInfo::changed);
        QVERIFY(read.wait(TestSupport::kPatience));
        const QString sidebarName = row.shownName();
        const QString report = TestSupport::writeFile(Paths::appending(volume, QStringLiteral("Bericht.txt")), "Bericht");
        const UniqueFd file(::open(Paths::encode(report).constData(), O_WRONLY | O_CLOEXEC));
        QVERIFY(file);

        QWidget window;
        window.setGeometry(60, 50, 640, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RunningWork work;
        RunningWork::Ticket ticket = work.begin(QStringLiteral("Kopiere „Bericht.txt“"), [] {});
        Worker worker(ticket.served(), file.get());
        QuitGuard guard(work);
        bool proceeded = false;
        guard.request(&window, [&proceeded] { proceeded = true; });

        // The work runs: the question comes, and the user answers it.
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(u"quitQuestion"), TestSupport::kPatience);
        QAbstractButton* chosen = buttonOf(shownWindow(u"quitQuestion"), answer);
        QVERIFY(chosen);
        chosen->click();
        QTRY_VERIFY(shownWindow(u"quitWait"));
        QVERIFY2(unfit(shownWindow(u"quitWait"), &window).isEmpty(), qPrintable(unfit(shownWindow(u"quitWait"), &window)));

        // The share stops while the work sets the file's times.
        share.stopAnswering();
        const auto answerAgain = qScopeGuard([&share] { share.answerAgain(); });
        worker.go();
        if (answer.startsWith(u"Abbrechen")) {
            QTRY_VERIFY_WITH_TIMEOUT(proceeded, TestSupport::kPatience);
            return;
        }
        // The sheet says what it leaves.
        QTRY_VERIFY_WITH_TIMEOUT(buttonOf(shownWindow(u"quitWait"), QStringLiteral("Beenden")), TestSupport::kPatience);
        QWidget* sheet = shownWindow(u"quitWait");
        const auto* text = sheet->findChild<QLabel*>(QStringLiteral("quitWaitText"));
        QVERIFY(text);
        QVERIFY2(text->text().contains(u"„" + sidebarName + u"“ antwortet nicht"), qPrintable(text->text()));
        QVERIFY(text->text().endsWith(QStringLiteral("Beim Beenden wird es abgebrochen und bleibt unvollständig.")));
        QVERIFY2(unfit(sheet, &window).isEmpty(), qPrintable(unfit(sheet, &window)));
        buttonOf(sheet, QStringLiteral("Beenden"))->click();
        QVERIFY(proceeded);
    }

private:
    const QFont m_font = QApplication::font();
};

ORVALIS_TEST_MAIN(tst_QuitGuard)
#include "tst_QuitGuard.moc"
