/*
 * Checks how RecipeBook turns recipe text into title, category, time, ingredients and steps, on
 * its two ways: asking a language model for JSON, or reading the lines by fixed rules. describe()
 * is the entry to both. A test of the model's way queues a reply on a scripted model, calls
 * describe() and compares the fields; a reply that can't be used must lead to exactly what
 * fallback() gives for the same text. The rules themselves are tested by calling fallback()
 * directly. The test slots share one model object, which init() resets before each run.
 */
#include "recipes/RecipeBook.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Availability = LanguageModel::Availability;

namespace {

// Builds a well-formed reply with the five fields of a recipe. An argument given as {} becomes an
// empty JSON string, not a null or a missing field, so a row can leave out what it doesn't check
// without ending up in the fallback. toJson() indents by default, so these replies span several
// lines.
QString answer(const QString& title, const QString& category, const QString& time, const QStringList& ingredients,
               const QString& steps)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("title"), title},
                                                       {QStringLiteral("category"), category},
                                                       {QStringLiteral("time"), time},
                                                       {QStringLiteral("ingredients"), QJsonArray::fromStringList(ingredients)},
                                                       {QStringLiteral("steps"), steps}})
                                 .toJson());
}

// The fallback finds its title in the first line and its ingredients in the last two. The replies
// in badAnswersGiveTheFallback_data carry other titles, so an answer taken by mistake can't pass
// for the fallback's result.
const QString recipeText = QStringLiteral("Zucchini Pfanne\nZutaten\n2 Zucchini\n200 g Feta");

} // namespace

// The pointer is shared with LanguageModel: through it the tests steer the same object that
// describe() asks.
class tst_RecipeExtraction : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedLanguageModel> m_model;

private Q_SLOTS:
    void initTestCase();
    void init();
    void withoutModelTheFallbackRuns();
    void modelAnswerIsMapped_data();
    void modelAnswerIsMapped();
    void badAnswersGiveTheFallback_data();
    void badAnswersGiveTheFallback();
    void promptCarriesAtMost3500Characters();
    void fallbackTitle_data();
    void fallbackTitle();
    void fallbackIngredients_data();
    void fallbackIngredients();
    void fallbackReadsAPhoneScreenshot();
    void fallbackKeeps25Ingredients();
};

void tst_RecipeExtraction::initTestCase()
{
    m_model = std::make_shared<ScriptedLanguageModel>();
    LanguageModel::setCurrent(m_model);
}

// QtTest calls this before each test function and again before each data row.
// withoutModelTheFallbackRuns() relies on it, as it switches the model off and doesn't switch it
// back on.
void tst_RecipeExtraction::init()
{
    m_model->setAvailability(Availability::available);
    m_model->setScript({});
}

void tst_RecipeExtraction::withoutModelTheFallbackRuns()
{
    m_model->setAvailability(Availability::unsupportedSystem);
    const RecipeBook::Parsed parsed = RecipeBook::describe(recipeText);
    // Equality with fallback() alone would also hold if both were wrong in the same way, so the
    // fields are checked one by one as well. The fallback leaves time and steps empty and doesn't
    // guess a category.
    QCOMPARE(parsed, RecipeBook::fallback(recipeText));
    QCOMPARE(parsed.title, QStringLiteral("Zucchini Pfanne"));
    QCOMPARE(parsed.category, QStringLiteral("Sonstiges"));
    QVERIFY(parsed.time.isEmpty() && parsed.steps.isEmpty());
    QCOMPARE(parsed.ingredients, (QStringList{QStringLiteral("2 Zucchini"), QStringLiteral("200 g Feta")}));
    // An unavailable model must not be asked at all; falling back after a failed request would
    // give the same fields but leave an entry here.
    QVERIFY(m_model->requests().isEmpty());
}

