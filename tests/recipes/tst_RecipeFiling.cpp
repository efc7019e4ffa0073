/*
 * Checks how RecipeBook files photos of recipes into a folder: a JPEG and a text file of the same
 * name in a folder per category, and an overview at the top. The tests make real folders and
 * pictures, call run(), which waits for the filing's future, and then compare the count, the
 * directory listing and the files' text. A recipe is recognised by the ID lines in its text file,
 * which is how later runs avoid filing it twice. The observer of NewFile, the asset lookup and the
 * current language model are shared by the whole process, so tests that set them have to undo it.
 */
#include "RecipeImages.h"
#include "platform/FileDigest.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "recipes/RecipeBook.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>

namespace {

// A recipe text long enough (80 characters and more) that the filing takes it as it is.
QString longText(const QString& title)
{
    // The part after the title has 100 characters by itself, so the limit of 80 is passed with any
    // title. The first line becomes the recipe's title through the fallback, and without a known
    // category the recipe goes to "Sonstiges".
    return title + QStringLiteral("\nZutaten\n2 Zucchini\n200 g Feta\n1 EL Olivenöl\nZucchini in Scheiben schneiden und "
                                  "mit dem Feta backen.");
}

QString picture(const QString& folder, const QString& name = QStringLiteral("foto.png"))
{
    const QString path = folder + u'/' + name;
    RecipeImages::drawn(RecipeImages::recipeLines(), QSize(500, 700)).save(path);
    return path;
}

// The path serves as id and as file at once, and there is no asset. Without a text the filing has
// to read the picture itself.
MediaItem item(const QString& path, const std::optional<QString>& text, std::optional<QDateTime> date = std::nullopt)
{
    return MediaItem(path, path, std::nullopt, date, std::nullopt, false, MediaItem::Kind::normal, text);
}

QStringList entries(const QString& folder)
{
    // Hidden entries are listed too, so a work file left behind makes a comparison fail. A folder
    // that doesn't exist gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorts by character code, whatever the locale. The expected lists have to follow that order:
    // "Titel (2).jpg" comes before "Titel.jpg" because the blank sorts before the dot.
    names.sort();
    return names;
}

} // namespace

// run() takes the target folder besides the book because file() does: one book can file into
// different folders. It returns the number of recipes filed, or -1 when the filing didn't finish
// or gave no result, which no test expects.
class tst_RecipeFiling : public QObject {
    Q_OBJECT

    int run(RecipeBook& book, const QList<MediaItem>& items, const QString& folder, QStringList* progress = nullptr)
    {
        QStringList texts;
        // The wait stands in a lambda because the QTRY macros leave the function with a plain
        // return on failure, which a function returning int can't do. The macro also keeps the
        // event loop running meanwhile.
        QFuture<int> future = book.file(items, folder, [&texts](const QString& text) { texts.append(text); });
        // Filing reads the recipe's text, which takes a minute and more on a loaded
        // machine under the sanitizers: the wait only guards against a hang.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), TestSupport::kReadingPatience); }();
        if (progress)
            *progress = texts;
        // isFinished() is asked first, as result() on an unfinished future would block and turn a
        // timeout into the hang it guards against.
        return future.isFinished() && future.resultCount() == 1 ? future.result() : -1;
    }

private Q_SLOTS:
    void filesDrawnRecipe();
    void equalTitlesAndSecondRun();
    void orphanTextFileIsNeverReplaced();
    void emptyListFilesNothing();
    void textOf79And80Characters_data();
    void textOf79And80Characters();
    void titleOfDotsAndSlashes();
    void photoWithoutPictureOrText();
    void failedWritesCountNothing_data();
    void failedWritesCountNothing();
    void recipeIDs();
    void samePictureIsFiledOnce_data();
    void samePictureIsFiledOnce();
    void picturesGetTheirNameWhenWhole();
    void lockedCategoryFolderWaitsOnce();
    void stoppedFilingEndsAfterTheRecipeInHand();
};

