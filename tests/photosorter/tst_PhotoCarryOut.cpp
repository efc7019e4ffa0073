/*
 * Runs the photo sorter's carry-out against folders on disk and checks the summary text, the files
 * left behind and the sorter's state afterwards. A typical test fills a folder library or names
 * plain files, hands the sorter ready-made groups through setGroups and calls apply with the ids
 * of the ticked ones. The target of a group decides where it goes: move proposals in the agent,
 * albums, copies in a folder, or recipes in the recipe book. Work is asynchronous, so the helpers
 * spin the event loop until a callback has delivered its value. Source and deletion flag are
 * sorter state and have to be set before apply; further tests cover the classifier, the reading of
 * a library, and the placing and summary functions on their own.
 */
#include "agent/CleanupAgent.h"
#include "photos/FolderPhotoLibrary.h"
#include "photosorter/CarryOutRun.h"
#include "photosorter/LibraryExport.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/ImageMetadata.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Thumbnailer.h"
#include "recipes/RecipeBook.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

// Hands the settings to the caller as a unique_ptr, so the object keeps its address while the
// agent and the sorter are built on a reference to it.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("einstellungen"))
                                      + QStringLiteral("/settings.json"));
}

// Writes a one-coloured picture and returns its path, or an empty string if saving failed.
// QImage::save picks the format from the suffix of the name, so "a.jpg" and "b.png" give different
// encodings. The name may contain a subfolder, as in "Urlaub/von-hand-2.jpg", but that folder must
// exist beforehand because save does not create it.
QString picture(const QString& folder, const QString& name, QColor colour = Qt::darkCyan, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = Paths::appending(folder, name);
    return image.save(path) ? path : QString();
}

