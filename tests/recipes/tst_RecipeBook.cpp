/*
 * Checks how recipes are read from and written to .md files, along with folder scanning, sorting,
 * the overview file, name cleaning, hashing and search. Most checks are tables: a _data function
 * fills rows, and the function of the same name compares one row with what RecipeBook or Recipe
 * returns. Tests that touch the disk write their own files into a folder from
 * TestSupport::makeFolder and hand RecipeBook the path. The round trip joins both directions: text
 * from recipeText is saved, parsed again and compared with the result of storable.
 */
#include "recipes/RecipeBook.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QSignalSpy>

// The round-trip table carries Parsed values as columns, and addColumn and QFETCH pass them
// through Qt's meta-type system.
Q_DECLARE_METATYPE(RecipeBook::Parsed)

#include <unistd.h>

class tst_RecipeBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a
    // test itself: it fills the table first, then its partner runs once per row.
    void parse_data();
    void parse();
    void parseTakesNoPictureOutsideItsFolder_data();
    void parseTakesNoPictureOutsideItsFolder();
    void parseGivesNothingForNonUtf8();
    void textFiles();
    void existingIDs();
    void load();
    void loadOfAMissingFolder_data();
    void loadOfAMissingFolder();
    void folderIsRemembered();
    void overviewText();
    void writeOverviewKeepsOldFileWithoutRecipes();
    void recipeTextReadsBack();
    void recipeFileRoundTrip_data();
    void recipeFileRoundTrip();
    void safe_data();
    void safe();
    void shortHash_data();
    void shortHash();
    void matches_data();
    void matches();
    void plainOrder_data();
    void plainOrder();
};

// A row holds the file's text and the fields expected from it. "Notiz" and "Salat" are the
// fallbacks for title and category: parse() writes each text to Salat/Notiz.md, so the file name
// and the folder name step in when the text names neither.
void tst_RecipeBook::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("ingredients");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("picture");

    // What stands below the "---" line must not reach the fields: the list stays at two
    // ingredients without "1 Ei", and the category stays "Hauptgericht" although "Kategorie:
    // Falsch" comes later. The Gespeichert line does not end up in the steps either.
    QTest::newRow("ganze Datei") << QStringLiteral(
        "# Zucchini-Pfanne\n\nKategorie: Hauptgericht\nZeit: 30 Min\n\nZutaten:\n- 2 Zucchini\n- 200 g Feta\n\n"
        "Zubereitung:\nAnbraten.\nWürzen.\n\nGespeichert: 3. Februar 2025\nBild: Zucchini-Pfanne.jpg\nID: "
        "0123456789abcdef\n\n---\nErkannter Text:\nZutaten:\n- 1 Ei\nKategorie: Falsch\n")
                                 << QStringLiteral("Zucchini-Pfanne") << QStringLiteral("Hauptgericht")
                                 << QStringLiteral("30 Min")
                                 << QStringList{QStringLiteral("2 Zucchini"), QStringLiteral("200 g Feta")}
                                 << QStringLiteral("Anbraten.\nWürzen.") << QStringLiteral("Zucchini-Pfanne.jpg");
    // Text without one known line still gives a recipe, made of the two fallbacks and otherwise
    // empty fields.
    QTest::newRow("keine bekannte Zeile") << QStringLiteral("Nur Text\nohne Felder\n") << QStringLiteral("Notiz")
                                          << QStringLiteral("Salat") << QString() << QStringList() << QString()
                                          << QString();
    // "- 1 Apfel" is lost because no section is open yet. "Zutaten:" is recognised after trimming,
    // "-Zucker" lacks the blank after the dash, and the no-break spaces around "- Butter" are
    // trimmed away like blanks.
    QTest::newRow("Zutaten eingerückt, Strich ohne Blank, Zutat vor dem Abschnitt")
        << QStringLiteral("- 1 Apfel\n  Zutaten:  \n   - Mehl\n-Zucker\n\u00A0- Butter\u00A0\n")
        << QStringLiteral("Notiz") << QStringLiteral("Salat") << QString()
        << QStringList{QStringLiteral("Mehl"), QStringLiteral("Butter")} << QString() << QString();
    // Blank lines vanish from the steps. A Bild line is taken out without closing the section, so
    // "Drei" is still a step, while the ID line closes it and "Vier" is dropped.
    QTest::newRow("Leerzeilen und Bild im Abschnitt Zubereitung")
        << QStringLiteral("Zubereitung:\nEins\n\n\nZwei\nBild: b.jpg\nDrei\nID: x\nVier\n") << QStringLiteral("Notiz")
        << QStringLiteral("Salat") << QString() << QStringList() << QStringLiteral("Eins\nZwei\nDrei")
        << QStringLiteral("b.jpg");
    // Of two titles the later one wins. "kategorie:" and "ZUTATEN:" are not field names in this
    // spelling, so no section opens and "- a" is no ingredient.
    QTest::newRow("spätere Zeile ersetzt frühere, Großschreibung zählt")
        << QStringLiteral("# Eins\n# Zwei\nkategorie: x\nKategorie: Suppe\nZUTATEN:\n- a\n") << QStringLiteral("Zwei")
        << QStringLiteral("Suppe") << QString() << QStringList() << QString() << QString();
    // A title needs "#" followed by a blank, so "#\tx" leaves the fallback title. The tabs around
    // the Zeit line are trimmed off before it is recognised.
    QTest::newRow("Zeilen nur mit Zeilenumbruch getrimmt") << QStringLiteral("#\tx\n\tZeit: 5 Min\t\n")
                                                            << QStringLiteral("Notiz") << QStringLiteral("Salat")
                                                            << QStringLiteral("5 Min") << QStringList() << QString()
                                                            << QString();
}