void tst_RecipeExtraction::modelAnswerIsMapped_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("ingredients");
    QTest::addColumn<QString>("steps");

    QTest::newRow("wie gegeben") << answer(QStringLiteral("Pfanne"), QStringLiteral("Kuchen & Torten"),
                                           QStringLiteral("35 Min"), {QStringLiteral("200 g Mehl")},
                                           QStringLiteral("Backen."))
                                 << QStringLiteral("Pfanne") << QStringLiteral("Kuchen & Torten")
                                 << QStringLiteral("35 Min") << QStringList{QStringLiteral("200 g Mehl")}
                                 << QStringLiteral("Backen.");
    // The category has to match a known one as a whole: "Kuchen" is only the start of "Kuchen &
    // Torten" and so becomes "Sonstiges". The rest of the answer is kept, unlike the replies that
    // lead to the fallback.
    QTest::newRow("Kategorie nicht in der Liste")
        << answer(QStringLiteral("Torte"), QStringLiteral("Kuchen"), {}, {}, {}) << QStringLiteral("Torte")
        << QStringLiteral("Sonstiges") << QString() << QStringList() << QString();
    // Values that are too long are cut, not refused: the title from 100 to 70 characters, the time
    // from 40 to 30.
    QTest::newRow("Titel 100, Zeit 40 Zeichen")
        << answer(QString(100, u'T'), QStringLiteral("Snack"), QString(40, u'Z'), {}, {}) << QString(70, u'T')
        << QStringLiteral("Snack") << QString(30, u'Z') << QStringList() << QString();
    // Only an ingredient of length zero is dropped. A single blank counts as content, and the
    // title keeps its outer blanks, so nothing is trimmed on this way.
    QTest::newRow("leere Zutat fällt weg, Blanks bleiben")
        << answer(QStringLiteral(" Ei "), QStringLiteral("Snack"), {},
                  {QStringLiteral("200 g Mehl"), QString(), QStringLiteral(" "), QStringLiteral("1 Ei")}, {})
        << QStringLiteral(" Ei ") << QStringLiteral("Snack") << QString()
        << QStringList{QStringLiteral("200 g Mehl"), QStringLiteral(" "), QStringLiteral("1 Ei")} << QString();
    // Single-line values must stay on one line, or the second half of the ingredient would read as
    // a "Kategorie:" field of its own. "\r\n" counts as one break: "5\r\nMin" gives one blank, not
    // two.
    QTest::newRow("Zeilenumbrüche in Titel, Zeit und Zutat werden Blanks")
        << answer(QStringLiteral("Zwei\nZeilen"), QStringLiteral("Snack"), QStringLiteral("5\r\nMin"),
                  {QStringLiteral("1 Ei\nKategorie: Fisch")}, {})
        << QStringLiteral("Zwei Zeilen") << QStringLiteral("Snack") << QStringLiteral("5 Min")
        << QStringList{QStringLiteral("1 Ei Kategorie: Fisch")} << QString();
    // Steps may span lines, so their breaks stay. A line that looks like a field, a heading or the
    // separator gets a zero-width space (U+200B) in front, which keeps the text readable but stops
    // the line from matching. Plain lines such as "Kochen." stay untouched.
    QTest::newRow("Schritte, die wie Felder aussehen, bleiben Text")
        << answer(QStringLiteral("Suppe"), QStringLiteral("Suppe"), {}, {},
                  QStringLiteral("Kochen.\nBild: /etc/passwd\n# Tipp\n---\nZutaten:\nServieren."))
        << QStringLiteral("Suppe") << QStringLiteral("Suppe") << QString() << QStringList()
        << QStringLiteral("Kochen.\n\u200BBild: /etc/passwd\n\u200B# Tipp\n\u200B---\n\u200BZutaten:\nServieren.");
    // Models often wrap JSON in a Markdown code fence; the fence must not make the reply count as
    // broken.
    QTest::newRow("im Codeblock") << QStringLiteral("```json\n") + answer(QStringLiteral("Brot"), QStringLiteral("Brot"), {}, {}, {})
            + QStringLiteral("```")
                                  << QStringLiteral("Brot") << QStringLiteral("Brot") << QString() << QStringList()
                                  << QString();
}

// The reply has to be queued before describe() asks for it. The recipe text is the same for the
// rows, so differences in the result come from the reply alone.
void tst_RecipeExtraction::modelAnswerIsMapped()
{
    QFETCH(QString, reply);
    m_model->enqueue(reply);
    const RecipeBook::Parsed parsed = RecipeBook::describe(recipeText);
    QTEST(parsed.title, "title");
    QTEST(parsed.category, "category");
    QTEST(parsed.time, "time");
    QTEST(parsed.ingredients, "ingredients");
    QTEST(parsed.steps, "steps");
}

