/*
 * Checks the recipe browser, the filter behind its list and the picture thumbnails. The filter
 * tests run on recipes made in memory and need no window. The browser tests write a recipe folder,
 * put a RecipeBook on it and show a RecipeBrowser; showing it loads the book and fills the list.
 * They then select, type and click in its child widgets, and read the outcome from those widgets
 * or from Opener handlers, which are swapped for the time of the clicks so that paths are recorded
 * instead of opened.
 */
#include "recipes/RecipeBrowser.h"
#include "recipes/RecipeThumb.h"
#include "platform/EmptyStateView.h"
#include "platform/Opener.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Makes a recipe without touching the disk. The full text is put together by hand because the
// search reads it; "extra" adds words that stand in neither title nor ingredients. The category is
// left out of it, so a query cannot match by way of the category.
Recipe recipe(const QString& title, const QString& category, const QString& time, const QStringList& ingredients,
              const QString& extra = {})
{
    Recipe r;
    r.textFile = QStringLiteral("/r/") + title + QStringLiteral(".md");
    r.title = title;
    r.category = category;
    r.time = time;
    r.ingredients = ingredients;
    r.fullText = QStringLiteral("# ") + title + u'\n' + ingredients.join(u'\n') + u'\n' + extra;
    return r;
}

// Collects the labels at any depth below the widget. The callers look for a text with contains(),
// so the tests do not depend on how the labels are nested or ordered.
QStringList labelTexts(const QWidget* parent)
{
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// Keeps the order of the recipes, so comparing titles also checks the sorting.
QStringList titles(const QList<Recipe>& recipes)
{
    QStringList list;
    for (const Recipe& r : recipes)
        list.append(r.title);
    return list;
}

// The category is given twice, as the subfolder and as the Kategorie line, and the body follows
// directly after that line. The returned path lets a test compare or delete the file later.
QString writeRecipe(const QString& folder, const QString& category, const QString& title, const QString& body)
{
    return TestSupport::writeFile(folder + u'/' + category + u'/' + title + QStringLiteral(".md"),
                                  (QStringLiteral("# ") + title + QStringLiteral("\n\nKategorie: ") + category + u'\n'
                                   + body)
                                      .toUtf8());
}

} // namespace

class tst_RecipeBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filter_data();
    void filter();
    void pickerEntries_data();
    void pickerEntries();
    void caption_data();
    void caption();
    void emptyFolder();
    void listsFindsAndShows();
    void handsTheWindowBehindToTheFront_data();
    void handsTheWindowBehindToTheFront();
    void followsTheBook();
    void thumbs();
    void searchFieldFillsTheHeader_data();
    void searchFieldFillsTheHeader();
};

void tst_RecipeBrowser::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("expected");
    // The expected order is that of the input: filtering leaves recipes out but does not sort
    // them.
    const QStringList all{QStringLiteral("Auflauf"), QStringLiteral("Salat"), QStringLiteral("Suppe"),
                          QStringLiteral("Torte")};
    QTest::newRow("alles") << QString() << QStringLiteral("Alle") << all;
    // Both words must be found, in any case and any order. "Salat" has Zucchini just in its extra
    // text, so this row also shows that more than the ingredients is searched.
    QTest::newRow("zwei Wörter, beliebige Schreibung") << QStringLiteral("FETA zucchini") << QStringLiteral("Alle")
                                                       << QStringList{QStringLiteral("Auflauf"), QStringLiteral("Salat")};
    QTest::newRow("ein Wort findet mehr") << QStringLiteral("zucchini") << QStringLiteral("Alle")
                                          << QStringList{QStringLiteral("Auflauf"), QStringLiteral("Salat"),
                                                         QStringLiteral("Suppe")};
    // A query of blanks counts as none, and the category alone decides.
    QTest::newRow("drei Blanks") << QStringLiteral("   ") << QStringLiteral("Hauptgericht")
                                 << QStringList{QStringLiteral("Auflauf"), QStringLiteral("Suppe")};
    QTest::newRow("Kategorie und Suche") << QStringLiteral("feta") << QStringLiteral("Hauptgericht")
                                         << QStringList{QStringLiteral("Auflauf")};
    // Unlike the query, the category must match exactly, including its case.
    QTest::newRow("Kategorie genau") << QString() << QStringLiteral("hauptgericht") << QStringList();
    QTest::newRow("Umlaut zählt") << QStringLiteral("apfel") << QStringLiteral("Alle") << QStringList();
    // "Alle" is the value that stands for no category filter. "Torte" really has a category of
    // this name, yet choosing it shows all four recipes, because the special meaning wins.
    QTest::newRow("Kategorie namens Alle") << QString() << QStringLiteral("Alle") << all;
}