void tst_RecipeBook::parse()
{
    QFETCH(QString, text);
    const QString folder = TestSupport::makeFolder(QStringLiteral("parse")) + QStringLiteral("/Salat");
    const QString path = TestSupport::writeFile(folder + QStringLiteral("/Notiz.md"), text.toUtf8());
    const std::optional<Recipe> recipe = RecipeBook::parse(path);
    QVERIFY(recipe);
    QCOMPARE(recipe->textFile, path);
    QTEST(recipe->title, "title");
    QTEST(recipe->category, "category");
    QTEST(recipe->time, "time");
    QTEST(recipe->ingredients, "ingredients");
    QTEST(recipe->steps, "steps");
    QFETCH(QString, picture);
    // The file names the picture relative to its own folder, and the recipe holds the full path.
    // No picture is written here, so parse must give the path without the picture being there.
    QCOMPARE(recipe->image, picture.isEmpty() ? std::nullopt : std::optional(folder + u'/' + picture));
    // The full text is kept unchanged, including the part below "---" and the last line break,
    // since search runs over it.
    QCOMPARE(recipe->fullText, text);
}

// Each line names a folder, a path that leads out of the recipe's folder, or nothing. None of them
// may become the recipe's image.
void tst_RecipeBook::parseTakesNoPictureOutsideItsFolder_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Wurzel") << QStringLiteral("Bild: /");
    QTest::newRow("Punkt") << QStringLiteral("Bild: .");
    QTest::newRow("zwei Punkte") << QStringLiteral("Bild: ..");
    QTest::newRow("absoluter Pfad") << QStringLiteral("Bild: /etc/passwd");
    QTest::newRow("hinauf") << QStringLiteral("Bild: ../../geheim.jpg");
    QTest::newRow("leer") << QStringLiteral("Bild: ");
}

void tst_RecipeBook::parseTakesNoPictureOutsideItsFolder()
{
    QFETCH(QString, line);
    const QString path = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("bild")) + QStringLiteral("/a.md"),
                                                (line + u'\n').toUtf8());
    const std::optional<Recipe> recipe = RecipeBook::parse(path);
    // A refused picture costs the recipe just its image; the recipe itself is still returned.
    QVERIFY(recipe);
    QCOMPARE(recipe->image, std::nullopt);
}

// The byte e4 is "ä" in Latin-1, but followed by "s" it is not valid UTF-8. The whole file is then
// refused instead of being read with replacement characters. A file that does not exist gives the
// same empty result.
void tst_RecipeBook::parseGivesNothingForNonUtf8()
{
    const QString path =
        TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("latin")) + QStringLiteral("/a.md"), "# K\xe4se\n");
    QCOMPARE(RecipeBook::parse(path), std::nullopt);
    QVERIFY(!RecipeBook::parse(TestSupport::home() + QStringLiteral("/fehlt.md")));
}