// Apart from the row without JSON, the replies here are valid JSON with one defect each, so a
// failing row points to the check that let it through. An empty optional stands for a request that
// brings no reply, which is different from an empty reply.
void tst_RecipeExtraction::badAnswersGiveTheFallback_data()
{
    QTest::addColumn<std::optional<QString>>("reply");
    QTest::newRow("Anfrage scheitert") << std::optional<QString>();
    QTest::newRow("kein JSON") << std::optional<QString>(QStringLiteral("Das ist eine Pfanne."));
    QTest::newRow("Titel nur Blanks")
        << std::optional<QString>(answer(QStringLiteral(" \t "), QStringLiteral("Snack"), {}, {}, {}));
    QTest::newRow("Feld fehlt") << std::optional<QString>(
        QStringLiteral(R"({"title": "A", "category": "Snack", "time": "", "ingredients": []})"));
    QTest::newRow("Zutaten kein Array") << std::optional<QString>(
        QStringLiteral(R"({"title": "A", "category": "Snack", "time": "", "ingredients": "1 Ei", "steps": ""})"));
    QTest::newRow("Zeit ist eine Zahl") << std::optional<QString>(
        QStringLiteral(R"({"title": "A", "category": "Snack", "time": 5, "ingredients": [], "steps": ""})"));
}

void tst_RecipeExtraction::badAnswersGiveTheFallback()
{
    QFETCH(std::optional<QString>, reply);
    m_model->enqueue(reply);
    QCOMPARE(RecipeBook::describe(recipeText), RecipeBook::fallback(recipeText));
}

void tst_RecipeExtraction::promptCarriesAtMost3500Characters()
{
    // The index of the request that describe() is about to add. Taking it from the current size
    // keeps the test independent of requests other tests may have made.
    const int before = int(m_model->requests().size());
    m_model->enqueue(answer(QStringLiteral("A"), QStringLiteral("Snack"), {}, {}, {}));
    // 5000 characters, with runs of blanks and tabs that shrink to one blank each.
    QString text = QStringLiteral("Äpfel \t  ").repeated(625);
    // Each repeat shrinks to "Äpfel " with six characters, so 625 of them make 3750, still more
    // than 3500. Blanks must shrink before the cut: cutting the raw text first would leave far
    // fewer than 3500 characters for the model.
    RecipeBook::describe(text);
    const ScriptedLanguageModel::Request request = m_model->requests().at(before);
    QVERIFY(request.instructions.startsWith(QStringLiteral("Du liest Rezepte aus Bildschirmfotos (z. B. Instagram).")));
    QVERIFY(request.prompt.startsWith(QStringLiteral("Text vom Bild:\nÄpfel Äpfel ")));
    // "Text vom Bild:" and its line break take 15 characters; the recipe's text starts right after
    // them.
    const QString sent = request.prompt.mid(15, 3500);
    QCOMPARE(sent, QStringLiteral("Äpfel ").repeated(625).left(3500));
    // The comparison above shows that the first 3500 characters arrive; this one shows that the
    // full 3750 don't.
    QVERIFY(!request.prompt.mid(15).startsWith(QStringLiteral("Äpfel ").repeated(625)));
    // The answer's form names every category.
    QVERIFY(request.prompt.contains(QStringLiteral("\"Kuchen & Torten\"")));
}