void tst_RecipeBrowser::filter()
{
    const QList<Recipe> recipes{
        recipe(QStringLiteral("Auflauf"), QStringLiteral("Hauptgericht"), {}, {QStringLiteral("Zucchini"), QStringLiteral("Feta")}),
        recipe(QStringLiteral("Salat"), QStringLiteral("Salat"), {}, {QStringLiteral("Feta")}, QStringLiteral("Zucchini")),
        recipe(QStringLiteral("Suppe"), QStringLiteral("Hauptgericht"), {}, {QStringLiteral("zucchini")}),
        recipe(QStringLiteral("Torte"), QStringLiteral("Alle"), {}, {QStringLiteral("Äpfel")}),
    };
    RecipeFilter filter;
    QFETCH(QString, query);
    QFETCH(QString, category);
    filter.query = query;
    filter.category = category;
    QTEST(titles(filter.shown(recipes)), "expected");
}

// The picker begins with the entry for everything, present even without recipes. The categories
// follow once each, ordered by character code: "Backen", "obst", "Äpfel", as B is U+0042, o is
// U+006F and Ä is U+00C4.
void tst_RecipeBrowser::pickerEntries_data()
{
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("keine Rezepte") << QStringList() << QStringList{QStringLiteral("Alle Kategorien")};
    QTest::newRow("Zeichencodes, einmal je Kategorie")
        << QStringList{QStringLiteral("obst"), QStringLiteral("Äpfel"), QStringLiteral("Backen"), QStringLiteral("obst")}
        << QStringList{QStringLiteral("Alle Kategorien"), QStringLiteral("Backen"), QStringLiteral("obst"),
                       QStringLiteral("Äpfel")};
}

void tst_RecipeBrowser::pickerEntries()
{
    QFETCH(QStringList, categories);
    QList<Recipe> recipes;
    for (const QString& category : categories)
        recipes.append(recipe(QStringLiteral("x"), category, {}, {}));
    const QList<RecipeFilter::Entry> entries = RecipeFilter::pickerEntries(recipes);
    QStringList labels;
    for (const RecipeFilter::Entry& entry : entries) {
        labels.append(entry.label);
        // Label and value differ in the first entry alone: it reads "Alle Kategorien" but carries
        // "Alle", the value that the filter takes as no restriction.
        QCOMPARE(entry.value, entry.label == u"Alle Kategorien" ? QStringLiteral("Alle") : entry.label);
    }
    QTEST(labels, "labels");
}

void tst_RecipeBrowser::caption_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("ingredients");
    QTest::addColumn<QString>("caption");
    // One ingredient more than a caption shows; "Pfeffer" must not appear.
    const QStringList five{QStringLiteral("Zucchini"), QStringLiteral("Feta"), QStringLiteral("Öl"),
                           QStringLiteral("Salz"), QStringLiteral("Pfeffer")};
    QTest::newRow("mit Zeit") << QStringLiteral("30 Minuten") << five
                              << QStringLiteral("Hauptgericht · 30 Minuten · Zucchini, Feta, Öl, Salz");
    QTest::newRow("ohne Zeit") << QString() << five << QStringLiteral("Hauptgericht · Zucchini, Feta, Öl, Salz");
    // A missing time takes its separator with it, but the separator before the ingredients stays
    // even when there are none.
    QTest::newRow("ohne Zeit und Zutaten") << QString() << QStringList() << QStringLiteral("Hauptgericht · ");
    QTest::newRow("zwei Zutaten") << QString() << five.mid(0, 2) << QStringLiteral("Hauptgericht · Zucchini, Feta");
}

