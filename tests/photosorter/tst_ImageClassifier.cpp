// The classifier of this machine on pictures like those a phone takes: photographs
// without any text (whose textures a text reader takes for letters) must never count
// as documents; photographed receipts, bills and letters must; screenshots go by
// their file. The pictures go the sorter's way: written as files, their thumbnail and
// closer look made from the file.
#include "PictureFixtures.h"
#include "recipes/RecipeImages.h"

#include "photosorter/ClassificationRun.h"
#include "photosorter/PhotoReading.h"
#include "photosorter/PhotoSorter.h"
#include "platform/ImageClassifier.h"
#include "platform/Defaults.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/TextRecognizer.h"
#include "platform/Thumbnailer.h"
#include "recipes/RecipeBook.h"
#include "support/HeldPool.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

struct Judged {
    PhotoReading::Classification decision;
    ImageClassifier::Observation seen;
};

// The picture written as a file, judged as the sorter judges it.
Judged judge(const QImage& picture, const QString& name, const char* format = "JPEG")
{
    const QString path = Paths::appending(TestSupport::makeFolder(QStringLiteral("bilder")), name);
    if (!picture.save(path, format, 88))
        return {};
    const QImage thumbnail = Thumbnailer::picture(path, PhotoSorter::thumbnailEdge);
    const std::optional<ImageMetadata::Facts> facts = ImageMetadata::read(path);
    const ImageClassifier::Closer closer = [path](int edge) { return Thumbnailer::picture(path, edge); };
    // What PhotoReading::classifyPicture decides, with the observation kept.
    const ImageClassifier::Observation seen = ImageClassifier::observe(thumbnail, facts, closer);
    return {PhotoReading::classify(seen.labels, seen.characters), seen};
}

// The processor time the calling thread has used, in milliseconds.
qint64 threadMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

QStringList texts(const QList<TextRecognizer::Word>& words)
{
    QStringList found;
    for (const TextRecognizer::Word& word : words)
        found.append(word.text);
    return found;
}

float confidence(const ImageClassifier::Observation& seen, const QString& identifier)
{
    for (const ImageClassifier::Label& label : seen.labels)
        if (label.identifier == identifier)
            return label.confidence;
    return 0;
}

// What the classifier made of a picture, for a failing check's message.
QString described(const Judged& judged)
{
    return QStringLiteral("Art %1, Dokument %2, Beleg %3, %4 Zeichen")
        .arg(MediaItem::toText(judged.decision.kind))
        .arg(confidence(judged.seen, QStringLiteral("document")))
        .arg(confidence(judged.seen, QStringLiteral("receipt")))
        .arg(judged.seen.characters);
}

} // namespace