// Three files are expected out of the tree. The suffix must be ".md" in lower case, the overview
// file is left out at the top and in subfolders, and hidden files and the contents of hidden
// folders are skipped. Depth does not matter, as Tief/er/und/tiefer.md shows.
void tst_RecipeBook::textFiles()
{
    const QString root = TestSupport::makeFolder(QStringLiteral("dateien"));
    TestSupport::makeTree(root, {QStringLiteral("Salat/Gurke.md"), QStringLiteral("Salat/Gross.MD"),
                                 QStringLiteral("Salat/Rezepte-Übersicht.md"), QStringLiteral("Rezepte-Übersicht.md"),
                                 QStringLiteral(".versteckt/a.md"), QStringLiteral("Salat/.b.md"),
                                 QStringLiteral("Tief/er/und/tiefer.md"), QStringLiteral("lose.md"),
                                 QStringLiteral("Bild.jpg"), QStringLiteral("Ordner.md/")});
    const QString outside = TestSupport::makeFolder(QStringLiteral("draussen"));
    TestSupport::writeFile(outside + QStringLiteral("/fremd.md"), "# Fremd\n");
    // One link leads to a folder and one to a file, both outside the root. Neither is in the
    // expected list, so a scan stays within the folder it was given.
    QVERIFY(::symlink(outside.toUtf8().constData(), (root + QStringLiteral("/Verweis")).toUtf8().constData()) == 0);
    QVERIFY(::symlink((outside + QStringLiteral("/fremd.md")).toUtf8().constData(),
                      (root + QStringLiteral("/verweis.md")).toUtf8().constData())
            == 0);

    // Sorted here so that the comparison does not depend on the order of the scan. The sort goes
    // by character codes, which puts "lose.md" after the folders with capital letters.
    QStringList files = RecipeBook::textFiles(root);
    files.sort();
    QCOMPARE(files, (QStringList{root + QStringLiteral("/Salat/Gurke.md"), root + QStringLiteral("/Tief/er/und/tiefer.md"),
                                 root + QStringLiteral("/lose.md")}));
    // A missing folder counts as one without recipes.
    QCOMPARE(RecipeBook::textFiles(root + QStringLiteral("/fehlt")), QStringList());
}

// IDs are collected from the same kind of files that textFiles finds: the hidden folder .alt adds
// nothing, and d.md adds nothing because it is not valid UTF-8. Of a.md just 1111 counts, as the
// other IDs stand below its "---" line.
void tst_RecipeBook::existingIDs()
{
    const QString root = TestSupport::makeFolder(QStringLiteral("ids"));
    TestSupport::writeFile(root + QStringLiteral("/Salat/a.md"),
                           "# A\nID: 1111\n\n---\nErkannter Text:\nID: 2222\nID:3333\n  ID: 4444\n");
    TestSupport::writeFile(root + QStringLiteral("/Salat/b.md"), "ID:  5555 \n");
    TestSupport::writeFile(root + QStringLiteral("/.alt/c.md"), "ID: 6666\n");
    TestSupport::writeFile(root + QStringLiteral("/Salat/d.md"), "ID: \xff\n");
    // The value is whatever follows "ID: " with its one blank, untrimmed. "ID:  5555 " therefore
    // gives " 5555 " with a blank on both sides.
    QCOMPARE(RecipeBook::existingIDs(root),
             (QSet<QString>{QStringLiteral("1111"), QStringLiteral(" 5555 ")}));
}