// A till receipt as a phone photographs it: a narrow column of short lines with prices.
QImage receipt()
{
    QImage image(QSize(420, 900), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The amounts add up like a real receipt: the eight items come to 19,08, and 20,00 paid leaves
    // 0,92 change. Keep that consistent when changing a line.
    const QStringList lines{
        QStringLiteral("MARKT 12"),      QStringLiteral("Brot      2,49"), QStringLiteral("Milch     1,19"),
        QStringLiteral("Butter    2,29"), QStringLiteral("Kaese     3,99"), QStringLiteral("Aepfel    2,75"),
        QStringLiteral("Tee       1,89"), QStringLiteral("Reis      1,49"), QStringLiteral("Eier      2,99"),
        QStringLiteral("SUMME    19,08"), QStringLiteral("BAR      20,00"), QStringLiteral("RUECK     0,92"),
    };
    // y is the text baseline, not the top of the line. Twelve lines at a step of 62 put the last
    // one at 60 + 11 * 62 = 742, well inside the height of 900.
    int y = 60;
    for (const QString& line : lines) {
        painter.drawText(30, y, line);
        y += 62;
    }
    return image;
}

// Turns a callback-style call into a blocking one. T cannot be deduced from a lambda passed as
// std::function, so callers name it, as in awaitValue<QString>(...). After 60 seconds without a
// value the result is nullopt.
template <typename T>
std::optional<T> awaitValue(const std::function<void(std::function<void(T)>)>& call)
{
    std::optional<T> result;
    call([&](T value) { result.emplace(std::move(value)); });
    // qWaitFor keeps processing events while it waits; a plain blocking wait would hold up
    // callbacks delivered through this thread's event loop.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
        return std::nullopt;
    return result;
}

// Adds files to the library and returns the ids of the new assets. A timeout and a refusal by the
// library both come back as an empty list, which is why callers compare the size before they use
// the ids.
QStringList import(PhotoLibrary& library, const QStringList& files)
{
    QObject context;
    std::optional<Expected<QStringList>> ids;
    library.createAssets(files, &context, [&](Expected<QStringList> made) { ids.emplace(std::move(made)); });
    if (!QTest::qWaitFor([&] { return ids.has_value(); }, TestSupport::kPatience) || !*ids)
        return {};
    // The first star opens the optional that says the callback came, the second the Expected that
    // says it succeeded; the condition above has checked both.
    return **ids;
}

QStringList entries(const QString& folder)
{
    // Hidden files are listed on purpose, so a check copy such as ".pruefen-…" left behind makes a
    // comparison fail. Subfolders are left out. Sorting by name puts "anders (2).png" before
    // "anders.png", because a space sorts before a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The sorter with its own settings, library, agent and recipe book.
struct CarryOutFixture {
    // The order of the members matters: the settings come first because agent and sorter are
    // constructed from them, and the sorter comes last so that it is destroyed before the library,
    // agent and book it was given.
    std::unique_ptr<Defaults> defaults = freshDefaults();
    FolderPhotoLibrary library{TestSupport::makeFolder(QStringLiteral("Mediathek"))};
    CleanupAgent agent{*defaults};
    RecipeBook book{TestSupport::makeFolder(QStringLiteral("Rezepte"))};
    PhotoSorter sorter{*defaults};

    CarryOutFixture()
    {
        sorter.setLibrary(library);
        sorter.setAgent(agent);
        sorter.setRecipeBook(book);
        // Gives every picture the default classification, whatever it shows, so tests that analyse
        // a library do not depend on picture recognition. A test that wants the real one replaces
        // this with an empty function.
        sorter.setClassifier([](const QImage&, const std::optional<ImageMetadata::Facts>&, const ImageClassifier::Closer&) {
            return PhotoReading::Classification{};
        });
    }

    // Carries out the ticked groups and waits for the summary. A timeout yields a lone dash, which
    // matches none of the expected texts and so shows up as a failed comparison.
    QString apply(const QSet<QUuid>& ticked)
    {
        return awaitValue<QString>([&](auto done) { sorter.apply(ticked, done); }).value_or(QStringLiteral("—"));
    }
};

// Builds items from a folder and names without creating anything on disk. Several tests rely on
// that and use paths such as "/bilder/a.jpg" for pictures that do not exist.
QList<MediaItem> files(const QString& folder, const QStringList& names)
{
    QList<MediaItem> items;
    for (const QString& name : names)
        items.append(MediaItem::file(Paths::appending(folder, name)));
    return items;
}

// The counterpart of files() for pictures in the library, which are known by their asset id
// instead of a path.
QList<MediaItem> assets(const QStringList& ids)
{
    QList<MediaItem> items;
    for (const QString& id : ids)
        items.append(MediaItem::asset(id));
    return items;
}

// Kind defaults to month because the plain folder and album tests do not depend on it; recipe
// tests pass Kind::recipe together with the folder of the recipe book.
PhotoGroup group(const QString& name, QList<MediaItem> items, GroupTarget target,
                 PhotoGroup::Kind kind = PhotoGroup::Kind::month)
{
    return PhotoGroup(name, kind, std::move(items), std::move(target), QString());
}

} // namespace

// Qt Test runs the private slots as test functions and takes the rows for a function from the slot
// of the same name with "_data" appended. State is not shared between tests: each one builds its
// own fixture or sorter.
class tst_PhotoCarryOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The classifier on drawn pictures ---

    void classifier_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("kind");
        QImage screen(QSize(1920, 1080), QImage::Format_RGB32);
        screen.fill(QColor(40, 90, 160));
        QTest::newRow("PNG in Bildschirmgröße") << screen << int(MediaItem::Kind::screenshot);
        // One column less, 1919 instead of 1920, in the same colour. The pair of rows pins down
        // that the screenshot decision hangs on the exact size and not on the even surface.
        QTest::newRow("ein Pixel schmaler") << screen.copy(0, 0, 1919, 1080) << int(MediaItem::Kind::normal);
        QTest::newRow("Kassenbon") << receipt() << int(MediaItem::Kind::document);
    }

    void classifier()
    {
        QFETCH(QImage, image);
        // The picture takes the way through a file because the classifier needs two things from
        // it: a thumbnail limited to the sorter's own edge length, and the metadata read from the
        // file itself.
        const QString path = TestSupport::makeFolder(QStringLiteral("gezeichnet")) + QStringLiteral("/bild.png");
        QVERIFY(image.save(path));
        const QImage thumbnail = Thumbnailer::picture(path, PhotoSorter::thumbnailEdge);
        QVERIFY(!thumbnail.isNull());
        const PhotoReading::Classification decision
            = PhotoReading::classifyPicture(thumbnail, ImageMetadata::read(path));
        // QTEST compares with the "kind" column of the current row, which holds an int, hence the
        // cast.
        QTEST(int(decision.kind), "kind");
    }

    // --- Reading the library ---

    void analyzeLibraryReadsTheAssets()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("a.jpg")),
                                                   picture(source, QStringLiteral("b.png"))});
        QCOMPARE(ids.size(), 2);
        QStringList lines;
        // Collects each status as it is announced. Later ones replace the earlier text in the
        // sorter, so the opening "Lese Mediathek …" could not be checked once the analysis is
        // done.
        connect(&f.sorter, &PhotoSorter::statusChanged, &f.sorter, [&] { lines.append(f.sorter.status()); });
        bool done = false;
        f.sorter.analyzeLibrary(30, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(f.sorter.sourceIsLibrary());
        // A library has no source folder, so the folder must be empty while sourceIsLibrary is
        // set.
        QCOMPARE(f.sorter.sourceFolder(), std::nullopt);
        QVERIFY(!f.sorter.running());
        QCOMPARE(lines.first(), QStringLiteral("Lese Mediathek …"));
        QStringList read;
        for (const MediaItem& item : f.sorter.lastItems) {
            // An item from the library uses the asset id as its own id and has no URL. Items made
            // from files use the path as id instead, which is what the excluded and ignored sets
            // hold for them.
            QCOMPARE(item.assetID(), std::optional<QString>(item.id()));
            QVERIFY(!item.url());
            read.append(item.id());
        }
        // Both lists are sorted because the test makes no demand on the order in which the library
        // is read.
        read.sort();
        QStringList expected = ids;
        expected.sort();
        QCOMPARE(read, expected);
        // Only the beginning is compared; what follows "in " is left open.
        QVERIFY2(f.sorter.status().startsWith(QStringLiteral("2 Fotos/Videos in ")), qPrintable(f.sorter.status()));
    }

    // A library whose folder was filled by hand and never opened: the analysis waits
    // until the library has taken the pictures in.
    void analyzeLibraryFilledByHand()
    {
        CarryOutFixture f;
        // Pictures are written straight into the library's folder, past createAssets. The
        // subfolder has to be made first, or saving the second picture would fail.
        QVERIFY(QDir().mkpath(Paths::appending(f.library.folder(), QStringLiteral("Urlaub"))));
        QVERIFY(picture(f.library.folder(), QStringLiteral("von-hand-1.jpg")).size() > 0);
        QVERIFY(picture(f.library.folder(), QStringLiteral("Urlaub/von-hand-2.jpg")).size() > 0);
        bool done = false;
        f.sorter.analyzeLibrary(30, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // Two items means the picture in the subfolder was found as well as the one at the top.
        QCOMPARE(f.sorter.lastItems.size(), 2);
        QVERIFY2(f.sorter.status().startsWith(QStringLiteral("2 Fotos/Videos in ")), qPrintable(f.sorter.status()));

        // Put there while the program runs, after the library was read once.
        QVERIFY(picture(f.library.folder(), QStringLiteral("von-hand-3.jpg")).size() > 0);
        // Without this reset the wait below would succeed at once on the value left by the first
        // analysis.
        done = false;
        f.sorter.analyzeLibrary(30, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(f.sorter.lastItems.size(), 3);
    }

    // A refusal leaves the source of the groups on screen as it was.
    void analyzeLibraryWithoutAccess()
    {
        auto defaults = freshDefaults();
        // The library is pointed at a regular file where it expects a folder, which makes opening
        // it fail without touching any permissions.
        const QString blocked
            = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("blockiert")) + QStringLiteral("/Fotos"), "x");
        FolderPhotoLibrary library(blocked);
        PhotoSorter sorter(*defaults);
        sorter.setLibrary(library);
        // The source is set to a recognisable folder first, so that a refused analysis that had
        // already switched over to the library would be noticed.
        sorter.setSourceIsLibrary(false);
        sorter.setSourceFolder(QStringLiteral("/ordner"));
        bool done = false;
        sorter.analyzeLibrary(365, [&done] { done = true; });
        // The completion callback must arrive after a refusal too, otherwise a caller would wait
        // for ever.
        QTRY_VERIFY(done);
        QCOMPARE(sorter.status(), QStringLiteral("Kein Zugriff auf die Fotos-Mediathek."));
        QVERIFY(!sorter.sourceIsLibrary());
        QCOMPARE(sorter.sourceFolder(), std::optional<QString>(QStringLiteral("/ordner")));
        QVERIFY(!sorter.running());
    }

    // --- Carrying out ---

    void folderGroupsBecomeProposals()
    {
        CarryOutFixture f;
        const QString source = QStringLiteral("/bilder");
        const QString target = TestSupport::makeFolder(QStringLiteral("Ziel"));
        const PhotoGroup three = group(QStringLiteral("Juni"), files(source, {"a.jpg", "b.jpg", "c.jpg"}),
                                       GroupTarget::folder(target));
        PhotoGroup four = group(QStringLiteral("Juli"), files(source, {"d.jpg", "e.jpg", "f.jpg", "g.jpg"}),
                                GroupTarget::folder(target));
        // Unticking works by item id, and for a file that is its full path, not its name.
        four.excluded.insert(source + QStringLiteral("/e.jpg"));
        const PhotoGroup untouched = group(QStringLiteral("August"), files(source, {"h.jpg"}), GroupTarget::folder(target));
        f.sorter.setGroups({three, four, untouched});
        // A proposal that is already there when the carry-out begins. It has to stay in first
        // place, with the new ones appended behind it.
        const AgentProposal earlier(AgentProposal::Kind::trash, QStringLiteral("/alt"), std::nullopt, QStringLiteral("alt"), false);
        f.agent.setProposals({earlier});

        // The ids are given in reverse and with one that belongs to no group; the stranger is
        // ignored. Three pictures from "Juni" plus four minus the excluded one from "Juli" make
        // the 6 moves of the summary.
        const QString summary = f.apply({four.id, three.id, QUuid::createUuid()});
        QCOMPARE(summary, QStringLiteral("6 Verschiebungen als Vorschlag angelegt (Reiter „Vorschläge“)"));
        QCOMPARE(f.sorter.status(), summary);
        const QList<AgentProposal> proposals = f.agent.proposals();
        QCOMPARE(proposals.size(), 7);
        QCOMPARE(proposals.first(), earlier);
        // In the order of the groups, not of the ticked set.
        QCOMPARE(proposals.at(1).source(), source + QStringLiteral("/a.jpg"));
        // Index 0 is the earlier proposal and 1 to 3 are a, b and c, so the first picture of
        // "Juli" stands at 4.
        QCOMPARE(proposals.at(4).source(), source + QStringLiteral("/d.jpg"));
        for (const AgentProposal& proposal : proposals.mid(1)) {
            QCOMPARE(proposal.kind(), AgentProposal::Kind::move);
            // The destination is the target folder plus the unchanged file name; nothing has been
            // moved at this point.
            QCOMPARE(proposal.destination(), std::optional<QString>(Paths::appending(target, Paths::fileName(proposal.source()))));
            QVERIFY(f.agent.chosen().contains(proposal.id()));
            QVERIFY(proposal.preselected);
            QVERIFY(!proposal.automatic() && !proposal.isFolder && !proposal.needsReview);
        }
        QCOMPARE(proposals.at(1).reason(), QStringLiteral("Fotos: „Juni“"));
        // Just the six new proposals are chosen. Together with the check in the loop this shows
        // that the earlier one was not ticked along the way.
        QCOMPARE(f.agent.chosen().size(), 6);
        // The unticked picture stays in its group, still unticked; the others are gone.
        QCOMPARE(f.sorter.groups().size(), 2);
        QCOMPARE(f.sorter.groups().at(0).id, four.id);
        QCOMPARE(f.sorter.groups().at(0).items, files(source, {"e.jpg"}));
        QVERIFY(f.sorter.groups().at(0).excluded.contains(source + QStringLiteral("/e.jpg")));
        QCOMPARE(f.sorter.groups().at(1).id, untouched.id);
        // Pictures that are merely proposed for moving are not set aside, unlike those put in an
        // album, copied or passed to the recipe book.
        QVERIFY(f.sorter.ignored().isEmpty());
        QVERIFY(!f.sorter.running());
        QCOMPARE(f.sorter.progress(), std::nullopt);
    }

    void nothingToCarryOut_data()
    {
        // With false nothing is ticked at all. With true both groups are ticked, but one has its
        // sole picture excluded and the other has no target.
        QTest::addColumn<bool>("tickAll");
        QTest::newRow("nichts angehakt") << false;
        QTest::newRow("nur Gruppen ohne Ziel oder ohne Haken") << true;
    }

    void nothingToCarryOut()
    {
        QFETCH(bool, tickAll);
        CarryOutFixture f;
        PhotoGroup unticked = group(QStringLiteral("Mai"), files(QStringLiteral("/b"), {"a.jpg"}),
                                    GroupTarget::folder(QStringLiteral("/ziel")));
        unticked.excluded.insert(QStringLiteral("/b/a.jpg"));
        const PhotoGroup nowhere = group(QStringLiteral("Juni"), files(QStringLiteral("/b"), {"b.jpg"}), GroupTarget::none());
        f.sorter.setGroups({unticked, nowhere});
        // Set so the end of the test can show that the wish to delete is dropped after a run that
        // did nothing, instead of lingering for the next one.
        f.sorter.setDeleteFromLibraryAfterCopy(true);
        QSignalSpy running(&f.sorter, &PhotoSorter::runningChanged);
        QCOMPARE(f.apply(tickAll ? QSet<QUuid>{unticked.id, nowhere.id} : QSet<QUuid>{}),
                 QStringLiteral("Nichts übernommen."));
        // Two changes, on and off again: even a carry-out with nothing to do passes through the
        // running state and has to leave it.
        QCOMPARE(running.size(), 2);
        QVERIFY(!f.sorter.running());
        QCOMPARE(f.sorter.progress(), std::nullopt);
        QVERIFY(!f.sorter.deleteFromLibraryAfterCopy());
        QCOMPARE(f.sorter.groups().size(), 2);
        QVERIFY(f.agent.proposals().isEmpty());
    }

    void applyWhileRunningChangesNothing()
    {
        CarryOutFixture f;
        const PhotoGroup juni = group(QStringLiteral("Juni"), files(QStringLiteral("/b"), {"a.jpg"}),
                                      GroupTarget::folder(QStringLiteral("/ziel")));
        f.sorter.setGroups({juni});
        // Puts the sorter in the state of an analysis under way without starting one. apply must
        // then answer straight away with the current status as its text.
        f.sorter.setRunning(true);
        f.sorter.setStatus(QStringLiteral("Lese Mediathek …"));
        f.sorter.setDeleteFromLibraryAfterCopy(true);
        QCOMPARE(f.apply({juni.id}), QStringLiteral("Lese Mediathek …"));
        QCOMPARE(f.sorter.groups().size(), 1);
        QVERIFY(f.agent.proposals().isEmpty());
        // The deletion wish survives here, in contrast to a run that really took place, because
        // the refused call must not alter anything.
        QVERIFY(f.sorter.deleteFromLibraryAfterCopy());
        QVERIFY(f.sorter.running());
    }

    // The recipe book files nothing from a picture without text; the pictures are done
    // with all the same.
    void recipeGroupIsFiled()
    {
        CarryOutFixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("rezeptbilder"));
        const QString path = picture(folder, QStringLiteral("leer.jpg"), Qt::white, {200, 200});
        // The items carry no text of their own, so the recipe has to be read from the picture,
        // which is plain white.
        const PhotoGroup recipes = group(QStringLiteral("Rezepte"), files(folder, {"leer.jpg"}),
                                         GroupTarget::folder(f.book.folder()), PhotoGroup::Kind::recipe);
        f.sorter.setGroups({recipes});
        QStringList lines;
        connect(&f.sorter, &PhotoSorter::statusChanged, &f.sorter, [&] { lines.append(f.sorter.status()); });
        QCOMPARE(f.apply({recipes.id}), QStringLiteral("Nichts übernommen."));
        QVERIFY(lines.contains(QStringLiteral("Rezept 1 von 1 wird gelesen …")));
        // The path is set aside although no recipe came of it; otherwise the picture would turn up
        // again in the next sorting.
        QCOMPARE(f.sorter.ignored(), QSet<QString>{path});
        QVERIFY(f.sorter.groups().isEmpty());
    }

    // Recipes filed from a folder, then the same pictures added to the Photos library
    // and their recipes filed from there: each recipe stands in the book once.
    void recipesOfTheLibraryAlreadyFiledFromAFolder()
    {
        CarryOutFixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("rezeptordner"));
        const QStringList paths = {picture(folder, QStringLiteral("bananenbrot.png"), Qt::darkYellow, {300, 200}),
                                   picture(folder, QStringLiteral("linsensuppe.png"), Qt::darkRed, {300, 200})};
        // The sorter's recipe group of the pictures, each with the text read from it.
        const QStringList titles = {QStringLiteral("Banana Bread"), QStringLiteral("Linsensuppe")};
        // Builds the same group twice, with the same titles and texts but items from different
        // sources: first files, then assets. The ids therefore differ between the two runs while
        // the recipes are identical.
        const auto recipeGroup = [&](const std::function<MediaItem(int)>& pictureAt) {
            QList<MediaItem> items;
            for (int i = 0; i < 2; ++i) {
                MediaItem item = pictureAt(i);
                item.kind = MediaItem::Kind::recipe;
                item.text = titles.at(i) + QStringLiteral("\nZutaten\n250 g Mehl\n2 Eier\n1 Prise Salz\nAlles "
                                                          "verrühren und im Backofen 50 Minuten backen.");
                items.append(item);
            }
            return group(QStringLiteral("Rezepte"), items, GroupTarget::folder(f.book.folder()), PhotoGroup::Kind::recipe);
        };
        const PhotoGroup sorted = recipeGroup([&](int i) { return MediaItem::file(paths.at(i)); });
        f.sorter.setGroups({sorted});
        QCOMPARE(f.apply({sorted.id}), QStringLiteral("2 Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)"));

        const QStringList ids = import(f.library, paths);
        QCOMPARE(ids.size(), 2);
        f.sorter.setSourceIsLibrary(true);
        const PhotoGroup again = recipeGroup([&](int i) { return MediaItem::asset(ids.at(i)); });
        f.sorter.setGroups({again});
        // Both recipes are recognised as already in the book, so none is counted and the summary
        // is the one for an empty run.
        QCOMPARE(f.apply({again.id}), QStringLiteral("Nichts übernommen."));
        QCOMPARE(f.book.recipes().size(), 2);
        // Each recipe is a pair of files named after its title, the text as .md and the picture as
        // .jpg, although the sources were .png. Four entries for two recipes means no second copy
        // was written.
        QCOMPARE(entries(Paths::appending(f.book.folder(), QStringLiteral("Sonstiges"))),
                 (QStringList{QStringLiteral("Banana Bread.jpg"), QStringLiteral("Banana Bread.md"),
                              QStringLiteral("Linsensuppe.jpg"), QStringLiteral("Linsensuppe.md")}));
    }

    // Stopped through the register of running work (the program quits) while it files
    // recipes, the carry-out ends after the recipe in hand: its ticket and the filing's
    // go, the pictures stay in their group and are not set aside, and carrying the
    // group out again files the rest, each recipe once.
    void stoppedCarryOutKeepsWhatIsLeft()
    {
        CarryOutFixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("haltordner"));
        QList<MediaItem> items;
        for (int i = 1; i <= 3; ++i) {
            // The colour depends on i, giving (70, 30, 160), (140, 30, 100) and (210, 30, 40), so
            // the three pictures differ in content as well as in name.
            MediaItem item = MediaItem::file(
                picture(folder, QStringLiteral("gericht-%1.png").arg(i), QColor(70 * i, 30, 220 - 60 * i), {300, 200}));
            item.kind = MediaItem::Kind::recipe;
            item.text = QStringLiteral("Gericht %1\nZutaten\n250 g Mehl\n2 Eier\n1 Prise Salz\nAlles verrühren und "
                                       "im Backofen 50 Minuten backen.")
                            .arg(i);
            items.append(item);
        }
        const PhotoGroup recipes =
            group(QStringLiteral("Rezepte"), items, GroupTarget::folder(f.book.folder()), PhotoGroup::Kind::recipe);
        f.sorter.setGroups({recipes});
        // The semaphore starts with no permits, so the first acquire blocks until the test
        // releases it. The observer shares ownership of it and of the counter, so both live as
        // long as the observer does.
        auto gate = std::make_shared<QSemaphore>();
        auto pictures = std::make_shared<QAtomicInt>(0);
        // Holds up the carry-out at the first .jpg it writes: fetchAndAddOrdered returns the old
        // value, so just the call that sees 0 waits. The observer applies beyond this fixture,
        // hence the previous one is kept for putting back.
        const NewFile::Observer before = NewFile::setObserver([gate, pictures](const QString&, const QString& path) {
            if (path.endsWith(u".jpg") && pictures->fetchAndAddOrdered(1) == 0)
                gate->acquire();
        });
        std::optional<QString> summary;
        // Called on the sorter directly, because the fixture's apply would wait for an ending that
        // cannot come while the gate is shut.
        f.sorter.apply({recipes.id}, [&summary](const QString& text) { summary = text; });
        // From here on one recipe is known to be in the middle of being filed. The write has to
        // happen on another thread, otherwise the blocked gate would stop this loop too.
        QTRY_COMPARE(pictures->loadAcquire(), 1);
        QStringList titles;
        for (const RunningWork::Work& work : RunningWork::shared().works())
            titles.append(work.title);
        QCOMPARE(titles, (QStringList{QStringLiteral("Fotosortierer: Gruppen übernehmen"),
                                      u"Rezepte ablegen in „"_qs + Paths::fileName(f.book.folder()) + u"“"}));
        // Cancel first, release second. The other way round the carry-out could go on to the next
        // recipe before it hears of the stop, and the count of 1 below would depend on timing.
        RunningWork::shared().cancel();
        gate->release();
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        // The observer goes back after the register is empty, when no write of this run can still
        // be under way.
        NewFile::setObserver(before);

        QCOMPARE(summary, std::optional(QStringLiteral("1 Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)")));
        QVERIFY(!f.sorter.running());
        QVERIFY(f.sorter.ignored().isEmpty());
        QCOMPARE(f.sorter.groups().size(), 1);
        // All three pictures are still in the group, including the one already filed; the second
        // run sorts that out through the book.
        QCOMPARE(f.sorter.groups().first().items.size(), 3);
        // The recipe from the stopped run is recognised and not counted again: 3 in the group
        // minus 1 already filed gives 2.
        QCOMPARE(f.apply({recipes.id}), QStringLiteral("2 Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)"));
        QCOMPARE(f.book.recipes().size(), 3);
        QVERIFY(f.sorter.groups().isEmpty());
    }

    // Photographed recipe cards in the Photos library: the analysis of the library
    // finds every one a recipe, and carrying out their group files them under their
    // titles with the umlaut of the first capital, so the book finds them by the real
    // word.
    void photographedCardsFromTheLibraryAreFiled()
    {
        CarryOutFixture f;
        // The machine's own classifier and reader.
        f.sorter.setClassifier({});
        QStringList cards;
        for (const char* name : {"card-tuerkis.jpg", "card-lila.jpg", "card-orange.jpg", "card-gruen.jpg", "card-rot.jpg",
                                 "card-holz.jpg"}) {
            // QFINDTESTDATA returns an empty string if a file is not found, so the check below
            // reports a missing picture here and not as a puzzling count later.
            cards.append(QFINDTESTDATA(QStringLiteral("../recipes/fixtures/") + QLatin1String(name)));
            QVERIFY(!cards.last().isEmpty());
        }
        QCOMPARE(import(f.library, cards).size(), 6);
        bool done = false;
        f.sorter.analyzeLibrary(30, [&done] { done = true; });
        // Reading text from six photographs takes longer than the other analyses, hence a patience
        // of its own.
        QTRY_VERIFY_WITH_TIMEOUT(done, TestSupport::kReadingPatience);
        QCOMPARE(f.sorter.groups().size(), 1);
        const PhotoGroup recipes = f.sorter.groups().constFirst();
        QCOMPARE(recipes.kind, PhotoGroup::Kind::recipe);
        QCOMPARE(recipes.items.size(), 6);
        QCOMPARE(f.apply({recipes.id}), QStringLiteral("6 Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)"));
        QStringList titles;
        for (const Recipe& recipe : f.book.recipes())
            titles.append(recipe.title);
        // QString sorts by code unit, not by German rules, so "Kartoffelsuppe" comes before the
        // umlauts, followed by Ä, Ö and Ü in the order of their code points.
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Kartoffelsuppe"), QStringLiteral("Älplermagronen mit Apfelmus"),
                                      QStringLiteral("Äpfel-Crumble"), QStringLiteral("Ölkuchen vom Blech"),
                                      QStringLiteral("Österreichischer Kaiserschmarrn"),
                                      QStringLiteral("Überbackene Zucchini")}));
        // Each word must match exactly one recipe. A title filed without its umlaut would give 0,
        // a search that matches too loosely more than 1.
        for (const QString& word : {QStringLiteral("Überbackene"), QStringLiteral("Älplermagronen"),
                                    QStringLiteral("Ölkuchen"), QStringLiteral("Österreichischer"),
                                    QStringLiteral("Äpfel-Crumble")})
            QVERIFY2(std::count_if(f.book.recipes().cbegin(), f.book.recipes().cend(),
                                   [&](const Recipe& recipe) { return recipe.matches(word); })
                         == 1,
                     qPrintable(word));
    }

    void albums()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("albumquelle"));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("a.jpg")),
                                                   picture(source, QStringLiteral("b.jpg"))});
        QCOMPARE(ids.size(), 2);
        f.sorter.setSourceIsLibrary(true);
        // The group is of kind recipe but aims at an album. The target wins: the summary counts an
        // album, and no recipe is filed.
        const PhotoGroup trip = group(QStringLiteral("Ausflug"), assets(ids), GroupTarget::album(), PhotoGroup::Kind::recipe);
        f.sorter.setGroups({trip});
        QCOMPARE(f.apply({trip.id}), QStringLiteral("1 Album/Alben in Fotos angelegt"));
        const QList<PhotoAlbum> made = f.library.fetchAlbums(false, PhotoAlbum::Subtype::any);
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().localizedTitle, QStringLiteral("Ausflug"));
        PhotoLibrary::FetchOptions members;
        // Restricts the fetch to the members of the new album; without it the count would cover
        // the whole library and prove nothing about the album.
        members.album = made.first().localIdentifier;
        QCOMPARE(f.library.fetchAssets(members).size(), 2);
        QCOMPARE(f.sorter.ignored(), QSet<QString>(ids.cbegin(), ids.cend()));
        QVERIFY(f.sorter.groups().isEmpty());
    }

    void failedAlbumIsNotCounted()
    {
        auto defaults = freshDefaults();
        // A regular file in place of the library's folder makes the creation of the album fail.
        const QString blocked
            = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("kein-album")) + QStringLiteral("/Fotos"), "x");
        FolderPhotoLibrary library(blocked);
        PhotoSorter sorter(*defaults);
        sorter.setLibrary(library);
        const PhotoGroup trip = group(QStringLiteral("Ausflug"), assets({QStringLiteral("fehlt")}), GroupTarget::album());
        sorter.setGroups({trip});
        QCOMPARE(awaitValue<QString>([&](auto done) { sorter.apply({trip.id}, done); }),
                 std::optional<QString>(QStringLiteral("Nichts übernommen.")));
        // The picture is not set aside, since it ended up in no album. The group itself leaves the
        // list all the same.
        QVERIFY(sorter.ignored().isEmpty());
        QVERIFY(sorter.groups().isEmpty());
    }

    // --- Export from the library ---

    void exportCopiesAndVerifies()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("exportquelle"));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("neu.jpg"), Qt::red),
                                                   picture(source, QStringLiteral("gleich.png"), Qt::green),
                                                   picture(source, QStringLiteral("anders.png"), Qt::blue)});
        QCOMPARE(ids.size(), 3);
        const QString target = TestSupport::makeFolder(QStringLiteral("Exportziel"));
        // An identical copy and a different file already lie there.
        QVERIFY(QFile::copy(Paths::appending(source, QStringLiteral("gleich.png")),
                            Paths::appending(target, QStringLiteral("gleich.png"))));
        // Same name but other content: the export has to keep this file and give its own copy a
        // free name, "anders (2).png".
        TestSupport::writeFile(Paths::appending(target, QStringLiteral("anders.png")), "etwas anderes");
        // Remembered to show later that the identical file was left alone and not replaced by an
        // equal copy, which the names in the folder could not reveal.
        const QDateTime before = QFileInfo(Paths::appending(target, QStringLiteral("gleich.png"))).lastModified();

        f.sorter.setSourceIsLibrary(true);
        const PhotoGroup holiday = group(QStringLiteral("Urlaub"), assets(ids), GroupTarget::folder(target));
        f.sorter.setGroups({holiday});
        QList<std::optional<double>> progress;
        connect(&f.sorter, &PhotoSorter::progressChanged, &f.sorter, [&] { progress.append(f.sorter.progress()); });
        // The count includes the picture whose identical copy was already there: what counts is
        // that a matching copy lies in the folder, not that it was written now.
        QCOMPARE(f.apply({holiday.id}), QStringLiteral("3 Fotos in Ordner kopiert"));

        QCOMPARE(entries(target), (QStringList{QStringLiteral("anders (2).png"), QStringLiteral("anders.png"),
                                               QStringLiteral("gleich.png"), QStringLiteral("neu.jpg")}));
        QCOMPARE(TestSupport::readFile(Paths::appending(target, QStringLiteral("anders.png"))), QByteArray("etwas anderes"));
        QCOMPARE(QFileInfo(Paths::appending(target, QStringLiteral("gleich.png"))).lastModified(), before);
        // Compared as sets, because the order in which the copies are verified is not part of the
        // check.
        QCOMPARE(QSet<QString>(f.sorter.lastVerified.cbegin(), f.sorter.lastVerified.cend()),
                 QSet<QString>(ids.cbegin(), ids.cend()));
        QCOMPARE(f.sorter.ignored(), QSet<QString>(ids.cbegin(), ids.cend()));
        // The copy carries the asset's date.
        for (const PhotoAsset& asset : f.library.fetchAssets({}))
            if (f.library.resources(asset.localIdentifier).first().originalFilename == u"neu.jpg")
                QCOMPARE(QFileInfo(Paths::appending(target, QStringLiteral("neu.jpg"))).lastModified().toSecsSinceEpoch(),
                         asset.creationDate->toSecsSinceEpoch());
        // Progress begins at 0, reaches 1 and is then cleared, so a display bound to it disappears
        // after the run.
        QCOMPARE(progress.first(), std::optional<double>(0.0));
        QVERIFY(progress.contains(std::optional<double>(1.0)));
        QCOMPARE(progress.last(), std::nullopt);
        QVERIFY(f.sorter.groups().isEmpty());
        // Nothing was deleted from the library without being asked for.
        QCOMPARE(f.library.fetchAssets({}).size(), 3);
    }

    // Two groups to two folders that another process holds locked: the carry-out waits
    // once, then stops with the reason; the group whose turn never came stays.
    void lockedFoldersWaitOnce()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("gesperrtquelle"));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("a.jpg"), Qt::red),
                                                   picture(source, QStringLiteral("b.jpg"), Qt::green),
                                                   picture(source, QStringLiteral("c.jpg"), Qt::blue)});
        QCOMPARE(ids.size(), 3);
        const QString first = TestSupport::makeFolder(QStringLiteral("Eins"));
        const QString second = TestSupport::makeFolder(QStringLiteral("Zwei"));
        // Shortens the wait for a lock to 100 milliseconds for this test and counts how often one
        // was waited for.
        const TestSupport::LockWaits waits(std::chrono::milliseconds(100));
        // The holders keep the locks until the end of the function, so both folders stay locked
        // throughout the carry-out. holding() is checked first, since without a lock the test
        // would prove nothing.
        const TestSupport::LockHolder holdsFirst(first);
        QVERIFY2(holdsFirst.holding(), qPrintable(holdsFirst.error()));
        const TestSupport::LockHolder holdsSecond(second);
        QVERIFY2(holdsSecond.holding(), qPrintable(holdsSecond.error()));

        f.sorter.setSourceIsLibrary(true);
        const PhotoGroup one = group(QStringLiteral("Eins"), assets(ids.first(2)), GroupTarget::folder(first));
        const PhotoGroup two = group(QStringLiteral("Zwei"), assets(ids.mid(2)), GroupTarget::folder(second));
        f.sorter.setGroups({one, two});
        // The reason is appended to the ordinary summary after " · ". The folder's name is taken
        // from the path instead of being written out, so the test does not depend on what
        // makeFolder calls it.
        QCOMPARE(f.apply({one.id, two.id}),
                 QStringLiteral("Nichts übernommen. · Der Ordner „") + Paths::fileName(first)
                     + QStringLiteral("“ ist von einem anderen Programm gesperrt – abgebrochen, nichts wurde geschrieben."));
        // Two locked folders but a single wait: after the first one is given up, the second is not
        // tried.
        QCOMPARE(waits.count(), 1);
        QCOMPARE(entries(first), QStringList());
        QCOMPARE(entries(second), QStringList());
        QCOMPARE(f.sorter.groups().size(), 1);
        QCOMPARE(f.sorter.groups().first().id, two.id);
        QCOMPARE(f.library.fetchAssets({}).size(), 3);
    }

    // A 0-byte original gives a 0-byte copy: it stays, is not counted, and keeps the
    // whole group in the library although deletion was asked for.
    void unverifiedAssetKeepsTheGroup()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("leerquelle"));
        // Called without content, writeFile leaves an empty file, which the library accepts as an
        // asset.
        const QString empty = TestSupport::writeFile(Paths::appending(source, QStringLiteral("leer.jpg")));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("gut.jpg")), empty});
        QCOMPARE(ids.size(), 2);
        const QString target = TestSupport::makeFolder(QStringLiteral("Leerziel"));
        f.sorter.setSourceIsLibrary(true);
        f.sorter.setDeleteFromLibraryAfterCopy(true);
        const PhotoGroup holiday = group(QStringLiteral("Urlaub"), assets(ids), GroupTarget::folder(target));
        f.sorter.setGroups({holiday});
        // Counts whether the deletion question comes up at all. With one of two copies unverified
        // it must not, even though the deletion flag is set.
        QSignalSpy asked(&f.sorter, &PhotoSorter::deletionQuestionChanged);
        QCOMPARE(f.apply({holiday.id}), QStringLiteral("1 Fotos in Ordner kopiert"));
        QCOMPARE(asked.size(), 0);
        QCOMPARE(entries(target), (QStringList{QStringLiteral("gut.jpg"), QStringLiteral("leer.jpg")}));
        // The ids come in the order of the imported files, so the first belongs to "gut.jpg", the
        // copy that could be verified.
        QCOMPARE(f.sorter.lastVerified, QStringList{ids.first()});
        QCOMPARE(f.library.fetchAssets({}).size(), 2);
        QVERIFY(!f.sorter.deleteFromLibraryAfterCopy());
    }

    void verifiedGroupLeavesTheLibraryAfterTheQuestion()
    {
        CarryOutFixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("loeschquelle"));
        const QStringList ids = import(f.library, {picture(source, QStringLiteral("x.jpg")),
                                                   picture(source, QStringLiteral("y.jpg"), Qt::yellow)});
        QCOMPARE(ids.size(), 2);
        const QString target = TestSupport::makeFolder(QStringLiteral("Loeschziel"));
        f.sorter.setSourceIsLibrary(true);
        f.sorter.setDeleteFromLibraryAfterCopy(true);
        const PhotoGroup holiday = group(QStringLiteral("Urlaub"), assets(ids), GroupTarget::folder(target));
        f.sorter.setGroups({holiday});
        // The answer has to come from within the signal: apply below does not return before the
        // carry-out is finished, and that waits for the answer. The condition skips a change that
        // leaves no question open.
        connect(&f.sorter, &PhotoSorter::deletionQuestionChanged, &f.sorter, [&] {
            if (f.sorter.deletionQuestion()) {
                QCOMPARE(*f.sorter.deletionQuestion(), QStringLiteral("2 Fotos aus der Fotos-Mediathek in den Papierkorb legen?"));
                f.sorter.answerDeletion(true);
            }
        });
        QCOMPARE(f.apply({holiday.id}), QStringLiteral("2 Fotos in Ordner kopiert"));
        QCOMPARE(entries(target), (QStringList{QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}));
        // Retried and not checked once, so the test does not depend on the assets being gone at
        // the moment the summary arrives.
        QTRY_VERIFY(f.library.fetchAssets({}).isEmpty());
    }

    // A copy that differs from the original (cut short on the way) is never put in
    // place, and no check copy stays behind.
    void placeRefusesACopyUnlikeTheOriginal_data()
    {
        // An empty "copy" stands for a complete copy of the source, other bytes are written as
        // they are. "original" says whether place gets the path to compare with, and "verified" is
        // the result expected from it.
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<bool>("original");
        QTest::addColumn<bool>("verified");
        QTest::newRow("vollständig") << QByteArray() << true << true;
        QTest::newRow("abgeschnitten") << QByteArray("kurz") << true << false;
        QTest::newRow("Original unbekannt") << QByteArray() << false << false;
    }

    void placeRefusesACopyUnlikeTheOriginal()
    {
        QFETCH(QByteArray, copy);
        QFETCH(bool, original);
        QFETCH(bool, verified);
        const QString folder = TestSupport::makeFolder(QStringLiteral("platz"));
        // The original lies in a folder of its own, so the listing of the target folder shows
        // nothing but what place left there.
        const QString source = picture(TestSupport::makeFolder(QStringLiteral("original")), QStringLiteral("bild.png"));
        const QString check = Paths::appending(folder, QStringLiteral(".pruefen-0000ABCD-bild.png"));
        if (copy.isEmpty())
            QVERIFY(QFile::copy(source, check));
        else
            TestSupport::writeFile(check, copy);
        PhotoAsset asset;
        asset.localIdentifier = QStringLiteral("a");
        asset.mediaType = PhotoAsset::MediaType::image;
        asset.creationDate = QDateTime(QDate(2021, 6, 5), QTime(8, 0));
        // Without an original there is nothing to compare with, so even a complete copy is
        // refused.
        QCOMPARE(LibraryExport::place(check, original ? std::optional<QString>(source) : std::nullopt, folder,
                                      QStringLiteral("bild.png"), asset),
                 verified);
        // Holds for all rows: on success the check copy has become "bild.png", on refusal the
        // folder is empty again.
        QCOMPARE(entries(folder), verified ? QStringList{QStringLiteral("bild.png")} : QStringList{});
        // The file in place takes the creation date of the asset, here 5 June 2021 at 8:00, not
        // the time of copying.
        if (verified)
            QCOMPARE(QFileInfo(Paths::appending(folder, QStringLiteral("bild.png"))).lastModified(), *asset.creationDate);
    }

    void summary_data()
    {
        // The four numbers are moves, albums, copied photos and filed recipes, in the order in
        // which summary takes them and names them.
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("text");
        QTest::newRow("nichts") << QList<int>{0, 0, 0, 0} << QStringLiteral("Nichts übernommen.");
        // Parts with a count of 0 drop out together with their separator: {0, 1, 7, 0} leaves two
        // parts and one " · ".
        QTest::newRow("Alben vor Kopien") << QList<int>{0, 1, 7, 0}
                                          << QStringLiteral("1 Album/Alben in Fotos angelegt · 7 Fotos in Ordner kopiert");
        QTest::newRow("alles") << QList<int>{1, 2, 3, 4}
                               << QStringLiteral("1 Verschiebungen als Vorschlag angelegt (Reiter „Vorschläge“) · 2 "
                                                 "Album/Alben in Fotos angelegt · 3 Fotos in Ordner kopiert · 4 Rezepte "
                                                 "abgelegt (Knopf „Rezepte“ zum Durchsuchen)");
    }

    void summary()
    {
        QFETCH(QList<int>, counts);
        QTEST(CarryOutRun::summary(counts[0], counts[1], counts[2], counts[3]), "text");
    }
};

// Drawing text with QPainter needs a GUI application, hence the GUI variant of the main function.
// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
ORVALIS_TEST_GUI_MAIN(tst_PhotoCarryOut)
#include "tst_PhotoCarryOut.moc"