void tst_RecipeFiling::filesDrawnRecipe()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("fotos"));
    // The last part of the path isn't created here, so the filing has to make the target folder
    // itself.
    const QString folder = TestSupport::makeFolder(QStringLiteral("buch")) + QStringLiteral("/Rezepte");
    RecipeBook book(folder);
    // No text is given, so title and ingredients below can only come from reading the drawn
    // picture. The date is checked twice: as the JPEG's modification time and in the
    // "Gespeichert:" line.
    const MediaItem photo = item(picture(source), std::nullopt, QDateTime(QDate(2024, 5, 17), QTime(12, 30)));
    QStringList progress;
    QCOMPARE(run(book, {photo}, folder, &progress), 1);
    QCOMPARE(progress, QStringList{QStringLiteral("Rezept 1 von 1 wird gelesen …")});

    QCOMPARE(entries(folder), (QStringList{QStringLiteral("Rezepte-Übersicht.md"), QStringLiteral("Sonstiges")}));
    const QString category = folder + QStringLiteral("/Sonstiges");
    QCOMPARE(entries(category),
             (QStringList{QStringLiteral("Zucchini Pfanne.jpg"), QStringLiteral("Zucchini Pfanne.md")}));
    const QString jpg = category + QStringLiteral("/Zucchini Pfanne.jpg");
    // The source is a PNG; the format is read from the content, so a file merely renamed to .jpg
    // would fail here. The size must stay as it was.
    QCOMPARE(QImageReader(jpg).format(), QByteArray("jpeg"));
    QCOMPARE(QImageReader(jpg).size(), QSize(500, 700));
    QCOMPARE(QFileInfo(jpg).lastModified(), *photo.date());

    QCOMPARE(book.recipes().size(), 1);
    QCOMPARE(book.status(), QStringLiteral("1 Rezepte"));
    const Recipe& recipe = book.recipes().first();
    QCOMPARE(recipe.title, QStringLiteral("Zucchini Pfanne"));
    QCOMPARE(recipe.category, QStringLiteral("Sonstiges"));
    QVERIFY2(recipe.ingredients.contains(QStringLiteral("200 g Feta")), qPrintable(recipe.ingredients.join(u'|')));
    QCOMPARE(recipe.image, std::optional(jpg));
    // The fields are compared as one block, which fixes their order as well. Without an asset the
    // ID is made from the photo's file.
    QVERIFY(recipe.fullText.contains(QStringLiteral("\nGespeichert: 17. Mai 2024\nBild: Zucchini Pfanne.jpg\nID: ")
                                     + RecipeBook::shortHash(*photo.url()) + u'\n'));
    QVERIFY(recipe.fullText.contains(QStringLiteral("\n---\nErkannter Text:\nZucchini Pfanne\n")));
    const QString overview = QString::fromUtf8(TestSupport::readFile(folder + QStringLiteral("/Rezepte-Übersicht.md")));
    QVERIFY2(overview.startsWith(QStringLiteral("# Rezepte (1)\n\n## Sonstiges\n- **Zucchini Pfanne** – ")),
             qPrintable(overview));
}

void tst_RecipeFiling::equalTitlesAndSecondRun()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("gleich"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("gleich-buch"));
    RecipeBook book(folder);
    const QList<MediaItem> items = {item(picture(source, QStringLiteral("a.png")), longText(QStringLiteral("Titel"))),
                                    item(picture(source, QStringLiteral("b.png")), longText(QStringLiteral("Titel")))};
    QCOMPARE(run(book, items, folder), 2);
    // Picture and text file of a recipe share one name, so the number is given to the pair.
    // Otherwise "Titel (2).md" could end up beside the wrong picture.
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")),
             (QStringList{QStringLiteral("Titel (2).jpg"), QStringLiteral("Titel (2).md"), QStringLiteral("Titel.jpg"),
                          QStringLiteral("Titel.md")}));
    const std::optional<Recipe> second = RecipeBook::parse(folder + QStringLiteral("/Sonstiges/Titel (2).md"));
    QVERIFY(second);
    QCOMPARE(second->image, std::optional(folder + QStringLiteral("/Sonstiges/Titel (2).jpg")));
    QVERIFY(second->fullText.contains(QStringLiteral("\nID: ") + RecipeBook::shortHash(items.at(1).id()) + u'\n'));
    // The photo has no date, so the line is left out altogether and not written with an empty
    // value.
    QVERIFY(!second->fullText.contains(QStringLiteral("Gespeichert:")));

    QStringList progress;
    // Progress is reported for recipes that turn out to be filed already, so the number of texts
    // follows the list and not the result.
    QCOMPARE(run(book, items, folder, &progress), 0);
    QCOMPARE(progress, (QStringList{QStringLiteral("Rezept 1 von 2 wird gelesen …"),
                                    QStringLiteral("Rezept 2 von 2 wird gelesen …")}));
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")).size(), 4);

    // Another target folder files them again.
    const QString other = TestSupport::makeFolder(QStringLiteral("anderes-buch"));
    // Whether a recipe is filed already is decided by the target folder, not by what this book
    // object filed before.
    QCOMPARE(run(book, items.mid(0, 1), other), 1);
}