void tst_RecipeBrowser::caption()
{
    QFETCH(QString, time);
    QFETCH(QStringList, ingredients);
    QTEST(RecipeFilter::caption(recipe(QStringLiteral("x"), QStringLiteral("Hauptgericht"), time, ingredients)),
          "caption");
}

void tst_RecipeBrowser::emptyFolder()
{
    // The folder "Rezepte" is deliberately not created, as the second half of the test checks that
    // the browser makes it.
    RecipeBook book(TestSupport::makeFolder(QStringLiteral("leer")) + QStringLiteral("/Rezepte"));
    RecipeBrowser browser(book);
    // Connected before show(), so it proves that showing the browser loads the book, and does so
    // once.
    QSignalSpy loads(&book, &RecipeBook::recipesChanged);
    browser.show();
    QCOMPARE(loads.size(), 1);
    QVERIFY(browser.minimumWidth() >= 900 && browser.minimumHeight() >= 600);
    QVERIFY(browser.isModal() || browser.windowModality() == Qt::WindowModal);
    QCOMPARE(browser.findChild<QListWidget*>()->count(), 0);
    auto* picker = browser.findChild<QComboBox*>();
    QCOMPARE(picker->count(), 1);
    QCOMPARE(picker->itemText(0), QStringLiteral("Alle Kategorien"));
    auto* empty = browser.findChild<EmptyStateView*>();
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->title(), QStringLiteral("Rezept auswählen"));
    // The status text of the book is shown in one of the browser's labels.
    QVERIFY(labelTexts(&browser).contains(QStringLiteral("Noch keine Rezepte.")));

    // "Ordner" before the first recipe makes the folder, as the first filing would,
    // and shows it.
    QVERIFY(!QFileInfo::exists(book.folder()));
    QStringList shownFolders;
    const Opener::Handler oldFolder = Opener::setFolderHandler([&](const QString& path) { shownFolders.append(path); });
    TestSupport::buttonNamed(&browser, QStringLiteral("Ordner"))->click();
    // The old handler goes back before anything is compared. A failing QCOMPARE leaves the
    // function at once, and a handler left in place would still refer to the local list after it
    // is gone.
    Opener::setFolderHandler(oldFolder);
    QCOMPARE(shownFolders, QStringList{book.folder()});
    QVERIFY(QFileInfo(book.folder()).isDir());
}