class tst_ImageClassifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fifty photographs of ten kinds, none with text.
    void photographsAreNoDocuments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("phoneSize");
        for (const QString& kind : PictureFixtures::sceneKinds()) {
            for (int seed = 0; seed < 5; ++seed)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(seed))) << kind << seed << false;
            // As large as a phone's picture: the closer look may come nearer there.
            QTest::newRow(qPrintable(QStringLiteral("%1 0, 12 Megapixel").arg(kind))) << kind << 0 << true;
        }
    }

    void photographsAreNoDocuments()
    {
        QFETCH(QString, kind);
        QFETCH(int, seed);
        QFETCH(bool, phoneSize);
        QImage scene = PictureFixtures::scene(kind, seed);
        if (phoneSize)
            scene = scene.scaled(scene.size() * 2.5, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const Judged judged = judge(scene, QStringLiteral("foto.jpg"));
        QVERIFY2(judged.decision.kind == MediaItem::Kind::normal,
                 qPrintable(described(judged)));
        // Whatever the reader took for letters is no text worth a full reading.
        QVERIFY2(!judged.decision.needsText, qPrintable(QString::number(judged.seen.characters)));
        QVERIFY(confidence(judged.seen, QStringLiteral("document")) <= 0.4f);
    }

    // Receipts, a bill, a letter and an invoice, photographed on a table.
    void photographedPaperIsADocument_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seed");
        for (const QString& kind : PictureFixtures::paperKinds())
            for (int seed = 0; seed < 2; ++seed)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind).arg(seed))) << kind << seed;
    }

    void photographedPaperIsADocument()
    {
        QFETCH(QString, kind);
        QFETCH(int, seed);
        const Judged judged = judge(PictureFixtures::paper(kind, seed), QStringLiteral("beleg.jpg"));
        QVERIFY2(judged.decision.kind == MediaItem::Kind::document,
                 qPrintable(described(judged)));
        QVERIFY(judged.decision.needsText);
    }

    // Receipts in a phone's whole picture, as a hand holds it: turned by 1.5 to 6.5°,
    // the paper filling 60 to 70 % of the height (its print small in the picture), a
    // little blurred and noisy.
    void turnedReceiptIsADocument_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("blur");
        QTest::addColumn<int>("grain");
        QTest::newRow("1,5°, 60 %") << 0 << 1.5 << 0.6 << 1.0 << 6;
        QTest::newRow("-2,5°, 70 %") << 1 << -2.5 << 0.7 << 1.2 << 8;
        QTest::newRow("3,5°, 60 %") << 2 << 3.5 << 0.6 << 1.3 << 8;
        QTest::newRow("-4,5°, 60 %") << 3 << -4.5 << 0.6 << 1.0 << 10;
        QTest::newRow("5,5°, 70 %") << 4 << 5.5 << 0.7 << 1.4 << 8;
        QTest::newRow("6,5°, 60 %") << 5 << 6.5 << 0.6 << 1.2 << 10;
    }

    void turnedReceiptIsADocument()
    {
        QFETCH(int, seed);
        QFETCH(double, degrees);
        QFETCH(double, fill);
        QFETCH(double, blur);
        QFETCH(int, grain);
        const Judged judged =
            judge(PictureFixtures::turnedReceipt(seed, degrees, fill, blur, grain), QStringLiteral("bon.jpg"));
        QVERIFY2(judged.decision.kind == MediaItem::Kind::document,
                 qPrintable(described(judged)));
    }

    // A recipe card (serif face, a title on a dark band, a cream ground) is read in
    // full, so the recipe book can tell it is a recipe.
    void recipeCardIsRead()
    {
        const QImage card = PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::cardLines()));
        const Judged judged = judge(card, QStringLiteral("karte.jpg"));
        QVERIFY2(judged.decision.needsText, qPrintable(QString::number(judged.seen.characters)));
        QVERIFY(judged.decision.kind != MediaItem::Kind::screenshot);
        QVERIFY(RecipeBook::looksLikeRecipe(RecipeBook::readText(card)));
    }

    // After an analysis the threads that judged and read its pictures end with their
    // text engines, the dictionaries that judged the words read go, and then the
    // process hands back to the system what the run used.
    // First of the sorting passes here, so that no earlier run's hand-back is pending.
    void analysisEndsItsThreadsThenHandsBackMemory()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("zurueckgeben"));
        QVERIFY(PictureFixtures::paper(QStringLiteral("Kassenbon"), 0)
                    .save(Paths::appending(folder, QStringLiteral("bon.jpg")), "JPEG", 88));
        QVERIFY(PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::cardLines()))
                    .save(Paths::appending(folder, QStringLiteral("karte.jpg")), "JPEG", 88));
        QVERIFY(PictureFixtures::scene(PictureFixtures::sceneKinds().value(0), 0)
                    .save(Paths::appending(folder, QStringLiteral("foto.jpg")), "JPEG", 88));
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
        PhotoSorter sorter(defaults);
        // The engines the run's threads hold while it goes on, beside those of this
        // thread's earlier readings.
        const int kept = TextRecognizer::engines();
        int engines = kept;
        bool dictionaries = false;
        connect(&sorter, &PhotoSorter::analysisProgressChanged, this, [&engines, &dictionaries] {
            engines = std::max(engines, TextRecognizer::engines());
            dictionaries = dictionaries || ImageClassifier::dictionariesHeld();
        });
        const int handedBack = ClassificationRun::memoryHandBacks();
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, TestSupport::kReadingPatience);
        QVERIFY2(engines > kept, "the run read no text");
        QTRY_COMPARE_WITH_TIMEOUT(ClassificationRun::memoryHandBacks(), handedBack + 1, TestSupport::kPatience);
        // Handed back once the threads had ended: none of them keeps an engine.
        QCOMPARE(TextRecognizer::engines(), kept);
        QVERIFY2(dictionaries, "the run judged no words");
        QVERIFY(!ImageClassifier::dictionariesHeld());
        // Asked again, they are there again.
        QVERIFY(ImageClassifier::isKnownWord(QStringLiteral("Rechnung")));
    }

    // A supermarket's receipt of food, scanned clean and photographed with a phone,
    // goes to the documents, and so does a shop's slip of baking goods without tax
    // letters; a recipe card beside them goes to the recipes, and so does a budget
    // recipe that prices its ingredients: the whole sorting pass, with the machine's
    // own classifier and reader.
    void foodReceiptsAreDocumentsNoRecipes()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("sortieren"));
        QVERIFY(RecipeImages::scannedSlip(RecipeImages::groceryReceiptLines())
                    .save(Paths::appending(folder, QStringLiteral("scan.png")), "PNG"));
        QVERIFY(RecipeImages::scannedSlip(RecipeImages::plainReceiptLines())
                    .save(Paths::appending(folder, QStringLiteral("edeka.png")), "PNG"));
        QVERIFY(PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::budgetRecipeLines()))
                    .save(Paths::appending(folder, QStringLiteral("sparrezept.jpg")), "JPEG", 88));
        QVERIFY(PictureFixtures::paper(QStringLiteral("Lebensmittelbon"), 0)
                    .save(Paths::appending(folder, QStringLiteral("bon.jpg")), "JPEG", 88));
        QVERIFY(PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::cardLines()))
                    .save(Paths::appending(folder, QStringLiteral("karte.jpg")), "JPEG", 88));
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
        PhotoSorter sorter(defaults);
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, TestSupport::kReadingPatience);
        QHash<QString, MediaItem::Kind> kinds;
        for (const MediaItem& item : sorter.lastItems)
            kinds.insert(QFileInfo(item.url().value_or(QString())).fileName(), item.kind);
        QCOMPARE(kinds.value(QStringLiteral("scan.png")), MediaItem::Kind::document);
        QCOMPARE(kinds.value(QStringLiteral("bon.jpg")), MediaItem::Kind::document);
        QCOMPARE(kinds.value(QStringLiteral("edeka.png")), MediaItem::Kind::document);
        QCOMPARE(kinds.value(QStringLiteral("karte.jpg")), MediaItem::Kind::recipe);
        QCOMPARE(kinds.value(QStringLiteral("sparrezept.jpg")), MediaItem::Kind::recipe);
        for (const PhotoGroup& group : sorter.groups())
            if (group.name == QStringLiteral("Rezepte"))
                QCOMPARE(group.items.size(), 2);
    }

    // The analysis reads, scales and converts its pictures on its own threads, never on
    // the pool Qt hands its image work to, which the window's painting waits on: with
    // every thread of that pool held, phone-sized pictures (a scene, the same marked as
    // turned, a photographed receipt, a recipe card) are judged and read as ever, while
    // Qt's own scaling of such a photo waits for the pool all the while.
    void analysisKeepsOffQtsImagePool()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("handyfotos"));
        const QImage scene = PictureFixtures::scene(PictureFixtures::sceneKinds().value(0), 0)
                                 .scaled(4032, 3024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(scene.save(Paths::appending(folder, QStringLiteral("foto.jpg")), "JPEG", 88));
        const QString turned = Paths::appending(folder, QStringLiteral("hochkant.jpg"));
        QVERIFY(scene.save(turned, "JPEG", 88));
        QVERIFY(TestSupport::runTool(QStringLiteral("exiv2"),
                                     {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation 6"), turned}));
        QVERIFY(PictureFixtures::turnedReceipt(1, -2.5, 0.7, 1.2, 8)
                    .save(Paths::appending(folder, QStringLiteral("bon.jpg")), "JPEG", 88));
        QVERIFY(PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::cardLines()))
                    .scaled(3024, 4234, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(Paths::appending(folder, QStringLiteral("karte.jpg")), "JPEG", 88));
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
        PhotoSorter sorter(defaults);
        std::atomic<bool> qtScaled = false;
        std::jthread qts;
        HeldPool held;
        QVERIFY(held.holding());
        qts = std::jthread([&] {
            (void)scene.scaled(600, 450, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            qtScaled = true;
        });
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 300000);
        QVERIFY(!qtScaled);
        QHash<QString, MediaItem::Kind> kinds;
        for (const MediaItem& item : sorter.lastItems)
            kinds.insert(QFileInfo(item.url().value_or(QString())).fileName(), item.kind);
        QCOMPARE(kinds.value(QStringLiteral("foto.jpg")), MediaItem::Kind::normal);
        QCOMPARE(kinds.value(QStringLiteral("hochkant.jpg")), MediaItem::Kind::normal);
        QCOMPARE(kinds.value(QStringLiteral("bon.jpg")), MediaItem::Kind::document);
        QCOMPARE(kinds.value(QStringLiteral("karte.jpg")), MediaItem::Kind::recipe);
        held.release();
        QTRY_VERIFY(qtScaled);
    }

    // Recipe cards with a coloured title band photographed on a table (teal, purple,
    // orange, green, dark red small in the picture, blue seen from the side on boards
    // with a strong grain; turned a few degrees, a little out of focus, a phone's
    // picture):
    // the sorting pass files every one as a recipe, its text with the title's umlaut.
    void photographedCardsAreRecipes()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("karten"));
        const QHash<QString, QString> titles{
            {QStringLiteral("card-tuerkis.jpg"), QStringLiteral("Überbackene Zucchini")},
            {QStringLiteral("card-lila.jpg"), QStringLiteral("Älplermagronen mit Apfelmus")},
            {QStringLiteral("card-orange.jpg"), QStringLiteral("Ölkuchen vom Blech")},
            {QStringLiteral("card-gruen.jpg"), QStringLiteral("Österreichischer Kaiserschmarrn")},
            {QStringLiteral("card-rot.jpg"), QStringLiteral("Äpfel-Crumble")},
            {QStringLiteral("card-holz.jpg"), QStringLiteral("Kartoffelsuppe")},
        };
        for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
            const QString card = QFINDTESTDATA(QStringLiteral("../recipes/fixtures/") + it.key());
            QVERIFY(!card.isEmpty());
            QVERIFY(QFile::copy(card, Paths::appending(folder, it.key())));
        }
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
        PhotoSorter sorter(defaults);
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, TestSupport::kReadingPatience);
        QCOMPARE(sorter.lastItems.size(), titles.size());
        for (const MediaItem& item : sorter.lastItems) {
            const QString name = QFileInfo(item.url().value_or(QString())).fileName();
            QVERIFY2(item.kind == MediaItem::Kind::recipe, qPrintable(name + u' ' + MediaItem::toText(item.kind)));
            QCOMPARE(RecipeBook::fallback(item.text.value_or(QString())).title, titles.value(name));
        }
        QCOMPARE(sorter.groups().size(), 1);
        QCOMPARE(sorter.groups().constFirst().kind, PhotoGroup::Kind::recipe);
    }

    // A screenshot goes by its file, whatever it shows; the same picture as a photo's
    // JPEG is judged by its text.
    void screenshots()
    {
        const QImage screen = PictureFixtures::screenshot(QSize(1920, 1080));
        const Judged png = judge(screen, QStringLiteral("Bildschirmfoto.png"), "PNG");
        QCOMPARE(png.decision.kind, MediaItem::Kind::screenshot);
        QVERIFY(png.decision.needsText);
        const Judged phone = judge(PictureFixtures::screenshot(QSize(1170, 2532)), QStringLiteral("IMG_0001.PNG"), "PNG");
        QCOMPARE(phone.decision.kind, MediaItem::Kind::screenshot);
    }

    // The dictionaries of the machine: German and English words, case forms they
    // allow, and no syllables of noise.
    void knownWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("known");
        QTest::newRow("Hauptwort") << QStringLiteral("Rechnung") << true;
        QTest::newRow("zusammengesetzt") << QStringLiteral("Kartenzahlung") << true;
        QTest::newRow("Umlaut") << QStringLiteral("Grüßen") << true;
        QTest::newRow("Großbuchstaben") << QStringLiteral("SUMME") << true;
        QTest::newRow("englisch") << QStringLiteral("receipt") << true;
        QTest::newRow("Rauschen") << QStringLiteral("eacccsacce") << false;
        QTest::newRow("Silben") << QStringLiteral("Sern") << false;
        QTest::newRow("leer") << QString() << false;
    }

    void knownWords()
    {
        QFETCH(QString, word);
        QFETCH(bool, known);
        QCOMPARE(ImageClassifier::isKnownWord(word), known);
    }

    // The reading limit counts the reader's own processor time: on a core that five
    // busy threads share with it, a page is read as far as on an idle one, where a
    // limit on the clock ended it at a sixth.
    void aBusyCoreReadsAsFarAsAnIdleOne()
    {
        const QImage page = PictureFixtures::paper(PictureFixtures::paperKinds().constFirst(), 0);
        const TextRecognizer::OneThreadEach alone;
        QVERIFY(!TextRecognizer::words(page, TextRecognizer::Mode::fast).isEmpty()); // loads the engine
        const qint64 start = threadMilliseconds();
        const QStringList idle = texts(TextRecognizer::words(page, TextRecognizer::Mode::fast));
        const int limit = int(std::max<qint64>(3 * (threadMilliseconds() - start), 30));

        // This thread and the busy ones (which inherit it) on the one core it runs on.
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < 5; ++i)
            busy.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
        const QStringList shared = texts(TextRecognizer::words(page, TextRecognizer::Mode::fast, limit));
        stop = true;
        for (std::thread& thread : busy)
            thread.join();
        QCOMPARE(sched_setaffinity(0, sizeof before, &before), 0);
        QCOMPARE(shared, idle);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_ImageClassifier)
#include "tst_ImageClassifier.moc"