void tst_RecipeFiling::orphanTextFileIsNeverReplaced()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("waise"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("waise-buch"));
    // A text file without a picture and without an ID line, as a user might write it.
    const QString orphan = TestSupport::writeFile(folder + QStringLiteral("/Sonstiges/Titel.md"), "# Eigenes\n");
    RecipeBook book(folder);
    QCOMPARE(run(book, {item(picture(source), longText(QStringLiteral("Titel")))}, folder), 1);
    QCOMPARE(TestSupport::readFile(orphan), QByteArray("# Eigenes\n"));
    // A name counts as taken when one file of the pair exists: "Titel.jpg" would be free, yet both
    // files move on to "Titel (2)".
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")),
             (QStringList{QStringLiteral("Titel (2).jpg"), QStringLiteral("Titel (2).md"), QStringLiteral("Titel.md")}));
}

void tst_RecipeFiling::emptyListFilesNothing()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("leer-buch"));
    // With nothing to file, the overview isn't rewritten either; "alt" would be gone if it were.
    const QString overview = TestSupport::writeFile(folder + QStringLiteral("/Rezepte-Übersicht.md"), "alt\n");
    RecipeBook book(folder);
    QStringList progress;
    QCOMPARE(run(book, {}, folder, &progress), 0);
    QVERIFY(progress.isEmpty());
    QCOMPARE(TestSupport::readFile(overview), QByteArray("alt\n"));
    QCOMPARE(book.status(), QStringLiteral("Noch keine Rezepte in ") + QFileInfo(folder).fileName() + u'.');
}

// The title tells which text was used: "Zucchini Pfanne" stands in the drawn picture, "Eigener
// Titel" in the text handed over.
void tst_RecipeFiling::textOf79And80Characters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("title");
    QTest::newRow("79 Zeichen: Bild wird gelesen") << 79 << QStringLiteral("Zucchini Pfanne");
    QTest::newRow("80 Zeichen: eigener Text") << 80 << QStringLiteral("Eigener Titel");
}

void tst_RecipeFiling::textOf79And80Characters()
{
    QFETCH(int, length);
    const QString source = TestSupport::makeFolder(QStringLiteral("laenge"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("laenge-buch"));
    RecipeBook book(folder);
    // Counted in characters as the user sees them: "Ä" written decomposed is one.
    const QString text = QStringLiteral("Eigener Titel\n") + QStringLiteral("A\u0308").repeated(length - 14);
    QCOMPARE(run(book, {item(picture(source), text)}, folder), 1);
    QCOMPARE(book.recipes().size(), 1);
    QTEST(book.recipes().first().title, "title");
}

void tst_RecipeFiling::titleOfDotsAndSlashes()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("punkte"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("punkte-buch"));
    RecipeBook book(folder);
    // The model names the recipes; the fallback would take no title without letters.
    auto model = std::make_shared<ScriptedLanguageModel>();
    model->setScript([](const QString& prompt) -> std::optional<QString> {
        // The prompt carries the recipe's text, so a word from it tells the two requests apart.
        const QString title = prompt.contains(QStringLiteral("Sterne")) ? QStringLiteral("/**/") : QStringLiteral(".Geheim");
        return QStringLiteral(R"({"title": "%1", "category": "Snack", "time": "", "ingredients": [], "steps": ""})")
            .arg(title);
    });
    LanguageModel::setCurrent(model);
    const QList<MediaItem> items = {item(picture(source, QStringLiteral("a.png")), longText(QStringLiteral("Sterne"))),
                                    item(picture(source, QStringLiteral("b.png")), longText(QStringLiteral("Punkt")))};
    const int filed = run(book, items, folder);
    // Done before the checks, since a failing QCOMPARE leaves the function at once and the model
    // would go on answering in the tests that follow.
    model->setAvailability(LanguageModel::Availability::unsupportedSystem);
    QCOMPARE(filed, 2);
    QCOMPARE(entries(folder + QStringLiteral("/Snack")),
             (QStringList{QStringLiteral("Geheim.jpg"), QStringLiteral("Geheim.md"), QStringLiteral("Rezept.jpg"),
                          QStringLiteral("Rezept.md")}));
    // Both are listed, so a later run files neither again.
    QCOMPARE(book.recipes().size(), 2);
    QCOMPARE(run(book, items, folder), 0);
}

