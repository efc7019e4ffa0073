#include "core/BrowserModel.h"
#include "core/FolderSearch.h"
#include "core/KnownFolders.h"
#include "core/PaneWait.h"
#include "core/SendTo.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "support/FakeXdgOpen.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QStringList kFolders{QStringLiteral("Projekte")};
const QStringList kFiles{QStringLiteral("Bericht.txt"), QStringLiteral("Notizen.txt")};

std::optional<FileItem> itemAt(const BrowserModel& model, const QString& url)
{
    const QList<FileItem>& items = model.items();
    const auto found = std::find_if(items.cbegin(), items.cend(), [&url](const FileItem& item) { return item.url() == url; });
    return found == items.cend() ? std::nullopt : std::optional<FileItem>(*found);
}

// True once the pane shows its folder's listing with at least that many entries.
bool listed(const BrowserModel& model, qsizetype entries)
{
    return QTest::qWaitFor([&] { return !model.loading() && model.items().size() >= entries; }, TestSupport::kPatience);
}

// A pane showing the top of a share that holds kFolders and kFiles (each file holding
// its own name), with a local folder beside it.
struct Scene {
    QString share;
    QString local = TestSupport::makeFolder(QStringLiteral("Ablage"));
    std::unique_ptr<BrowserModel> model;

    QString onShare(const QString& name) const { return Paths::appending(share, name); }
    QString here(const QString& name) const { return Paths::appending(local, name); }
    // Shows the share's top, listed, with "Bericht.txt" selected.
    bool show(const QString& top)
    {
        share = top;
        Volumes::refresh();
        model = std::make_unique<BrowserModel>(share);
        if (!listed(*model, kFolders.size() + kFiles.size()))
            return false;
        model->setSelection({onShare(QStringLiteral("Bericht.txt"))});
        return true;
    }
};

// One step of a row: false when it did not go as it must.
using Step = std::function<bool(Scene&)>;

bool promptOpen(Scene& scene)
{
    return QTest::qWaitFor([&] { return scene.model->renameTarget().has_value(); }, TestSupport::kPatience);
}

// A copy (or move) of item into folder that meets an item of the same name there and
// asks what to do.
Step conflictOver(const std::function<QString(Scene&)>& item, const std::function<QString(Scene&)>& folder)
{
    return [item, folder](Scene& scene) {
        scene.model->setConflictsAnswered(true);
        TestSupport::writeFile(scene.here(QStringLiteral("Bericht.txt")), "neu");
        scene.model->transfer({item(scene)}, folder(scene), false);
        return QTest::qWaitFor([&] { return scene.model->conflict().has_value(); }, TestSupport::kPatience);
    };
}

QString localReport(Scene& scene) { return scene.here(QStringLiteral("Bericht.txt")); }
QString shareReport(Scene& scene) { return scene.onShare(QStringLiteral("Bericht.txt")); }
QString localFolder(Scene& scene) { return scene.local; }
QString shareFolder(Scene& scene) { return scene.share; }

bool answer(Scene& scene, ConflictChoice choice)
{
    scene.model->answerConflict(choice);
    return true;
}

// A share the mount table names a network share, but a folder of the test home: it
// answers, and it can be written.
class AnsweringShare final {
public:
    AnsweringShare()
        : m_path(TestSupport::realFolder(QStringLiteral("Freigabe")))
    {
        for (const QString& folder : kFolders)
            QDir(m_path).mkdir(folder);
        for (const QString& file : kFiles)
            TestSupport::writeFile(Paths::appending(m_path, file), file.toUtf8());
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        TestSupport::writeFile(table, QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                                     "40 28 0:50 / %1 rw - cifs //nas/Daten rw\n")
                                          .arg(m_path)
                                          .toUtf8());
        Volumes::setMountTableFile(table);
    }
    ~AnsweringShare() { Volumes::setMountTableFile({}); }
    AnsweringShare(const AnsweringShare&) = delete;
    AnsweringShare& operator=(const AnsweringShare&) = delete;

    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

Q_DECLARE_METATYPE(Step)

