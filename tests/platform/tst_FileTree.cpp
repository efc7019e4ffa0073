// The removal primitives keep to the file system of what they remove, never asking a
// volume mounted inside anything, and the private names under which a move compares
// its sources keep them visible.
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Which primitive removes.
enum class Primitive { remove, removeAt, removeSeen };

// What is mounted in the folder removed: a small tmpfs, or a share that stops answering
// before the removal begins.
enum class Mounted { tmpfs, stoppedShare };

Expected<void> removeWith(Primitive primitive, const QString& path, const std::optional<FileTree::Seen>& seen)
{
    switch (primitive) {
    case Primitive::remove:
        return FileTree::remove(path);
    case Primitive::removeAt: {
        const UniqueFd folder(::open(Paths::encode(Paths::parent(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return FileTree::removeAt(folder.get(), Paths::encode(Paths::fileName(path)).constData(),
                                  FileTree::Removal::makeWritable);
    }
    case Primitive::removeSeen: {
        if (!seen)
            return Error::system(ENOENT);
        const Expected<FileTree::Left> removed = FileTree::removeSeen(path, *seen);
        if (!removed)
            return removed.error();
        return {};
    }
    }
    return {};
}

// A volume of the given kind mounted at the empty folder at, holding the file
// "wichtig.txt" with that text.
class MountedVolume final {
public:
    MountedVolume(Mounted kind, const QString& at)
    {
        if (kind == Mounted::tmpfs) {
            m_scratch = std::make_unique<TestSupport::ScratchMount>(u"tmpfs"_s, u"size=1m"_s, 0, at);
            if (m_scratch->isMounted())
                TestSupport::writeFile(at + u"/wichtig.txt"_s, "wichtig.txt");
        } else {
            m_share = std::make_unique<TestSupport::StoppingShare>(QStringList{}, QStringList{u"wichtig.txt"_s}, at);
        }
    }
    bool isMounted() const { return m_scratch ? m_scratch->isMounted() : m_share->isMounted(); }
    QString reason() const { return m_scratch ? m_scratch->reason() : m_share->reason(); }
    // The share stops answering now; a tmpfs answers on.
    void stop()
    {
        if (m_share)
            m_share->stopAnswering();
    }
    // Runs work on a thread of its own, as the program's workers do, until it ends or
    // waits on the stopped share; true when it waited there. The share answers again
    // afterwards, so the work ends either way.
    bool waitsOnTheShare(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::atomic<pid_t> thread{0};
        std::thread worker([&] {
            thread = pid_t(::syscall(SYS_gettid));
            work();
            done = true;
        });
        // Only the worker's own calls count: other programs may look at every mounted
        // volume meanwhile (a df, a file manager's list of volumes).
        (void)QTest::qWaitFor(
            [&] { return done || (m_share && thread != 0 && m_share->waitingOf(thread) > 0); }, TestSupport::kPatience);
        const bool waited = !done;
        if (m_share)
            m_share->answerAgain();
        worker.join();
        return waited;
    }

private:
    std::unique_ptr<TestSupport::ScratchMount> m_scratch;
    std::unique_ptr<TestSupport::StoppingShare> m_share;
};

} // namespace

Q_DECLARE_METATYPE(Primitive)
Q_DECLARE_METATYPE(Mounted)

class tst_FileTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A volume mounted in a folder being removed is neither entered nor removed: its
    // files stay, with the folders that hold it, and the error names the folder it is
    // mounted on. Everything else goes. The mount point is known from the mount table
    // before anything is looked at: a share that stopped answering is asked nothing,
    // so the removal ends.
    void removalStopsAtAMountedVolume_data()
    {
        QTest::addColumn<Primitive>("primitive");
        QTest::addColumn<bool>("itself"); // the mount point itself is what is removed
        QTest::addColumn<Mounted>("mounted");
        for (const auto& [name, kind] :
             {std::pair{"tmpfs", Mounted::tmpfs}, std::pair{"angehaltene Freigabe", Mounted::stoppedShare}}) {
            const auto row = [name](const char* primitive) -> QTestData& {
                return QTest::newRow(QByteArray(QByteArray(primitive) + ", " + name).constData());
            };
            row("remove") << Primitive::remove << false << kind;
            row("removeAt") << Primitive::removeAt << false << kind;
            row("removeSeen") << Primitive::removeSeen << false << kind;
            row("remove, der Einhängepunkt selbst") << Primitive::remove << true << kind;
            row("removeSeen, der Einhängepunkt selbst") << Primitive::removeSeen << true << kind;
        }
    }
    void removalStopsAtAMountedVolume()
    {
        QFETCH(Primitive, primitive);
        QFETCH(bool, itself);
        QFETCH(Mounted, mounted);
        const QString item = TestSupport::makeFolder() + u"/Projekt"_s;
        TestSupport::makeTree(item, {u"a.txt"_s, u"Unter/b.txt"_s, u"Unter/Sicherung/"_s});
        const QString point = item + u"/Unter/Sicherung"_s;
        MountedVolume volume(mounted, point);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString removed = itself ? point : item;
        // What a move saw of its source, the mounted volume's file too, while it answered.
        const std::optional<FileTree::Seen> seen = FileTree::see(removed).valueOr({});
        volume.stop();

        Expected<void> outcome;
        QVERIFY2(!volume.waitsOnTheShare([&] { outcome = removeWith(primitive, removed, seen); }),
                 "the removal waited on the stopped share");
        QCOMPARE(outcome.errorCode(), EXDEV);
        QCOMPARE(outcome.errorText(),
                 FileTree::holdsMountMessage(itself ? u"Sicherung"_s : u"Projekt/Unter/Sicherung"_s));
        QCOMPARE(TestSupport::readFile(point + u"/wichtig.txt"_s), QByteArray("wichtig.txt"));
        QCOMPARE(TestSupport::exists(item + u"/a.txt"_s), itself);
        QCOMPARE(TestSupport::exists(item + u"/Unter/b.txt"_s), itself);
    }

    void mountMessage()
    {
        QCOMPARE(FileTree::holdsMountMessage(u"Projekt/Sicherung"_s),
                 u"In „Projekt/Sicherung“ ist ein anderer Datenträger eingehängt; was darauf liegt, wird nicht gelöscht."_s);
    }

    // Emptying the Trash deletes a trashed folder's own files and the other items, never
    // those of a volume mounted inside a trashed folder or on a trashed item itself:
    // that one is not even looked at, so a share that stopped answering holds nothing
    // up. The folder holding the volume stays listed, with its record, and the message
    // names the folder the volume is mounted on.
    void emptyingPassesAMountedVolumeBy_data()
    {
        QTest::addColumn<Mounted>("mounted");
        QTest::addColumn<QString>("at"); // below the trashed folder "Projekt", or the item itself
        QTest::addColumn<QString>("kept"); // the item that stays listed
        QTest::newRow("tmpfs in einem Ordner") << Mounted::tmpfs << u"Projekt/Sicherung"_s << u"Projekt"_s;
        QTest::newRow("angehaltene Freigabe in einem Ordner")
            << Mounted::stoppedShare << u"Projekt/Sicherung"_s << u"Projekt"_s;
        QTest::newRow("angehaltene Freigabe tiefer in einem Ordner")
            << Mounted::stoppedShare << u"Projekt/Unter/Sicherung"_s << u"Projekt"_s;
        QTest::newRow("angehaltene Freigabe auf dem Element selbst")
            << Mounted::stoppedShare << u"Sicherung"_s << u"Sicherung"_s;
    }
    void emptyingPassesAMountedVolumeBy()
    {
        QFETCH(Mounted, mounted);
        QFETCH(QString, at);
        QFETCH(QString, kept);
        QVERIFY(Trash::makeHome());
        const QString files = Trash::homeTrash() + u"/files"_s;
        const QString info = Trash::homeTrash() + u"/info"_s;
        TestSupport::makeTree(files + u"/Projekt"_s, {u"a.txt"_s, u"Unter/b.txt"_s});
        QVERIFY(QDir().mkpath(files + u'/' + at));
        TestSupport::writeFile(files + u"/Brief.txt"_s, "Brief");
        QStringList trashed;
        for (const QString& name : {u"Projekt"_s, u"Brief.txt"_s, Paths::fileName(at)}) {
            if (trashed.contains(name) || !TestSupport::exists(files + u'/' + name))
                continue;
            trashed.append(name);
            TestSupport::writeFile(info + u'/' + name + u".trashinfo"_s,
                                   "[Trash Info]\nPath=" + Paths::encode(Paths::home()) + '/' + Paths::encode(name)
                                       + "\nDeletionDate=2024-05-01T10:00:00\n");
        }
        MountedVolume volume(mounted, files + u'/' + at);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        QStringList paths;
        for (const QString& name : std::as_const(trashed))
            paths.append(files + u'/' + name);
        const QList<Trash::Item> items = Trash::identify(paths);
        QCOMPARE(items.size(), trashed.size());
        volume.stop();

        Trash::EmptyResult result;
        QVERIFY2(!volume.waitsOnTheShare([&] { result = Trash::emptyItems(items); }),
                 "emptying waited on the stopped share");
        QCOMPARE(result.removed, trashed.size() - 1);
        QCOMPARE(result.failures,
                 QStringList{kept + u": "_s + FileTree::holdsMountMessage(at)});
        QCOMPARE(TestSupport::readFile(files + u'/' + at + u"/wichtig.txt"_s), QByteArray("wichtig.txt"));
        QVERIFY(TestSupport::exists(info + u'/' + kept + u".trashinfo"_s));
        QVERIFY(!TestSupport::exists(files + u"/Brief.txt"_s));
        QVERIFY(!TestSupport::exists(info + u"/Brief.txt.trashinfo"_s));
        QVERIFY(!TestSupport::exists(files + u"/Projekt/a.txt"_s));
        QVERIFY(!TestSupport::exists(files + u"/Projekt/Unter/b.txt"_s));
    }

    // A place is where the kernel looks it up: a link among the folders is followed
    // where it stands, its target read from the folder that holds it, and ".." goes to
    // the folder above the one reached, not to the one above the text. A last name that
    // is a link is the link's place unless it is to be followed; what is not there yet
    // is added as written; a loop of links leads nowhere.
    void placeIsWhereTheKernelLooksItUp_data()
    {
        QTest::addColumn<QString>("path"); // below the fixture's folder
        QTest::addColumn<bool>("follow");  // the last name, when it is a link
        QTest::addColumn<QString>("place"); // below the fixture's folder as it really lies; empty: none
        QTest::newRow("ohne Verweis") << u"Ordner/Unter/a.txt"_s << false << u"Ordner/Unter/a.txt"_s;
        QTest::newRow("durch einen Verweis und zurück") << u"Tief/../Unter/a.txt"_s << false << u"Ordner/Unter/a.txt"_s;
        QTest::newRow("Verweis mit .. im Ziel") << u"Ordner/Weiter/a.txt"_s << false << u"Ordner/Unter/a.txt"_s;
        QTest::newRow("Verweis selbst") << u"Tief"_s << false << u"Tief"_s;
        QTest::newRow("Verweis gefolgt") << u"Tief"_s << true << u"Ordner/Unter"_s;
        QTest::newRow("Verweis mit Punkt dahinter") << u"Tief/."_s << false << u"Ordner/Unter"_s;
        QTest::newRow("was noch fehlt") << u"Neu/Mehr/../x.txt"_s << false << u"Neu/x.txt"_s;
        QTest::newRow("was noch fehlt, hinter einem Verweis") << u"Tief/Neu/../../b.txt"_s << false << u"Ordner/b.txt"_s;
        QTest::newRow("Schleife als letzter Name") << u"Schleife"_s << false << u"Schleife"_s;
        QTest::newRow("durch eine Schleife") << u"Schleife/x"_s << false << QString();
    }
    void placeIsWhereTheKernelLooksItUp()
    {
        QFETCH(QString, path);
        QFETCH(bool, follow);
        QFETCH(QString, place);
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/Ordner/Unter/a.txt"_s, "a");
        QVERIFY(QFile::link(u"Ordner/Unter"_s, root + u"/Tief"_s));
        QVERIFY(QFile::link(u"../Ordner/Unter"_s, root + u"/Ordner/Weiter"_s));
        QVERIFY(QFile::link(u"Schleife"_s, root + u"/Schleife"_s));
        const QString real = FileTree::resolved(root);
        QCOMPARE(FileTree::resolvedItem(root + u'/' + path, follow ? FileTree::LastLink::follow : FileTree::LastLink::keep),
                 place.isEmpty() ? QString() : real + u'/' + place);
    }

    // The private name keeps the file visible where its own name is, and its extension,
    // and fits the file system.
    void asideNameKeepsTheFileVisible_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mit Endung") << u"Brief.txt"_s;
        QTest::newRow("zwei Endungen") << u"Archiv.tar.gz"_s;
        QTest::newRow("ohne Endung") << u"Notizen"_s;
        QTest::newRow("Punkt am Ende") << u"Ende."_s;
        QTest::newRow("versteckt") << u".bashrc"_s;
        QTest::newRow("wie schon beiseitegelegt") << u"Plan (verschieben 1A2B3C4D).pdf"_s;
        QTest::newRow("zu lang für das Zeichen") << QString(240, u'a') + u".txt"_s;
    }
    void asideNameKeepsTheFileVisible()
    {
        QFETCH(QString, name);
        const QString aside = FileTree::asideName(name);
        QVERIFY(aside != name);
        QVERIFY(aside.contains(u" (verschieben "_s));
        QVERIFY(Paths::encode(aside).size() <= Paths::kNameMax);
        QCOMPARE(aside.startsWith(u'.'), name.startsWith(u'.'));
        if (!Paths::extension(name).isEmpty())
            QCOMPARE(Paths::extension(aside), Paths::extension(name));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileTree)
#include "tst_FileTree.moc"