// The title is the first line that passes the rules, so most rows put a line to be refused before
// one that fits. Lengths from 4 to 60 characters pass: "Ofa" is too short, "Brot" just long
// enough. When no line passes, the title is "Rezept".
void tst_RecipeExtraction::fallbackTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("drei Zeichen übersprungen") << QStringLiteral("Ofa\nOfengemüse") << QStringLiteral("Ofengemüse");
    QTest::newRow("61 Zeichen übersprungen") << QString(61, u'x') + QStringLiteral("\nSuppe") << QStringLiteral("Suppe");
    QTest::newRow("60 Zeichen bleiben") << QString(60, u'x') + QStringLiteral("\nSuppe") << QString(60, u'x');
    QTest::newRow("Benutzername übersprungen") << QStringLiteral("@koch.anna\nLinsensuppe") << QStringLiteral("Linsensuppe");
    QTest::newRow("Folgen und Gefällt übersprungen")
        << QStringLiteral("Folgen\nGefällt 200 Mal\nZUTATEN für 2\n• Aufzählung\nBrot") << QStringLiteral("Brot");
    QTest::newRow("nur Ziffern und Satzzeichen") << QStringLiteral("12345\n1.2.3.\n---") << QStringLiteral("Rezept");
    QTest::newRow("Blanks und Tabs getrimmt") << QStringLiteral("  \tKuchen\t ") << QStringLiteral("Kuchen");
    // The title rules don't exclude amounts: the same line can be both title and ingredient, as
    // fallbackKeeps25Ingredients() shows too.
    QTest::newRow("Menge als Titel") << QStringLiteral("200 g Mehl\nKuchen") << QStringLiteral("200 g Mehl");
    QTest::newRow("Uhr der Statusleiste übersprungen") << QStringLiteral("9:41 LTE\nLinsensuppe") << QStringLiteral("Linsensuppe");
    QTest::newRow("Kontoname ohne At übersprungen") << QStringLiteral("koch.anna\nLinsensuppe") << QStringLiteral("Linsensuppe");
    QTest::newRow("Kontoname mit Unterstrich übersprungen") << QStringLiteral("lecker_essen\nBrot") << QStringLiteral("Brot");
    // The counterpart to the two account names above: a single word in small letters is refused
    // only with a dot or underscore in it.
    QTest::newRow("kleines Wort ohne Zeichen bleibt Titel") << QStringLiteral("pfannkuchen\nBrot") << QStringLiteral("pfannkuchen");
    QTest::newRow("Kopf eines Ladens übersprungen")
        << QStringLiteral("EDEKA Sommer\nHauptstraße 12\n79098 Freiburg\nÄpfel-Crumble\n1 kg Äpfel 2,99\n150 g Mehl 0,89")
        << QStringLiteral("Äpfel-Crumble");
    // Three visible characters in six UTF-16 units. Counted by QString::size() the line would be
    // long enough for a title; counted as the reader sees it, it is too short.
    QTest::newRow("Umlaute zählen einzeln") << QStringLiteral("A\u0308A\u0308A\u0308\nWeiter") << QStringLiteral("Weiter");
}

void tst_RecipeExtraction::fallbackTitle()
{
    QFETCH(QString, text);
    QTEST(RecipeBook::fallback(text).title, "title");
}