void tst_RecipeFiling::photoWithoutPictureOrText()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("ohne"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("ohne-buch"));
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(source + QStringLiteral("/weiss.png")));
    RecipeBook book(folder);
    // The first photo has enough text but no picture file, the second a picture with nothing to
    // read and no text. Both are needed for a recipe.
    const QList<MediaItem> items = {item(source + QStringLiteral("/fehlt.png"), longText(QStringLiteral("Titel"))),
                                    item(source + QStringLiteral("/weiss.png"), std::nullopt)};
    QStringList progress;
    QCOMPARE(run(book, items, folder, &progress), 0);
    // The second photo still gets its turn, so one that can't be filed doesn't end the run.
    QCOMPARE(progress.size(), 2);
    // Not even an empty category folder or an overview is left behind.
    QCOMPARE(entries(folder), QStringList());
}

void tst_RecipeFiling::failedWritesCountNothing_data()
{
    QTest::addColumn<QString>("options");
    // The root and the category folder take two inodes: with three, the picture is
    // written and its text file finds no room; with two, not even the picture.
    QTest::newRow("Textdatei scheitert") << QStringLiteral("nr_inodes=3");
    QTest::newRow("Bild scheitert") << QStringLiteral("nr_inodes=2");
    // Room for the folder, not for the whole picture: no part of it stays.
    QTest::newRow("Bild halb geschrieben") << QStringLiteral("size=8k");
}

void tst_RecipeFiling::failedWritesCountNothing()
{
    QFETCH(QString, options);
    TestSupport::ScratchMount mount(QStringLiteral("tmpfs"), options);
    // Mounting a file system needs rights that not every machine gives a test, hence a skip and
    // not a failure.
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.reason()));
    const QString source = TestSupport::makeFolder(QStringLiteral("voll"));
    // Noise compresses badly, so the picture takes more than the 8 KB there are.
    QImage noise(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) % 253, (x ^ y) % 255));
    QVERIFY(noise.save(source + QStringLiteral("/rauschen.png")));
    RecipeBook book(mount.path());
    // The text is long enough to be taken as it is, so the filing gets as far as writing, where it
    // is meant to fail.
    QCOMPARE(run(book, {item(source + QStringLiteral("/rauschen.png"), longText(QStringLiteral("Titel")))},
                 mount.path()),
             0);
    // Empty also when only the text file failed: the picture written before it has to be removed
    // again, as a recipe is filed with both files or not at all.
    const QStringList left = entries(mount.path() + QStringLiteral("/Sonstiges"));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));
    QVERIFY(!TestSupport::exists(mount.path() + QStringLiteral("/Rezepte-Übersicht.md")));
}

void tst_RecipeFiling::recipeIDs()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("kennung"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("kennung-buch"));
    const QString path = picture(source);
    RecipeBook book(folder);
    // The asset wins over the file; the file over the id.
    MediaItem withAsset(QStringLiteral("id-1"), path, QStringLiteral("asset-1"), std::nullopt, std::nullopt, false,
                        MediaItem::Kind::normal, longText(QStringLiteral("A")));
    // The ID line alone marks a recipe as filed, in whatever category folder it stands. Only the
    // asset's hash is written, so a filing that went by the path or by "id-1" would find no match
    // and return 1.
    TestSupport::writeFile(folder + QStringLiteral("/Alt/alt.md"),
                           (QStringLiteral("ID: ") + RecipeBook::shortHash(QStringLiteral("asset-1")) + u'\n').toUtf8());
    QCOMPARE(run(book, {withAsset}, folder), 0);
    MediaItem withId(QStringLiteral("nur-id"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                     MediaItem::Kind::normal, longText(QStringLiteral("A")));
    TestSupport::writeFile(folder + QStringLiteral("/Alt/b.md"),
                           (QStringLiteral("ID: ") + RecipeBook::shortHash(QStringLiteral("nur-id")) + u'\n').toUtf8());
    QStringList progress;
    QCOMPARE(run(book, {withId}, folder, &progress), 0);
    QCOMPARE(progress.size(), 1);
}

void tst_RecipeFiling::samePictureIsFiledOnce_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("filed");
    QTest::newRow("dasselbe Bild aus der Mediathek") << QStringLiteral("Mediathek") << 0;
    QTest::newRow("dasselbe Bild in einem anderen Ordner") << QStringLiteral("Kopie") << 0;
    QTest::newRow("ein anderes Bild") << QStringLiteral("anders") << 1;
}