// The list is sorted for people, not by character codes: "äpfel" comes before "Apfel 9" despite
// its umlaut and small letter, and 9 comes before 10 because digits compare as numbers. File names
// play no part, as z.md and a.md are titled against their order.
void tst_RecipeBook::load()
{
    const QString root = TestSupport::makeFolder(QStringLiteral("laden")) + QStringLiteral("/Rezepte");
    TestSupport::writeFile(root + QStringLiteral("/Salat/z.md"), "# Zucchini\n");
    TestSupport::writeFile(root + QStringLiteral("/Salat/a.md"), "# äpfel\n");
    TestSupport::writeFile(root + QStringLiteral("/Salat/b.md"), "# Apfel 10\n");
    TestSupport::writeFile(root + QStringLiteral("/Salat/c.md"), "# Apfel 9\n");
    // These bytes are not valid UTF-8, so the file is skipped without a stop: five files give a
    // status of four recipes.
    TestSupport::writeFile(root + QStringLiteral("/Salat/kaputt.md"), "\xff\xfe");
    RecipeBook book(root);
    // Constructing the book reads nothing; the status stays empty until load() runs.
    QCOMPARE(book.status(), QString());
    // Both spies are set up before the load, so they show that one load sends each signal exactly
    // once.
    QSignalSpy recipes(&book, &RecipeBook::recipesChanged);
    QSignalSpy status(&book, &RecipeBook::statusChanged);
    book.load();
    QCOMPARE(recipes.size(), 1);
    QCOMPARE(status.size(), 1);
    QStringList titles;
    for (const Recipe& recipe : book.recipes())
        titles.append(recipe.title);
    QCOMPARE(titles, (QStringList{QStringLiteral("äpfel"), QStringLiteral("Apfel 9"), QStringLiteral("Apfel 10"),
                                  QStringLiteral("Zucchini")}));
    QCOMPARE(book.status(), QStringLiteral("4 Rezepte"));

    // c.md and the unreadable file remain. The second load must replace the list instead of adding
    // to it, which brings the count from 4 down to 1.
    for (const QString& name : {QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b")})
        QVERIFY(QFile::remove(root + QStringLiteral("/Salat/") + name + QStringLiteral(".md")));
    book.load();
    QCOMPARE(book.status(), QStringLiteral("1 Rezepte"));
}

// The empty book names its folder, once: a folder called "Rezepte" is not named again
// after the word.
void tst_RecipeBook::loadOfAMissingFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::newRow("Rezepte") << QStringLiteral("Rezepte") << QStringLiteral("Noch keine Rezepte.");
    // The comparison with the word ignores case but takes the whole name, so "Meine Rezepte"
    // further down is still spelled out.
    QTest::newRow("rezepte klein") << QStringLiteral("rezepte") << QStringLiteral("Noch keine Rezepte.");
    QTest::newRow("Kochbuch") << QStringLiteral("Kochbuch") << QStringLiteral("Noch keine Rezepte in Kochbuch.");
    QTest::newRow("Meine Rezepte") << QStringLiteral("Meine Rezepte")
                                   << QStringLiteral("Noch keine Rezepte in Meine Rezepte.");
}

void tst_RecipeBook::loadOfAMissingFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, status);
    // The subfolder is never created. Loading it must end in an empty list and a friendly status,
    // not in an error.
    RecipeBook book(TestSupport::makeFolder(QStringLiteral("leer")) + u'/' + name);
    book.load();
    QVERIFY(book.recipes().isEmpty());
    QCOMPARE(book.status(), status);
}

// setFolder announces the change once and stores the path under "recipeFolder" in the shared
// defaults. It does not load: a load of the empty folder would have left a "Noch keine Rezepte"
// text in the status, which must still be empty.
void tst_RecipeBook::folderIsRemembered()
{
    RecipeBook book(QStringLiteral("/erst"));
    QSignalSpy changed(&book, &RecipeBook::folderChanged);
    const QString folder = TestSupport::makeFolder(QStringLiteral("gemerkt"));
    book.setFolder(folder);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Defaults::shared().string(QStringLiteral("recipeFolder")), folder);
    QVERIFY(book.recipes().isEmpty());
    QVERIFY(book.status().isEmpty());
}

void tst_RecipeBook::overviewText()
{
    // Sets just the fields that the overview prints; the others keep their defaults.
    const auto recipe = [](const QString& category, const QString& title, const QString& time,
                           const QStringList& ingredients) {
        Recipe r;
        r.category = category;
        r.title = title;
        r.time = time;
        r.ingredients = ingredients;
        return r;
    };
    // One ingredient more than an overview line takes, so that the cut after eight shows.
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine.append(QString::number(i));
    const QString text = RecipeBook::overviewText({
        recipe(QStringLiteral("Salat"), QStringLiteral("Gurke"), QStringLiteral("10 Min"), {QStringLiteral("Gurke")}),
        recipe(QStringLiteral("Dessert"), QStringLiteral("Pudding"), QString(), {}),
        recipe(QStringLiteral("Salat"), QStringLiteral("Bohnen"), QString(), nine),
        // Written decomposed, it still joins the "Gebäck" group, headed by its first recipe's spelling.
        recipe(QStringLiteral("Geba\u0308ck"), QStringLiteral("Kekse"), QString(), {QStringLiteral("Mehl")}),
        recipe(QStringLiteral("Gebäck"), QStringLiteral("Brezel"), QString(), {QStringLiteral("Salz")}),
    });
    // Groups and the recipes within them are sorted, whatever the order of the input: Bohnen comes
    // before Gurke although it was passed later. The number in the heading counts recipes, not
    // groups. Without a time the brackets go away, while without ingredients the dash and its
    // blank stay, as for Pudding. Of the nine numbers, 9 is cut off.
    QCOMPARE(text, QStringLiteral("# Rezepte (5)\n"
                                  "\n## Dessert\n- **Pudding** – \n"
                                  "\n## Gebäck\n- **Brezel** – Salz\n- **Kekse** – Mehl\n"
                                  "\n## Salat\n- **Bohnen** – 1, 2, 3, 4, 5, 6, 7, 8\n- **Gurke** (10 Min) – Gurke\n"));
}