void tst_RecipeBrowser::listsFindsAndShows()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("buch"));
    const QString picture = folder + QStringLiteral("/Hauptgericht/Auflauf.jpg");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // QImage::save does not create folders, so the category folder has to exist before the picture
    // is saved.
    QDir().mkpath(folder + QStringLiteral("/Hauptgericht"));
    QVERIFY(image.save(picture));
    const QString auflauf = writeRecipe(folder, QStringLiteral("Hauptgericht"), QStringLiteral("Auflauf"),
                                        QStringLiteral("Zeit: 30 Minuten\n\nZutaten:\n- Zucchini\n- Feta\n\nZubereitung:\n"
                                                       "Backen.\nBild: Auflauf.jpg\nID: 1\n"));
    writeRecipe(folder, QStringLiteral("Salat"), QStringLiteral("Gurkensalat"), QStringLiteral("Zutaten:\n- Gurke\n"));
    RecipeBook book(folder);
    RecipeBrowser browser(book);
    browser.resize(1000, 700);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // Showing the browser has loaded the book. The list is sorted by title, so row 0 is "Auflauf"
    // and row 1 "Gurkensalat".
    auto* list = browser.findChild<QListWidget*>();
    QCOMPARE(list->count(), 2);

    list->item(0)->setSelected(true);
    QVERIFY(browser.selected());
    QCOMPARE(browser.selected()->title, QStringLiteral("Auflauf"));
    // The pane is looked up by its object name and searched on its own, because the rows of the
    // list contain labels with similar texts: the pane shows category and time, the row also the
    // ingredients.
    const QStringList shown = labelTexts(browser.findChild<QScrollArea*>(QStringLiteral("recipeDetail")));
    QVERIFY2(shown.contains(QStringLiteral("Hauptgericht · 30 Minuten")), qPrintable(shown.join(u'|')));
    QVERIFY(shown.contains(QStringLiteral("• Feta")));
    QVERIFY(shown.contains(QStringLiteral("Backen.")));
    QVERIFY(labelTexts(list).contains(QStringLiteral("Hauptgericht · 30 Minuten · Zucchini, Feta")));

    // The search hides the row, the right pane keeps the recipe.
    auto* search = browser.findChild<QLineEdit*>();
    // Typed key by key, so the list has to follow the field without Enter. The query is in small
    // letters and still finds "Gurkensalat".
    QTest::keyClicks(search, QStringLiteral("gurke"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(titles(browser.shown()), QStringList{QStringLiteral("Gurkensalat")});
    QCOMPARE(browser.selected()->title, QStringLiteral("Auflauf"));

    QStringList revealed;
    QStringList opened;
    QStringList shownFolders;
    // Three separate handlers tell three requests apart: showing a file in its folder, opening a
    // file, and showing a folder. Each records its paths in its own list.
    const Opener::Handler oldReveal = Opener::setRevealHandler([&](const QString& path) { revealed.append(path); });
    const Opener::Handler oldOpen = Opener::setHandler([&](const QString& path) { opened.append(path); });
    const Opener::Handler oldFolder = Opener::setFolderHandler([&](const QString& path) { shownFolders.append(path); });
    TestSupport::buttonNamed(&browser, QStringLiteral("Bild öffnen"))->click();
    auto* thumb = browser.findChild<QScrollArea*>(QStringLiteral("recipeDetail"))->findChild<RecipeThumb*>();
    QVERIFY(thumb);
    QCOMPARE(thumb->toolTip(), QStringLiteral("Doppelklick öffnet das Bild"));
    // The picture may arrive after the widget is made, so the check waits for it. The size is
    // compared afterwards: 300 by 200 grows by 1.2 to fill the width of 360, which gives a height
    // of 240.
    QTRY_VERIFY(thumb->showsPicture());
    QCOMPARE(thumb->size(), QSize(360, 240));
    // The second way to open the picture; together with the button this makes the two entries
    // expected in "opened".
    QTest::mouseDClick(thumb, Qt::LeftButton);
    // Pictures open in their own programs; the file and the folder in the window
    // behind the sheet, which makes way for them.
    QVERIFY(browser.isVisible());
    TestSupport::buttonNamed(&browser, QStringLiteral("Im Ordner zeigen"))->click();
    QVERIFY(!browser.isVisible());
    // Showing the file has hidden the browser, so it is brought back before the next button is
    // tried.
    browser.show();
    TestSupport::buttonNamed(&browser, QStringLiteral("Ordner"))->click();
    QVERIFY(!browser.isVisible());
    browser.show();
    // Restored before the comparisons, since a failing one returns from the function and the
    // handlers refer to local lists.
    Opener::setRevealHandler(oldReveal);
    Opener::setHandler(oldOpen);
    Opener::setFolderHandler(oldFolder);
    QCOMPARE(revealed, QStringList{auflauf});
    // The folder is the program's own to show, not another file manager's.
    QCOMPARE(opened, (QStringList{picture, picture}));
    QCOMPARE(shownFolders, QStringList{folder});

    // A category narrows the search further.
    search->clear();
    auto* picker = browser.findChild<QComboBox*>();
    // Three entries: everything, "Hauptgericht" and "Salat".
    QCOMPARE(picker->count(), 3);
    picker->setCurrentIndex(2);
    // QComboBox sends activated() for a choice by the user, not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT picker->activated(2);
    QCOMPARE(titles(browser.shown()), QStringList{QStringLiteral("Gurkensalat")});

    // RECIPE_BROWSER_GRAB=file.png keeps a picture of the sheet to look at.
    list->item(0)->setSelected(true);
    const QPixmap grab = browser.grab();
    QVERIFY(!grab.isNull());
    if (const QString shot = qEnvironmentVariable("RECIPE_BROWSER_GRAB"); !shot.isEmpty())
        QVERIFY(grab.save(shot));

    // Reopening starts afresh.
    RecipeBrowser again(book);
    again.show();
    // The same book, whose first browser is still narrowed to "Salat", shows both recipes here:
    // category and selection belong to the browser, not to the book.
    QCOMPARE(again.findChild<QListWidget*>()->count(), 2);
    QVERIFY(!again.selected());
}

void tst_RecipeBrowser::handsTheWindowBehindToTheFront_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Ordner") << QStringLiteral("Ordner");
    QTest::newRow("Im Ordner zeigen") << QStringLiteral("Im Ordner zeigen");
}