// A share whose server stopped answering, reached in every way a user reaches one: the
// window's thread asks it nothing; what it has to ask waits on a worker, and the pane
// says that it waits.
class tst_StoppedShare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { Volumes::refresh(); }
    void cleanup() { Volumes::refresh(); }

    // The folder that holds the share's mount point is listed from the folder itself,
    // at once: the mount point is a folder there, the share is not asked what it is.
    void goingUpToTheFolderHoldingTheShare()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Scene scene;
        QVERIFY(scene.show(share.path()));
        share.stopAnswering();

        scene.model->goUp();
        QCOMPARE(scene.model->current(), Paths::parent(share.path()));
        QVERIFY(!scene.model->loading());
        const std::optional<FileItem> mounted = itemAt(*scene.model, share.path());
        QVERIFY(mounted && mounted->isFolder && mounted->unresolved);
        QVERIFY(itemAt(*scene.model, scene.local));
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // A share mounted in the home folder (~/NAS): going home, and the home read anew
    // after a change there, list the home with the share's folder in it, without asking
    // the share; what was read of it while it answered stays.
    void aHomeHoldingAShare_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("nach Hause gehen") << false;
        QTest::newRow("nach einer Änderung neu gelesen") << true;
    }
    void aHomeHoldingAShare()
    {
        QFETCH(bool, shownBefore);
        const QString home = KnownFolders::home();
        TestSupport::StoppingShare share(kFolders, kFiles, Paths::appending(home, QStringLiteral("NAS")));
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("anderswo"));
        TestSupport::writeFile(Paths::appending(elsewhere, QStringLiteral("Liste.txt")), "x");
        auto model = std::make_unique<BrowserModel>(shownBefore ? home : elsewhere);
        QVERIFY(listed(*model, 1));
        if (shownBefore)
            QTRY_VERIFY(itemAt(*model, share.path()) && !itemAt(*model, share.path())->unresolved);
        share.stopAnswering();

        if (shownBefore) {
            // The folder watcher hears of the new file and reads the home again.
            TestSupport::writeFile(Paths::appending(home, QStringLiteral("Neu.txt")), "neu");
            QTRY_VERIFY(itemAt(*model, Paths::appending(home, QStringLiteral("Neu.txt"))));
        } else {
            model->navigate(home);
            QCOMPARE(model->current(), home);
        }
        QTRY_VERIFY(!model->loading());
        const std::optional<FileItem> mounted = itemAt(*model, share.path());
        QVERIFY(mounted && mounted->isFolder);
        QCOMPARE(mounted->unresolved, !shownBefore);
        QCOMPARE(share.askedByWindow(), QStringList());
        QFile::remove(Paths::appending(home, QStringLiteral("Neu.txt")));
    }

    // A link in the home onto the share, which stopped answering, beside files and a
    // folder: the home is listed from the folder itself, at once, with the link as a
    // link that opens like a folder link; what it points to shows once the share answers
    // again. A link already followed keeps what it showed. Every listing holds to it:
    // the pane's, a folder's listing as the storage view reads it, and the name search.
    void aHomeLinkingToAStoppedShare_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("beim Öffnen") << false;
        QTest::newRow("nach einer Änderung neu gelesen") << true;
    }
    void aHomeLinkingToAStoppedShare()
    {
        QFETCH(bool, shownBefore);
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString home = KnownFolders::home();
        const QString link = Paths::appending(home, QStringLiteral("NAS"));
        const QString letter = Paths::appending(home, QStringLiteral("Brief.txt"));
        const QString photos = Paths::appending(home, QStringLiteral("Fotos"));
        const QString fresh = Paths::appending(home, QStringLiteral("Neu.txt"));
        const auto tidy = qScopeGuard([&] {
            QFile::remove(link);
            QFile::remove(letter);
            QFile::remove(fresh);
            QDir(photos).removeRecursively();
        });
        TestSupport::writeFile(letter, "Brief");
        QVERIFY(QDir().mkpath(photos));
        QVERIFY(::symlink(Paths::encode(Paths::appending(share.path(), QStringLiteral("Projekte"))).constData(),
                          Paths::encode(link).constData()) == 0);
        std::unique_ptr<BrowserModel> model;
        if (shownBefore) {
            model = std::make_unique<BrowserModel>(home);
            QTRY_VERIFY(itemAt(*model, link) && itemAt(*model, link)->kind == QStringLiteral("Ordner"));
            share.stopAnswering();
            // The folder watcher hears of the new file and reads the home again.
            TestSupport::writeFile(fresh, "neu");
            QTRY_VERIFY(itemAt(*model, fresh));
        } else {
            share.stopAnswering();
            model = std::make_unique<BrowserModel>(home);
        }
        QTRY_VERIFY(!model->loading());
        QVERIFY(itemAt(*model, letter));
        QVERIFY(itemAt(*model, photos));
        const std::optional<FileItem> shown = itemAt(*model, link);
        QVERIFY(shown);
        QVERIFY(shown->isFolder);
        QCOMPARE(shown->kind, shownBefore ? QStringLiteral("Ordner") : FileItem::linkKind());

        // A listing as the storage view reads it, and the search, on this thread.
        const Expected<QList<FileItem>> listed = FileItem::list(home);
        QVERIFY(listed);
        const auto listedLink = std::find_if(listed->cbegin(), listed->cend(),
                                             [&](const FileItem& item) { return item.url() == link; });
        QVERIFY(listedLink != listed->cend());
        QVERIFY(listedLink->unresolved && listedLink->isFolder);
        QCOMPARE(listedLink->kind, FileItem::linkKind());
        const QString searched = TestSupport::makeFolder(QStringLiteral("Suche"));
        QVERIFY(QFile::link(link, Paths::appending(searched, QStringLiteral("NAS"))));
        const std::atomic_bool running{false};
        const std::optional<QList<FileItem>> hits = FolderSearch::find(searched, QStringLiteral("NAS"), false, running);
        QVERIFY(hits && hits->size() == 1 && hits->first().unresolved);
        QCOMPARE(share.askedByWindow(), QStringList());

        share.answerAgain();
        QTRY_VERIFY(itemAt(*model, link) && !itemAt(*model, link)->unresolved);
        QCOMPARE(itemAt(*model, link)->kind, QStringLiteral("Ordner"));
        QVERIFY(itemAt(*model, link)->isFolder);
    }

    // A link in a local folder that leads into the share: the folder holding it is
    // listed at once without following it, and opening the link, once known as a
    // folder, enters the share without asking it.
    void aLinkIntoTheShare()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString folder = TestSupport::makeFolder(QStringLiteral("Verweise"));
        const QString link = Paths::appending(folder, QStringLiteral("Projekte"));
        QVERIFY(::symlink(Paths::encode(Paths::appending(share.path(), QStringLiteral("Projekte"))).constData(),
                          Paths::encode(link).constData()) == 0);
        QVERIFY(Volumes::mayHang(link));
        QVERIFY(!Volumes::mayHangAsWritten(link));
        auto model = std::make_unique<BrowserModel>(folder);
        QVERIFY(listed(*model, 1));
        QTRY_VERIFY(itemAt(*model, link) && !itemAt(*model, link)->unresolved);
        const std::optional<FileItem> item = itemAt(*model, link);
        QVERIFY(item->isFolder);
        share.stopAnswering();

        model->reload();
        QVERIFY(!model->loading());
        QVERIFY(itemAt(*model, link));
        model->open(*item);
        QCOMPARE(model->current(), link);
        QVERIFY(model->loading());
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // A link onto the share, listed as a folder while the share does not answer, opens
    // as what it leads to once the share answers: a file with its program, a folder in
    // the pane; a search hit that is such a link too. Meanwhile the pane stays where it
    // is and says that it waits.
    void aLinkOpensAsWhatItLeadsTo_data()
    {
        QTest::addColumn<QString>("target"); // on the share
        QTest::addColumn<bool>("searched");
        QTest::newRow("Datei im Ordner") << QStringLiteral("Bericht.txt") << false;
        QTest::newRow("Ordner im Ordner") << QStringLiteral("Projekte") << false;
        QTest::newRow("Datei unter den Treffern") << QStringLiteral("Bericht.txt") << true;
        QTest::newRow("Ordner unter den Treffern") << QStringLiteral("Projekte") << true;
    }
    void aLinkOpensAsWhatItLeadsTo()
    {
        QFETCH(QString, target);
        QFETCH(bool, searched);
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const TestSupport::FakeXdgOpen opener(0);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Verweise"));
        const QString holder = searched ? Paths::appending(folder, QStringLiteral("Unterordner")) : folder;
        QVERIFY(QDir().mkpath(holder));
        const QString link = Paths::appending(holder, QStringLiteral("Verweis"));
        QVERIFY(::symlink(Paths::encode(Paths::appending(share.path(), target)).constData(),
                          Paths::encode(link).constData()) == 0);
        share.stopAnswering();
        BrowserModel model(folder);
        QVERIFY(listed(model, 1));
        if (searched) {
            model.setSearchText(QStringLiteral("Verweis"));
            QTRY_VERIFY(!model.searching() && itemAt(model, link));
        }
        const std::optional<FileItem> item = itemAt(model, link);
        QVERIFY(item && item->unresolved && item->isFolder);

        model.open(*item);
        QCOMPARE(model.current(), folder);
        QCOMPARE(model.busyMessage(), std::optional<QString>(PaneWait::text()));
        QCOMPARE(share.askedByWindow(), QStringList());

        share.answerAgain();
        if (target == u"Projekte") {
            QTRY_COMPARE(model.current(), link);
        } else {
            QTRY_VERIFY(QFile::exists(opener.marker));
            QCOMPARE(TestSupport::readFile(opener.marker), Paths::encode(link) + '\n');
            QCOMPARE(model.current(), folder);
        }
        QVERIFY(!model.busyMessage());
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    // Search hits that lead onto the share are read as the listing's entries are: a
    // link to a file there shows as that file.
    void searchHitsShowWhatTheyLeadTo()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString folder = TestSupport::makeFolder(QStringLiteral("Suche"));
        const QString link = Paths::appending(folder, QStringLiteral("Unterordner/Verweis.txt"));
        QVERIFY(QDir().mkpath(Paths::parent(link)));
        QVERIFY(::symlink(Paths::encode(Paths::appending(share.path(), QStringLiteral("Bericht.txt"))).constData(),
                          Paths::encode(link).constData()) == 0);
        BrowserModel model(folder);
        QVERIFY(listed(model, 1));
        model.setSearchText(QStringLiteral("Verweis"));
        QTRY_VERIFY(!model.searching() && itemAt(model, link));
        QTRY_VERIFY(!itemAt(model, link)->unresolved);
        const FileItem hit = *itemAt(model, link);
        QVERIFY(!hit.isFolder);
        QCOMPARE(hit.size, qint64(QByteArray("Bericht.txt").size()));
        QCOMPARE(hit.kind, FileItem::read(link)->kind);
        QVERIFY(hit.kind != FileItem::linkKind());
    }

    // Each waits on a worker, with the pane's waiting text meanwhile.
    void fileOperationsWaitOnAWorker_data() { addFileOperations(); }
    void fileOperationsWaitOnAWorker()
    {
        QFETCH(Step, before);
        QFETCH(Step, action);
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Scene scene;
        QVERIFY(scene.show(share.path()));
        QVERIFY(before(scene));
        share.stopAnswering();

        QVERIFY(action(scene));
        QCOMPARE(share.askedByWindow(), QStringList());
        QCOMPARE(scene.model->busyMessage(), std::optional<QString>(PaneWait::text()));
        QCOMPARE(scene.model->errorMessage(), std::nullopt);
    }

    // On a share that answers, each ends as it does in a local folder.
    void fileOperationsEndWhileTheShareAnswers_data() { addFileOperations(); }
    void fileOperationsEndWhileTheShareAnswers()
    {
        QFETCH(Step, before);
        QFETCH(Step, action);
        QFETCH(Step, done);
        AnsweringShare share;
        Scene scene;
        QVERIFY(scene.show(share.path()));
        QVERIFY(PaneWait::mayHang({share.path()}));
        QVERIFY(before(scene));
        QVERIFY(action(scene));
        QTRY_VERIFY(done(scene));
        QTRY_COMPARE(scene.model->busyMessage(), std::nullopt);
        QCOMPARE(scene.model->errorMessage(), std::nullopt);
    }

    // While the share answers, a drop from it still copies what lies on another volume.
    void aDropFromAnAnsweringShareCopies()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString report = Paths::appending(share.path(), QStringLiteral("Bericht.txt"));
        const QString local = TestSupport::makeFolder(QStringLiteral("Ablage"));
        BrowserModel model(local);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(report)});
        QVERIFY(model.handleDrop(&data, local, {}));
        QTRY_VERIFY(QFile::exists(Paths::appending(local, QStringLiteral("Bericht.txt"))));
        QTRY_VERIFY(!model.job() && !model.busyMessage());
        // A copy: the share's file stays.
        QVERIFY(QFile::exists(report));
    }