// With no recipe in the folder the old overview is left untouched rather than overwritten by an
// empty one. Once a.md exists it is replaced. The heading then says 1, so the overview file does
// not count itself as a recipe, and the group name comes from the folder Salat.
void tst_RecipeBook::writeOverviewKeepsOldFileWithoutRecipes()
{
    const QString root = TestSupport::makeFolder(QStringLiteral("uebersicht"));
    const QString overview = root + QStringLiteral("/Rezepte-Übersicht.md");
    TestSupport::writeFile(overview, "alt\n");
    RecipeBook::writeOverview(root);
    QCOMPARE(TestSupport::readFile(overview), QByteArray("alt\n"));
    TestSupport::writeFile(root + QStringLiteral("/Salat/a.md"), "# A\n");
    RecipeBook::writeOverview(root);
    QCOMPARE(QString::fromUtf8(TestSupport::readFile(overview)), QStringLiteral("# Rezepte (1)\n\n## Salat\n- **A** – \n"));
}

void tst_RecipeBook::recipeTextReadsBack()
{
    // Parsed is filled by position: title, category, time, ingredients, steps. An empty time,
    // empty steps and a missing date each leave out their lines entirely, so the Bild line follows
    // straight after the last ingredient.
    const RecipeBook::Parsed parsed{QStringLiteral("Suppe"), QStringLiteral("Suppe"), QString(),
                                    {QStringLiteral("1 l Wasser")}, QString()};
    const QString text = RecipeBook::recipeText(parsed, std::nullopt, QStringLiteral("Suppe.jpg"),
                                                QStringLiteral("abc"), QStringLiteral("Zutaten:\n1 l Wasser"));
    QCOMPARE(text, QStringLiteral("# Suppe\n\nKategorie: Suppe\n\nZutaten:\n- 1 l Wasser\nBild: Suppe.jpg\nID: abc\n\n"
                                  "---\nErkannter Text:\nZutaten:\n1 l Wasser\n"));
    // The opposite case: without ingredients the "Zutaten:" heading is still written, with nothing
    // below it. The month is spelled out in German and the day has no leading zero. An empty
    // recognised text still gets its heading and a line break.
    const RecipeBook::Parsed empty{QStringLiteral("Leer"), QStringLiteral("Snack"), QStringLiteral("5 Min"), {},
                                   QStringLiteral("Essen.")};
    QCOMPARE(RecipeBook::recipeText(empty, QDate(2025, 2, 3), QStringLiteral("Leer.jpg"), QStringLiteral("id"), {}),
             QStringLiteral("# Leer\n\nKategorie: Snack\nZeit: 5 Min\n\nZutaten:\n\n\nZubereitung:\nEssen.\n\n"
                            "Gespeichert: 3. Februar 2025\nBild: Leer.jpg\nID: id\n\n---\nErkannter Text:\n\n"));
}