// The recipe folder and a recipe's file are shown in a tab of the window the sheet
// covers: the tab is asked for while the sheet is open (so it goes into the sheet's
// window), then the sheet closes and the window with the tab is the active one.
void tst_RecipeBrowser::handsTheWindowBehindToTheFront()
{
    QFETCH(QString, button);
    const QString folder = TestSupport::makeFolder(QStringLiteral("nach-vorn"));
    const QString text = writeRecipe(folder, QStringLiteral("Hauptgericht"), QStringLiteral("Auflauf"),
                                     QStringLiteral("Zutaten:\n- Zucchini\n"));
    RecipeBook book(folder);
    // Stands in for the window that the sheet covers. It has to be active before the sheet opens,
    // so that the last check can tell that activity has returned to it.
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The sheet deletes itself after closing. QPointer turns null at that moment, which lets the
    // test notice it without touching a dead object.
    const QPointer<RecipeBrowser> sheet = RecipeBrowser::openSheet(book, &window);
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    // "Im Ordner zeigen" acts on the selected recipe, so one is selected for both rows of the
    // table.
    sheet->findChild<QListWidget*>()->item(0)->setSelected(true);

    QStringList shown;
    QList<bool> sheetStillOpen;
    // Runs inside the click and notes whether the sheet is visible at that very moment; afterwards
    // it would be too late to tell. The same recorder serves both handlers, so a call to the wrong
    // one shows up as a wrong path.
    const auto record = [&](const QString& path) {
        shown.append(path);
        sheetStillOpen.append(sheet && sheet->isVisible());
    };
    const Opener::Handler oldFolder = Opener::setFolderHandler(record);
    const Opener::Handler oldReveal = Opener::setRevealHandler(record);
    TestSupport::buttonNamed(sheet, button)->click();
    Opener::setFolderHandler(oldFolder);
    Opener::setRevealHandler(oldReveal);
    QCOMPARE(shown, QStringList{button == u"Ordner" ? folder : text});
    // Exactly one entry, so the click asked for one tab, and did so before the sheet closed.
    QCOMPARE(sheetStillOpen, QList<bool>{true});
    // The sheet must be gone, not just hidden. Deletion and activation can need further turns of
    // the event loop, so both checks wait.
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(window.isActiveWindow());
}

void tst_RecipeBrowser::followsTheBook()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("folgt"));
    const QString only = writeRecipe(folder, QStringLiteral("Brot"), QStringLiteral("Dinkelbrot"), {});
    writeRecipe(folder, QStringLiteral("Salat"), QStringLiteral("Gurkensalat"), {});
    RecipeBook book(folder);
    RecipeBrowser browser(book);
    browser.show();
    auto* picker = browser.findChild<QComboBox*>();
    // Entry 1 is "Brot", the first category after the entry for everything.
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    QCOMPARE(titles(browser.shown()), QStringList{QStringLiteral("Dinkelbrot")});
    QVERIFY(QFile::remove(only));
    book.load();
    // The last recipe of the chosen category is gone, but the filter does not jump to another one:
    // the list stays empty while the picker has lost its "Brot" entry. Choosing the first entry
    // then brings up the remaining recipe.
    QCOMPARE(browser.findChild<QListWidget*>()->count(), 0);
    QCOMPARE(picker->count(), 2);
    Q_EMIT picker->activated(0);
    QCOMPARE(browser.findChild<QListWidget*>()->count(), 1);
}