// A recipe already in the book is not filed again when its picture comes back from
// another place: by what the picture holds, not by where it lies.
void tst_RecipeFiling::samePictureIsFiledOnce()
{
    QFETCH(QString, second);
    const QString source = TestSupport::makeFolder(QStringLiteral("einmal"));
    const QString elsewhere = TestSupport::makeFolder(QStringLiteral("einmal-anderswo"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("einmal-buch"));
    RecipeBook book(folder);
    const QString original = picture(source, QStringLiteral("bananenbrot.png"));
    QCOMPARE(run(book, {item(original, longText(QStringLiteral("Banana Bread")))}, folder), 1);
    // Taken from the source picture, not from the JPEG in the book, whose bytes differ from it.
    const std::optional<QString> digest = FileDigest::sha256(original);
    QVERIFY(digest);
    QVERIFY2(book.recipes().first().fullText.contains(QStringLiteral("\nID: sha256:") + *digest + u'\n'),
             qPrintable(book.recipes().first().fullText));

    const QString copy = elsewhere + QStringLiteral("/IMG_0001.png");
    if (second == u"anders") {
        QImage other(original);
        // One changed pixel makes it another picture. Text and title stay the same, so only the
        // content can tell the two apart.
        other.setPixel(0, 0, qRgb(1, 2, 3));
        QVERIFY(other.save(copy));
    } else {
        // The bytes are the same but the path is new, so an ID made from the path doesn't match
        // and the digest has to.
        QVERIFY(QFile::copy(original, copy));
    }
    MediaItem again = item(copy, longText(QStringLiteral("Banana Bread")));
    if (second == u"Mediathek") {
        // The photo built below has no path, only an asset; this lookup leads the filing to the
        // picture whose digest it compares.
        RecipeBook::setAssetFiles([copy](const QString& asset) {
            return asset == u"asset-7" ? std::optional<QString>(copy) : std::nullopt;
        });
        again = MediaItem(QStringLiteral("asset-7"), std::nullopt, QStringLiteral("asset-7"), std::nullopt, std::nullopt,
                          false, MediaItem::Kind::normal, longText(QStringLiteral("Banana Bread")));
    }
    const int filed = run(book, {again}, folder);
    // Reset before the checks, because the lookup outlives this function and a failing check would
    // leave it to later tests.
    RecipeBook::setAssetFiles({});
    QTEST(filed, "filed");
    QCOMPARE(book.recipes().size(), 1 + filed);
    // Two files per recipe: 2 when the picture was recognised, 4 when it was filed as a second
    // recipe.
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")).size(), 2 * (1 + filed));
}

// Picture and text are written under a work name first and get their final name when complete, so
// a broken filing leaves no half file under a recipe's name.
void tst_RecipeFiling::picturesGetTheirNameWhenWhole()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("ganz"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("ganz-buch"));
    // What a filing killed before left: a work file no process writes any more.
    const QString stale = folder + QStringLiteral("/Sonstiges/.orvalis-teil-0123abcd");
    TestSupport::writeFile(stale, "halb");
    QStringList seen;
    // Called between writing and naming. An "!" is added to the name when the final file is there
    // already or the work file is missing, so the plain names expected below prove both
    // conditions, and their order shows that the picture comes before its text.
    const NewFile::Observer before = NewFile::setObserver([&seen](const QString& work, const QString& path) {
        // Written, not named yet: nothing stands at the final name.
        seen.append(Paths::fileName(path) + (TestSupport::exists(path) || !TestSupport::exists(work) ? u"!" : u""));
    });
    RecipeBook book(folder);
    QCOMPARE(run(book, {item(picture(source), longText(QStringLiteral("Ganz")))}, folder), 1);
    NewFile::setObserver(before);
    QCOMPARE(seen, (QStringList{QStringLiteral("Ganz.jpg"), QStringLiteral("Ganz.md")}));
    // The listing includes hidden files, so this also shows that the stale work file was cleared
    // away.
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")), (QStringList{QStringLiteral("Ganz.jpg"), QStringLiteral("Ganz.md")}));
}