// "filed" goes into recipeText as it is. "read" is what storable must make of it and, equally,
// what parse must find in the file, so a change to the cleaning has to keep both sides in step.
void tst_RecipeBook::recipeFileRoundTrip_data()
{
    QTest::addColumn<RecipeBook::Parsed>("filed");
    // What a reader gets back from the file; the file holds nothing else of the fields.
    QTest::addColumn<RecipeBook::Parsed>("read");
    using P = RecipeBook::Parsed;
    const auto row = [](const char* name, const P& filed, const P& read) { QTest::newRow(name) << filed << read; };
    row("einfach", P{"Suppe", "Suppe", "20 Min", {"1 l Wasser"}, "Kochen.\nEssen."},
        P{"Suppe", "Suppe", "20 Min", {"1 l Wasser"}, "Kochen.\nEssen."});
    row("Blanks und Tabs außen", P{" Suppe\t", "\tSuppe ", " 20 Min ", {" 1 Ei ", "\t2 Eier\t"}, "  Kochen.  "},
        P{"Suppe", "Suppe", "20 Min", {"1 Ei", "2 Eier"}, "Kochen."});
    // The no-break space and the narrow no-break space are trimmed at the ends like plain blanks.
    row("geschützte und schmale Leerzeichen außen", P{QStringLiteral("\u00A0Brot\u202F"), "Brot", {}, {}, {}},
        P{"Brot", "Brot", {}, {}, {}});
    // Trimming touches the ends alone: double blanks and tabs inside a field are kept.
    row("Blanks und Tabs innen bleiben", P{"Zwei  Blanks\tTab", "Brot", "5  Min", {"1  Ei"}, "Erst\tdann"},
        P{"Zwei  Blanks\tTab", "Brot", "5  Min", {"1  Ei"}, "Erst\tdann"});
    // In fields of one line each line-break character becomes one blank, so "\r\n" leaves two: "5
    // Min". Left in place, the break in the ingredient would put "Kategorie: Fisch" on a line of
    // its own, and reading it back would change the category.
    row("Zeilenumbrüche in Feldern", P{"Zwei\nZeilen", "Brot", "5\r\nMin", {"1 Ei\nKategorie: Fisch"}, {}},
        P{"Zwei Zeilen", "Brot", "5  Min", {"1 Ei Kategorie: Fisch"}, {}});
    // Carriage return, vertical tab and form feed count as line breaks too. They turn into blanks
    // in one-line fields but into "\n" in the steps, which may have several lines.
    row("Wagenrücklauf, Tabulator senkrecht, Seitenvorschub",
        P{"A\rB", "Brot", "C\vD", {"E\fF"}, "G\rH\vI\fJ"}, P{"A B", "Brot", "C D", {"E F"}, "G\nH\nI\nJ"});
    // U+2028, U+2029 and U+0085 are treated the same way.
    row("Zeilentrenner von Unicode",
        P{QStringLiteral("A\u2028B\u0085C"), "Brot", {}, {QStringLiteral("D\u2029E")}, QStringLiteral("F\u2028G")},
        P{"A B C", "Brot", {}, {"D E"}, "F\nG"});
    row("Steuerzeichen", P{QStringLiteral("Nul") + QChar(0) + QStringLiteral("Esc\u001BBel\u0007"), "Brot", {}, {QStringLiteral("1\u007FEi")}, {}},
        P{"Nul Esc Bel", "Brot", {}, {"1 Ei"}, {}});
    // A title or category with nothing left after trimming gets a fixed word, "Rezept" or
    // "Sonstiges", so neither line is written empty. Empty ingredients are dropped from the list.
    row("leere Felder", P{" ", "\t", " ", {"", " ", "\n"}, "\n \n\t\n"}, P{"Rezept", "Sonstiges", {}, {}, {}});
    row("Schritte mit Leerzeilen und Einrückung", P{"Brot", "Brot", {}, {}, "Eins\n\n   Zwei\n\t\nDrei  "},
        P{"Brot", "Brot", {}, {}, "Eins\nZwei\nDrei"});
    // A step line that would read as a field, a heading or the "---" line gets a zero width space
    // (U+200B) in front. Without it, "---" would end the fields early and "Bild: x.jpg" would
    // compete with the real picture. The mark comes back with the steps when they are read, and
    // indentation is removed before it is set, as "  # Tipp" shows.
    row("Schritte, die wie Felder aussehen",
        P{"Brot", "Brot", {}, {}, "Bild: x.jpg\n  # Tipp\n---\nZutaten:\nID: 1\nGespeichert: heute"},
        P{"Brot", "Brot", {}, {},
          QStringLiteral("\u200BBild: x.jpg\n\u200B# Tipp\n\u200B---\n\u200BZutaten:\n\u200BID: 1\n\u200BGespeichert: heute")});
    // Half a surrogate pair cannot be written as UTF-8. It becomes U+FFFD already in storable, so
    // the cleaned value equals what the file gives back.
    row("einzelne Hälfte eines Surrogatpaars",
        P{QString(QChar(0xD83D)) + QStringLiteral("Brot"), "Brot", {}, {QStringLiteral("1 ") + QChar(0xDE00)}, {}},
        P{QStringLiteral("\uFFFDBrot"), "Brot", {}, {QStringLiteral("1 \uFFFD")}, {}});
    // Complete surrogate pairs must pass through that replacement unharmed.
    row("Emoji bleiben", P{QStringLiteral("Brot 🍞"), "Brot", {}, {QStringLiteral("1 🥚")}, {}},
        P{QStringLiteral("Brot 🍞"), "Brot", {}, {QStringLiteral("1 🥚")}, {}});
}