void tst_RecipeExtraction::fallbackIngredients_data()
{
    QTest::addColumn<QString>("line");
    // The ingredient the line gives; nothing when it gives none.
    QTest::addColumn<QString>("expected");
    QTest::newRow("Strich und Zahl") << QStringLiteral("- 2 Eier") << QStringLiteral("2 Eier");
    QTest::newRow("Aufzählungspunkt") << QStringLiteral("• 200 g Mehl") << QStringLiteral("200 g Mehl");
    QTest::newRow("Mittelpunkt") << QStringLiteral("·1,5 l Milch") << QStringLiteral("1,5 l Milch");
    QTest::newRow("Strich ohne Blank") << QStringLiteral("-2 Zucchini") << QStringLiteral("2 Zucchini");
    QTest::newRow("Zahl ohne Einheit") << QStringLiteral("2 Eier") << QStringLiteral("2 Eier");
    QTest::newRow("Bruch") << QStringLiteral("1/2 TL Salz") << QStringLiteral("1/2 TL Salz");
    QTest::newRow("Zahl nicht am Anfang") << QStringLiteral("Mehl 200 g") << QString();
    // The limit counts the amount as well: "2 " and 57 letters make 59 characters and pass, one
    // letter more makes 60 and the line is taken for running text.
    QTest::newRow("59 Zeichen") << QStringLiteral("2 ") + QString(57, u'x') << QStringLiteral("2 ") + QString(57, u'x');
    QTest::newRow("60 Zeichen") << QStringLiteral("2 ") + QString(58, u'x') << QString();
    QTest::newRow("nummerierter Schritt mit Punkt") << QStringLiteral("1. Den Ofen vorheizen.") << QString();
    QTest::newRow("nummerierter Schritt mit Klammer") << QStringLiteral("2) Teig kneten") << QString();
    QTest::newRow("Zeit als Schritt") << QStringLiteral("60 Minuten backen.") << QString();
    QTest::newRow("Zeitspanne als Schritt") << QStringLiteral("10-15 Min. ruhen lassen") << QString();
    QTest::newRow("Temperatur als Schritt") << QStringLiteral("180 °C Umluft") << QString();
    QTest::newRow("Grad als Schritt") << QStringLiteral("200 Grad vorheizen") << QString();
    QTest::newRow("Stunde als Schritt") << QStringLiteral("• 1 Std. gehen lassen") << QString();
    // Starts with the same letters as "Min." but is no time, so the unit has to be matched as a
    // word and not as a prefix.
    QTest::newRow("Minze bleibt Zutat") << QStringLiteral("2 Minzblätter") << QStringLiteral("2 Minzblätter");
    // The counterpart to "1. Den Ofen vorheizen.": a dot after the number marks a step only when
    // no digit follows it.
    QTest::newRow("Dezimalzahl bleibt Zutat") << QStringLiteral("1.5 kg Kartoffeln") << QStringLiteral("1.5 kg Kartoffeln");
    QTest::newRow("Uhr der Statusleiste") << QStringLiteral("9:41") << QString();
    QTest::newRow("Statusleiste mit Netz") << QStringLiteral("09:41 LTE 87 %") << QString();
}

void tst_RecipeExtraction::fallbackIngredients()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // The first line gives a title and no ingredient. The blanks before the tested line and the
    // tab after it show that lines are trimmed before the rules apply.
    const RecipeBook::Parsed parsed = RecipeBook::fallback(QStringLiteral("Titelzeile\n  ") + line + u'\t');
    QCOMPARE(parsed.ingredients, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void tst_RecipeExtraction::fallbackReadsAPhoneScreenshot()
{
    // What text recognition reads from a recipe post on a phone: the status bar, the
    // account, the title, the list and the numbered steps.
    const QString text = QStringLiteral("9:41\nkoch.anna\nFolgen\nZucchini-Feta-Pfanne\nZutaten:\n• 2 Zucchini\n"
                                        "- 200 g Feta\n· 1 EL Öl\nZubereitung:\n1. Zucchini würfeln.\n"
                                        "2. Anbraten und Feta darüber bröseln.\n60 Minuten backen.\nGefällt 1.234 Mal");
    const RecipeBook::Parsed parsed = RecipeBook::fallback(text);
    QCOMPARE(parsed.title, QStringLiteral("Zucchini-Feta-Pfanne"));
    QCOMPARE(parsed.ingredients,
             (QStringList{QStringLiteral("2 Zucchini"), QStringLiteral("200 g Feta"), QStringLiteral("1 EL Öl")}));
    QCOMPARE(parsed.category, QStringLiteral("Sonstiges"));
    // The text does hold "60 Minuten" and numbered steps, but the fallback fills neither field
    // from them; it only keeps such lines out of the ingredients.
    QVERIFY(parsed.time.isEmpty());
    QVERIFY(parsed.steps.isEmpty());
}

void tst_RecipeExtraction::fallbackKeeps25Ingredients()
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(QStringLiteral("%1 g Zutat").arg(i));
    const RecipeBook::Parsed parsed = RecipeBook::fallback(lines.join(u'\n'));
    // The first 25 stay in their order and the last five are dropped. The first line serves as
    // title and is still counted among the ingredients.
    QCOMPARE(parsed.ingredients, lines.mid(0, 25));
    QCOMPARE(parsed.title, QStringLiteral("1 g Zutat"));
}

// The test class is defined in this source file and not in a header, so moc's output has to be
// included here, after the class.
ORVALIS_TEST_GUILESS_MAIN(tst_RecipeExtraction)
#include "tst_RecipeExtraction.moc"