private:
    // Every file operation on the share, or between it and a local folder: before
    // runs while the share answers, action after it stopped; done tells the result
    // when a share that answers is asked the same.
    static void addFileOperations()
    {
        QTest::addColumn<Step>("before");
        QTest::addColumn<Step>("action");
        QTest::addColumn<Step>("done");
        const Step none = [](Scene&) { return true; };
        const auto exists = [](const QString& name, bool there = true) {
            return Step([name, there](Scene& scene) { return QFileInfo::exists(scene.onShare(name)) == there; });
        };
        const auto newFolder = [](Scene& scene) {
            scene.model->newFolder();
            return promptOpen(scene);
        };
        const auto newTextFile = [](Scene& scene) {
            scene.model->newTextFile();
            return promptOpen(scene);
        };
        const auto prompts = [](const QString& name) {
            return Step([name](Scene& scene) {
                return scene.model->renameTarget() && scene.model->renameTarget()->url() == scene.onShare(name)
                    && scene.model->selection() == QSet<QString>{scene.onShare(name)};
            });
        };
        const auto cancel = [](Scene& scene) {
            scene.model->cancelRename();
            return true;
        };
        const QString refusal = QStringLiteral("Der Name darf keine Zeichen „/“ oder „:“ enthalten.");
        const auto refusedName = [refusal](Scene& scene) {
            scene.model->setRenameText(QStringLiteral("a/b"));
            scene.model->commitRename();
            // Said at once: the name alone is refused.
            const bool said = scene.model->errorMessage() == refusal;
            scene.model->setErrorMessage(std::nullopt);
            return said;
        };
        const QString alias = QStringLiteral("Bericht.txt – Verknüpfung");

        QTest::newRow("Ablegen in einem lokalen Ordner") << none << Step([](Scene& scene) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(shareReport(scene))});
            return scene.model->handleDrop(&data, scene.local, {});
        }) << Step([](Scene& scene) { return QFileInfo::exists(localReport(scene)); });
        QTest::newRow("Umbenennen (F2)") << none << Step([](Scene& scene) {
            scene.model->beginRenameSelection();
            if (!scene.model->renameTarget() || scene.model->renameTarget()->url() != shareReport(scene))
                return false;
            scene.model->setRenameText(QStringLiteral("Bericht alt.txt"));
            scene.model->commitRename();
            return true;
        }) << exists(QStringLiteral("Bericht alt.txt"));
        QTest::newRow("Neuer Ordner") << none << Step([](Scene& scene) {
            scene.model->newFolder();
            return true;
        }) << prompts(QStringLiteral("Neuer Ordner"));
        QTest::newRow("In den Papierkorb (Entf)") << none << Step([](Scene& scene) {
            if (!scene.model->canTrashSelection())
                return false;
            scene.model->trashSelection();
            return true;
        }) << exists(QStringLiteral("Bericht.txt"), false);
        QTest::newRow("Kopieren in die Freigabe") << none << Step([](Scene& scene) {
            const QString file = TestSupport::writeFile(scene.here(QStringLiteral("Liste.txt")), "x");
            scene.model->transfer({file}, scene.share, false);
            return true;
        }) << exists(QStringLiteral("Liste.txt"));
        QTest::newRow("Senden an einen neuen Ordner der Freigabe") << none << Step([](Scene& scene) {
            const QString file = TestSupport::writeFile(scene.here(QStringLiteral("Liste.txt")), "x");
            SendTarget target;
            target.name = QStringLiteral("NAS");
            target.path = scene.onShare(QStringLiteral("Eingang"));
            scene.model->send({file}, target);
            return true;
        }) << exists(QStringLiteral("Eingang/Liste.txt"));
        QTest::newRow("Neu › Textdokument") << none << Step([](Scene& scene) {
            scene.model->newTextFile();
            return true;
        }) << prompts(QStringLiteral("Neues Textdokument.txt"));
        QTest::newRow("Abbrechen nach „Neuer Ordner“") << Step(newFolder) << Step(cancel)
                                                      << exists(QStringLiteral("Neuer Ordner"), false);
        QTest::newRow("Abgelehnter Name für „Neuer Ordner“") << Step(newFolder) << Step(refusedName)
                                                            << exists(QStringLiteral("Neuer Ordner"), false);
        QTest::newRow("Abbrechen nach „Neu › Textdokument“") << Step(newTextFile) << Step(cancel)
                                                            << exists(QStringLiteral("Neues Textdokument.txt"), false);
        QTest::newRow("Abgelehnter Name für „Neu › Textdokument“")
            << Step(newTextFile) << Step(refusedName) << exists(QStringLiteral("Neues Textdokument.txt"), false);
        QTest::newRow("Verknüpfung erstellen in der Freigabe") << none << Step([](Scene& scene) {
            scene.model->makeAlias({shareReport(scene)}, scene.share);
            return true;
        }) << Step([alias](Scene& scene) {
            return QFileInfo(scene.onShare(alias)).symLinkTarget() == shareReport(scene);
        });
        QTest::newRow("Verknüpfung zu einem Eintrag der Freigabe") << none << Step([](Scene& scene) {
            scene.model->makeAlias({shareReport(scene)}, scene.local);
            return true;
        }) << Step([alias](Scene& scene) { return QFileInfo(scene.here(alias)).symLinkTarget() == shareReport(scene); });
        QTest::newRow("Als ZIP komprimieren") << none << Step([](Scene& scene) {
            scene.model->compressSelection();
            return true;
        }) << Step([](Scene& scene) {
            return QFileInfo::exists(scene.onShare(QStringLiteral("Bericht.txt.zip"))) && !scene.model->busyMessage();
        });
        const auto shareKept = [](const QByteArray& content) {
            return Step([content](Scene& scene) {
                return !scene.model->job() && TestSupport::readFile(shareReport(scene)) == content;
            });
        };
        QTest::newRow("Ersetzen beim Kopieren in die Freigabe")
            << conflictOver(localReport, shareFolder)
            << Step([](Scene& scene) { return answer(scene, ConflictChoice::replace); }) << shareKept("neu");
        QTest::newRow("Beide behalten beim Kopieren in die Freigabe")
            << conflictOver(localReport, shareFolder)
            << Step([](Scene& scene) { return answer(scene, ConflictChoice::keepBoth); })
            << Step([](Scene& scene) {
                   return !scene.model->job() && TestSupport::readFile(scene.onShare(QStringLiteral("Bericht (2).txt"))) == "neu"
                       && TestSupport::readFile(shareReport(scene)) == "Bericht.txt";
               });
        QTest::newRow("Ersetzen beim Kopieren aus der Freigabe")
            << conflictOver(shareReport, localFolder)
            << Step([](Scene& scene) { return answer(scene, ConflictChoice::replace); })
            << Step([](Scene& scene) {
                   return !scene.model->job() && TestSupport::readFile(localReport(scene)) == "Bericht.txt";
               });
        QTest::newRow("Aufräumen") << none << Step([](Scene& scene) {
            scene.model->tidy(BrowserModel::TidyMode::byType);
            return true;
        }) << Step([](Scene& scene) {
            return QFileInfo::exists(scene.onShare(QStringLiteral("Dokumente/Bericht.txt")))
                && QFileInfo::exists(scene.onShare(QStringLiteral("Dokumente/Notizen.txt")));
        });
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_StoppedShare)
#include "tst_StoppedShare.moc"