// A filing of four recipes into a category folder that another process holds locked
// waits once, then files nothing more.
void tst_RecipeFiling::lockedCategoryFolderWaitsOnce()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("gesperrt-fotos"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("gesperrt-buch"));
    const QString category = folder + QStringLiteral("/Sonstiges");
    // The folder has to exist before another process can lock it.
    QVERIFY(QDir().mkpath(category));
    QList<MediaItem> items;
    for (int i = 1; i <= 4; ++i)
        items.append(item(picture(source, QStringLiteral("foto-%1.png").arg(i)), longText(QStringLiteral("Titel %1").arg(i))));
    const TestSupport::LockWaits waits(std::chrono::milliseconds(100));
    const TestSupport::LockHolder holder(category);
    QVERIFY2(holder.holding(), qPrintable(holder.error()));

    RecipeBook book(folder);
    QStringList progress;
    QCOMPARE(run(book, items, folder, &progress), 0);
    // A single text out of four: the filing ends with the first recipe it can't store. If it tried
    // the others as well, there would be four texts and four waits.
    QCOMPARE(progress, QStringList{QStringLiteral("Rezept 1 von 4 wird gelesen …")});
    QCOMPARE(waits.count(), 1);
    QCOMPARE(entries(category), QStringList());
}

// Stopped through the register of running work (the program quits), a filing ends
// after the recipe in hand: its ticket goes, the overview lists what was filed, and a
// later filing files the rest, each recipe once.
void tst_RecipeFiling::stoppedFilingEndsAfterTheRecipeInHand()
{
    const QString source = TestSupport::makeFolder(QStringLiteral("halt-fotos"));
    const QString folder = TestSupport::makeFolder(QStringLiteral("halt-buch"));
    QList<MediaItem> items;
    for (int i = 1; i <= 3; ++i) {
        // Pictures of their own: the same picture counts as one recipe.
        QImage image(QSize(60, 40), QImage::Format_RGB32);
        // The colours are (60, 40, 150), (120, 40, 100) and (180, 40, 50), so the three files have
        // different content.
        image.fill(QColor(60 * i, 40, 200 - 50 * i));
        const QString path = source + QStringLiteral("/foto-%1.png").arg(i);
        QVERIFY(image.save(path));
        items.append(item(path, longText(QStringLiteral("Gericht %1").arg(i))));
    }
    auto gate = std::make_shared<QSemaphore>();
    auto pictures = std::make_shared<QAtomicInt>(0);
    // Holds the filing inside its first recipe: the counter returns its old value, which is 0 for
    // the first picture only, so later ones pass. The gate starts at zero and blocks until it is
    // released. Both objects are shared with the observer, which may still use them if a failed
    // check ends this function early.
    const NewFile::Observer before = NewFile::setObserver([gate, pictures](const QString&, const QString& path) {
        if (path.endsWith(u".jpg") && pictures->fetchAndAddOrdered(1) == 0)
            gate->acquire();
    });
    RecipeBook book(folder);
    const QFuture<int> filing = book.file(items, folder, {});
    // From here on the filing stands at the gate, between writing the first picture and naming it.
    // Waiting for this makes sure the stop arrives in the middle of a recipe.
    QTRY_COMPARE(pictures->loadAcquire(), 1);
    const QList<RunningWork::Work> works = RunningWork::shared().works();
    QCOMPARE(works.size(), 1);
    QCOMPARE(works.first().title, u"Rezepte ablegen in „" + Paths::fileName(folder) + u"“");
    // The stop has to come before the release; the other way round, the filing could already be at
    // the second recipe when it learns of it.
    RunningWork::shared().cancel();
    gate->release();
    QTRY_VERIFY(RunningWork::shared().isEmpty());
    NewFile::setObserver(before);
    // Checked without waiting: once the work is gone from the register, the future must be
    // finished too. The result is 1 because the recipe in hand is completed despite the stop.
    QVERIFY(filing.isFinished());
    QCOMPARE(filing.result(), 1);
    QVERIFY(TestSupport::readFile(folder + QStringLiteral("/Rezepte-Übersicht.md")).startsWith("# Rezepte (1)\n"));

    // The first recipe is recognised by its ID and skipped, so two are new. The overview then
    // counts all three, and the folder holds three pairs of files.
    QCOMPARE(run(book, items, folder), 2);
    QVERIFY(TestSupport::readFile(folder + QStringLiteral("/Rezepte-Übersicht.md")).startsWith("# Rezepte (3)\n"));
    QCOMPARE(entries(folder + QStringLiteral("/Sonstiges")).size(), 6);
}

// Drawing text into the pictures needs Qt's fonts, which are there only with a QGuiApplication, so
// a main without one wouldn't do for these tests.
ORVALIS_TEST_GUI_MAIN(tst_RecipeFiling)
#include "tst_RecipeFiling.moc"
