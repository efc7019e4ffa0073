// The removal primitives keep to the file system of what they remove, and the private
// names under which a move compares its sources lead back to their own.
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "support/TestMain.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Which primitive removes.
enum class Primitive { remove, removeAt, removeSeen };

Expected<void> removeWith(Primitive primitive, const QString& path)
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
        const Expected<FileTree::Seen> seen = FileTree::see(path);
        if (!seen)
            return seen.error();
        const Expected<FileTree::Left> removed = FileTree::removeSeen(path, *seen);
        if (!removed)
            return removed.error();
        return {};
    }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Primitive)

class tst_FileTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A volume mounted in a folder being removed is neither entered nor removed: its
    // files stay, with the folders that hold it, and the error names the folder it is
    // mounted on. Everything else goes.
    void removalStopsAtAMountedVolume_data()
    {
        QTest::addColumn<Primitive>("primitive");
        QTest::addColumn<bool>("itself"); // the mount point itself is what is removed
        QTest::newRow("remove") << Primitive::remove << false;
        QTest::newRow("removeAt") << Primitive::removeAt << false;
        QTest::newRow("removeSeen") << Primitive::removeSeen << false;
        QTest::newRow("remove, der Einhängepunkt selbst") << Primitive::remove << true;
        QTest::newRow("removeSeen, der Einhängepunkt selbst") << Primitive::removeSeen << true;
    }
    void removalStopsAtAMountedVolume()
    {
        QFETCH(Primitive, primitive);
        QFETCH(bool, itself);
        const QString item = TestSupport::makeFolder() + u"/Projekt"_s;
        TestSupport::makeTree(item, {u"a.txt"_s, u"Unter/b.txt"_s, u"Unter/Sicherung/"_s});
        const TestSupport::ScratchMount volume(u"tmpfs"_s, u"size=1m"_s, 0, item + u"/Unter/Sicherung"_s);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        TestSupport::writeFile(volume.path() + u"/wichtig.txt"_s, "wichtig");

        const Expected<void> removed = removeWith(primitive, itself ? volume.path() : item);
        QCOMPARE(removed.errorCode(), EXDEV);
        QCOMPARE(removed.errorText(), FileTree::holdsMountMessage(itself ? u"Sicherung"_s : u"Projekt/Unter/Sicherung"_s));
        QCOMPARE(TestSupport::readFile(volume.path() + u"/wichtig.txt"_s), QByteArray("wichtig"));
        QCOMPARE(TestSupport::exists(item + u"/a.txt"_s), itself);
        QCOMPARE(TestSupport::exists(item + u"/Unter/b.txt"_s), itself);
    }

    void mountMessage()
    {
        QCOMPARE(FileTree::holdsMountMessage(u"Projekt/Sicherung"_s),
                 u"In „Projekt/Sicherung“ ist ein anderer Datenträger eingehängt; was darauf liegt, wird nicht gelöscht."_s);
    }

    // Emptying the Trash deletes a trashed folder's own files, never those of a volume
    // mounted inside it; the folder stays listed, with its record.
    void emptyingStopsAtAVolumeMountedInATrashedFolder()
    {
        QVERIFY(Trash::makeHome());
        const QString trashed = Trash::homeTrash() + u"/files/Projekt"_s;
        const QString record = Trash::homeTrash() + u"/info/Projekt.trashinfo"_s;
        TestSupport::makeTree(trashed, {u"a.txt"_s, u"Sicherung/"_s});
        TestSupport::writeFile(record, "[Trash Info]\nPath=" + Paths::encode(Paths::home()) + "/Projekt\n"
                                       "DeletionDate=2024-05-01T10:00:00\n");
        const TestSupport::ScratchMount volume(u"tmpfs"_s, u"size=1m"_s, 0, trashed + u"/Sicherung"_s);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        TestSupport::writeFile(volume.path() + u"/wichtig.txt"_s, "wichtig");
        const std::optional<Trash::Item> item = Trash::identify(trashed);
        QVERIFY(item);

        const Trash::EmptyResult result = Trash::emptyItems({*item});
        QCOMPARE(result.removed, 0);
        QCOMPARE(result.failures.size(), 1);
        QVERIFY2(result.failures.first().startsWith(u"Projekt: In „Projekt/Sicherung“ "_s), qPrintable(result.failures.first()));
        QCOMPARE(TestSupport::readFile(volume.path() + u"/wichtig.txt"_s), QByteArray("wichtig"));
        QVERIFY(!TestSupport::exists(trashed + u"/a.txt"_s));
        QVERIFY(TestSupport::exists(record));
    }

    // The private name keeps the file visible where its own name is, and its extension;
    // it leads back to the own name unless that may have been shortened to fit.
    void nameBeforeAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("mit Endung") << u"Brief.txt"_s << true;
        QTest::newRow("zwei Endungen") << u"Archiv.tar.gz"_s << true;
        QTest::newRow("ohne Endung") << u"Notizen"_s << true;
        QTest::newRow("Punkt am Ende") << u"Ende."_s << true;
        QTest::newRow("versteckt") << u".bashrc"_s << true;
        QTest::newRow("wie schon beiseitegelegt") << u"Plan (verschieben 1A2B3C4D).pdf"_s << true;
        QTest::newRow("zu lang für das Zeichen") << QString(240, u'a') + u".txt"_s << false;
    }
    void nameBeforeAside()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        const QString aside = FileTree::asideName(name);
        QVERIFY(aside != name);
        QVERIFY(Paths::encode(aside).size() <= Paths::kNameMax);
        QCOMPARE(aside.startsWith(u'.'), name.startsWith(u'.'));
        if (!Paths::extension(name).isEmpty())
            QCOMPARE(Paths::extension(aside), Paths::extension(name));
        QCOMPARE(FileTree::nameBeforeAside(aside), known ? std::optional(name) : std::nullopt);
        QCOMPARE(FileTree::nameBeforeAside(u"Brief.txt"_s), std::nullopt);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileTree)
#include "tst_FileTree.moc"