void tst_RecipeBook::recipeFileRoundTrip()
{
    QFETCH(RecipeBook::Parsed, filed);
    QFETCH(RecipeBook::Parsed, read);
    QCOMPARE(RecipeBook::storable(filed), read);
    const QString folder = TestSupport::makeFolder(QStringLiteral("rundweg"));
    // The raw value is passed on purpose, not the result of storable, so recipeText has to do the
    // cleaning itself. The recognised text holds a "# Titel" line, which must not replace the
    // title, because it lands below "---".
    const QString path = TestSupport::writeFile(
        folder + QStringLiteral("/Rezept.md"),
        RecipeBook::recipeText(filed, QDate(2025, 2, 3), QStringLiteral("Rezept.jpg"), QStringLiteral("0123456789abcdef"),
                               QStringLiteral("Erkannt\n# Titel\n"))
            .toUtf8());
    const std::optional<Recipe> recipe = RecipeBook::parse(path);
    QVERIFY(recipe);
    QCOMPARE(recipe->title, read.title);
    QCOMPARE(recipe->category, read.category);
    QCOMPARE(recipe->time, read.time);
    QCOMPARE(recipe->ingredients, read.ingredients);
    QCOMPARE(recipe->steps, read.steps);
    QCOMPARE(recipe->image, std::optional(folder + QStringLiteral("/Rezept.jpg")));
    // The ID that was written is found again by the scan that collects known IDs, and it is the
    // single one in the folder.
    QCOMPARE(RecipeBook::existingIDs(folder), QSet<QString>{QStringLiteral("0123456789abcdef")});
    // Filed again from what was read, the file is the same.
    QCOMPARE(RecipeBook::storable(read), read);
}

void tst_RecipeBook::safe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Schrägstrich und Doppelpunkt") << QStringLiteral("a/b:c") << QStringLiteral("a b c");
    // Each forbidden character becomes its own blank and runs are not merged, hence ten blanks
    // between x and y.
    QTest::newRow("alle zehn Zeichen") << QStringLiteral("x/:\\?%*|\"<>y") << QStringLiteral("x          y");
    // The stars turn into blanks, trimming leaves nothing, and the fallback name steps in.
    QTest::newRow("nur Sterne") << QStringLiteral("***") << QStringLiteral("Rezept");
    QTest::newRow("leer") << QString() << QStringLiteral("Rezept");
    QTest::newRow("Blanks und Tabs außen") << QStringLiteral("\t\u00A0 Suppe \t") << QStringLiteral("Suppe");
    // A name is cut to 70 characters.
    QTest::newRow("100 Zeichen") << QString(100, u'x') << QString(70, u'x');
    // Characters are counted as a reader sees them: "A" with its combining mark counts once. 50 of
    // these leave room for 20 of the 30 x, although the result has 120 UTF-16 units.
    QTest::newRow("Umlaute als ein Zeichen") << QStringLiteral("A\u0308").repeated(50) + QString(30, u'x')
                                             << QStringLiteral("A\u0308").repeated(50) + QString(20, u'x');
    // One blank for "\n", and two for "\r" and the control character after it.
    QTest::newRow("Zeilenumbruch und Steuerzeichen") << QStringLiteral("Zwei\nZeilen\r\u0007Ende")
                                                     << QStringLiteral("Zwei Zeilen  Ende");
    QTest::newRow("Tab in der Mitte") << QStringLiteral("Ofen\tgemüse") << QStringLiteral("Ofen gemüse");
    // Dots at the start are removed. With one, the file would be hidden, and textFiles would skip
    // it.
    QTest::newRow("Punkt am Anfang") << QStringLiteral(".Geheim") << QStringLiteral("Geheim");
    QTest::newRow("nur Punkte") << QStringLiteral("...") << QStringLiteral("Rezept");
    // Dots and blanks are stripped from the front in any mixture, until the first other character.
    QTest::newRow("Punkte und Blank") << QStringLiteral(". . Torte") << QStringLiteral("Torte");
    // 70 family emoji take 1750 bytes; the name is cut between them.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    // One family takes 25 bytes in UTF-8: four emoji of 4 bytes and three joiners of 3. So 200 /
    // 25 = 8 families remain, and the byte limit is reached long before 70 characters.
    QTest::newRow("70 Emoji") << family.repeated(70) << family.repeated(200 / family.toUtf8().size());
}