void tst_RecipeBrowser::thumbs()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("bilder"));
    const QString tall = folder + QStringLiteral("/hoch.png");
    QImage image(100, 400, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(tall));
    // The widget takes the shape of the picture within the box: 100 by 400 could grow 3.6 times in
    // width but just 1.3 times in height, and the smaller factor gives 130 by 520.
    RecipeThumb fitted(tall, QSize(360, 520), RecipeThumb::Sizing::fitToPicture);
    QTRY_VERIFY(fitted.showsPicture());
    QCOMPARE(fitted.size(), QSize(130, 520));
    // With a fixed box the same tall picture leaves the size at 44 by 44, so rows of a list stay
    // equally high.
    RecipeThumb row(tall, QSize(44, 44), RecipeThumb::Sizing::fixedBox);
    QTRY_VERIFY(row.showsPicture());
    QCOMPARE(row.size(), QSize(44, 44));

    const QString text = TestSupport::writeFile(folder + QStringLiteral("/kein.jpg"), "kein Bild");
    // No path at all and a file that is no picture must both end in the placeholder.
    for (const std::optional<QString>& url : {std::optional<QString>(), std::optional(text)}) {
        RecipeThumb placeholder(url, QSize(44, 44), RecipeThumb::Sizing::fixedBox);
        const QImage grab = placeholder.grab().toImage();
        // A point near the left edge at half the height, so that the tint of the box is measured
        // rather than its centre. Over a grey background an orange tint makes red stronger than
        // blue.
        const QColor middle = grab.pixelColor(3, 22);
        // Orange at 15 % over the background.
        QVERIFY2(middle.red() > middle.blue(), qPrintable(middle.name()));
        QVERIFY(!placeholder.showsPicture());
    }
}

void tst_RecipeBrowser::searchFieldFillsTheHeader_data()
{
    QTest::addColumn<int>("width");
    // 900 is the minimum width that emptyFolder() expects of the browser.
    QTest::newRow("kleinste Breite") << 900;
    QTest::newRow("breit") << 1400;
}

void tst_RecipeBrowser::searchFieldFillsTheHeader()
{
    QFETCH(int, width);
    RecipeBook book(TestSupport::makeFolder(QStringLiteral("suchfeld")));
    book.load();
    RecipeBrowser browser(book);
    browser.resize(width, 700);
    // A layout gives widgets their final widths once the window is shown, so the widths are read
    // after the window is exposed, and the first check keeps trying.
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto* search = browser.findChild<QLineEdit*>();
    // The field takes the header's free room first, up to 360 pixels; at the sheet's
    // smallest width it keeps room for most of its hint.
    QTRY_VERIFY2(search->width() >= (width >= 1200 ? 360 : 240), qPrintable(QString::number(search->width())));
    // With the check above, the wide sheet must give exactly 360 pixels, while the narrow one may
    // give anything from 240 to 360.
    QVERIFY(search->width() <= 360);
    // Where the field is too narrow for its hint, the tooltip still gives the whole text.
    QCOMPARE(search->toolTip(), search->placeholderText());
    // Nothing in the header is pushed out of the sheet.
    auto* done = TestSupport::buttonNamed(&browser, QStringLiteral("Fertig"));
    QVERIFY(done);
    // The right edge of the button, converted to the browser's coordinates, must not lie beyond
    // the browser's own width. This is the last thing to fail if the search field claims too much
    // room.
    QVERIFY(done->mapTo(&browser, QPoint(done->width(), 0)).x() <= browser.width());
    // The variable is a prefix, not a file name: the width is added, so "shot" gives shot900.png
    // and shot1400.png and the rows do not overwrite each other.
    if (const QByteArray shot = qgetenv("ORVALIS_SHOT"); !shot.isEmpty())
        browser.grab().save(QString::fromLocal8Bit(shot) + QString::number(width) + QStringLiteral(".png"));
}

// As the test class is declared in this .cpp file, its generated .moc file has to be included
// after it.
ORVALIS_TEST_MAIN(tst_RecipeBrowser)
#include "tst_RecipeBrowser.moc"