void tst_RecipeBook::safe()
{
    QFETCH(QString, name);
    const QString result = RecipeBook::safe(name);
    QTEST(result, "expected");
    // Besides the 70 characters there is a limit of 200 bytes, checked for each row. It leaves
    // room for a suffix within the 255 bytes that common file systems allow for a name.
    QVERIFY(result.toUtf8().size() <= 200);
}

// The short hash is the start of the SHA-256 digest over the UTF-8 bytes: 8 bytes, written as 16
// small hex digits.
void tst_RecipeBook::shortHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("ba7816bf8f01cfea");
    QTest::newRow("leer") << QString() << QStringLiteral("e3b0c44298fc1c14");
    // Computed from the two UTF-8 bytes of "ä", so hashing the Latin-1 or UTF-16 form would fail
    // here.
    QTest::newRow("Umlaut als UTF-8") << QStringLiteral("ä") << QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("\xc3\xa4"), QCryptographicHash::Sha256).left(8).toHex());
}

void tst_RecipeBook::shortHash()
{
    QFETCH(QString, text);
    QTEST(RecipeBook::shortHash(text), "hash");
}

// The query is split at blanks, and each word must occur somewhere in the text, in any order and
// any case. A query without words asks for nothing and so matches. Umlauts are letters of their
// own: "Apfel" does not find "Äpfel".
void tst_RecipeBook::matches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("expected");
    QTest::newRow("leer") << QString() << true;
    QTest::newRow("nur Blanks") << QStringLiteral("   ") << true;
    QTest::newRow("beide Wörter, andere Schreibung") << QStringLiteral("mehl ZUCKER") << true;
    QTest::newRow("umgekehrte Reihenfolge") << QStringLiteral("zucker   Mehl") << true;
    QTest::newRow("ein Wort fehlt") << QStringLiteral("mehl salz") << false;
    QTest::newRow("Umlaut zählt") << QStringLiteral("Apfel") << false;
    QTest::newRow("mit Umlaut") << QStringLiteral("äPFEL") << true;
    // A tab does not separate words, so this is one word with a tab inside, which the text does
    // not contain.
    QTest::newRow("Tab trennt nicht") << QStringLiteral("mehl\tzucker") << false;
    QTest::newRow("erkannter Text zählt") << QStringLiteral("instagram") << true;
}

void tst_RecipeBook::matches()
{
    Recipe recipe;
    // The full text alone is set, while title and ingredients stay empty, so the matches must come
    // from here, including the part below "---".
    recipe.fullText = QStringLiteral("# Kuchen\nZutaten:\n- Mehl\n- Zucker\n- Äpfel\n---\nInstagram");
    QFETCH(QString, query);
    QTEST(recipe.matches(query), "expected");
}

// This order goes by character codes and, unlike the order of titles after load(), knows no
// language: capitals come before small letters, and "Ä" (U+00C4) comes after "z" (U+007A).
void tst_RecipeBook::plainOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("Großbuchstaben zuerst") << QStringLiteral("Zucchini") << QStringLiteral("apfel") << -1;
    QTest::newRow("Umlaut nach z") << QStringLiteral("apfel") << QStringLiteral("Äpfel") << -1;
    QTest::newRow("Umlaut nach Z") << QStringLiteral("Äpfel") << QStringLiteral("Zucchini") << 1;
    // A letter with a combining mark equals its composed form, so both spellings count as the same
    // string.
    QTest::newRow("kanonisch gleich") << QStringLiteral("A\u0308") << QStringLiteral("Ä") << 0;
    QTest::newRow("Präfix zuerst") << QStringLiteral("Salat") << QStringLiteral("Salate") << -1;
    // By code points, not UTF-16 units: U+1F600 follows U+FF21.
    QTest::newRow("Codepunkte, nicht UTF-16") << QStringLiteral("😀") << QStringLiteral("\uFF21") << 1;
}

// Compared both ways round, as sorting needs an order that flips its sign when the sides are
// swapped. The results must be exactly -1, 0 or 1, not just of the right sign.
void tst_RecipeBook::plainOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(RecipeBook::plainOrder(a, b), order);
    QCOMPARE(RecipeBook::plainOrder(b, a), -order);
}

// The test class is declared in a .cpp file, so the .moc file generated for it has to be included
// here; without it the class has no meta-object code to link.
ORVALIS_TEST_GUILESS_MAIN(tst_RecipeBook)
#include "tst_RecipeBook.moc"
