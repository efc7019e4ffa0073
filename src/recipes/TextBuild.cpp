#include "recipes/TextBuild.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The weights of the signs, and what a side needs to count.
constexpr int kPricedLinesMost = 3;
constexpr int kTotal = 2;
constexpr int kPayment = 2;
constexpr int kTaxLetters = 2;
constexpr int kTax = 2;
constexpr int kTillNumber = 3;
constexpr int kDateWithTime = 2;
constexpr int kShopHeader = 1;
constexpr int kReceiptLeast = 3;

constexpr int kIngredientLinesMost = 4;
constexpr int kIngredientHeading = 2;
constexpr int kMethodHeading = 2;
constexpr int kSteps = 2;
constexpr int kMethodLinesMost = 2;
constexpr int kTime = 1;
constexpr int kServing = 1;
constexpr int kTemperature = 1;
constexpr int kRecipeLeast = 5;

// The header of a shop stands in its first lines.
constexpr int kHeaderLines = 5;
// An ingredient is named in a few words; a longer line is a sentence of the method.
constexpr int kIngredientWords = 8;
// A heading stands alone, or with a few words after it.
constexpr int kHeadingTail = 4;
// A heading this long is known with one letter misread; shorter ones only as written.
constexpr qsizetype kFuzzyHeading = 6;

// One word of a line: as read, and in lower case without the marks around it
// (quotes, brackets, stops, colons, bars, bullets); signs of measure stay ("°c", "%",
// "€"). A word of marks only has an empty core.
struct Word {
    QStringView raw;
    QString core;
};

bool isFraction(QChar c)
{
    return (c >= u'\u00BC' && c <= u'\u00BE') || (c >= u'\u2150' && c <= u'\u215E');
}

bool keepsAtEdge(QChar c)
{
    return c.isLetterOrNumber() || c == u'°' || c == u'%' || c == u'€' || c == u'$' || c == u'£' || isFraction(c);
}

std::vector<Word> wordsOf(QStringView line)
{
    std::vector<Word> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !line.at(i).isSpace())
            ++i;
        if (i == start)
            break;
        const QStringView raw = line.mid(start, i - start);
        qsizetype from = 0;
        qsizetype to = raw.size();
        while (from < to && !keepsAtEdge(raw.at(from)))
            ++from;
        while (to > from && !keepsAtEdge(raw.at(to - 1)))
            --to;
        words.push_back(Word{raw, raw.mid(from, to - from).toString().toLower()});
    }
    return words;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The length of the quantity at the start of a text: "2", "1,5", "0.5", "1/2", "½",
// "1½", "10-15"; 0 when none begins it.
qsizetype quantityLength(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && isFraction(text.at(0)))
        return 1;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && isDigit(text.at(i)))
            ++i;
        return i > from;
    };
    const auto part = [&] {
        if (i + 1 < text.size() && (text.at(i) == u',' || text.at(i) == u'.' || text.at(i) == u'/')
            && isDigit(text.at(i + 1))) {
            ++i;
            digits();
        }
    };
    if (!digits())
        return 0;
    part();
    if (i < text.size() && isFraction(text.at(i)))
        ++i;
    if (i + 1 < text.size() && (text.at(i) == u'-' || text.at(i) == u'–') && isDigit(text.at(i + 1))) {
        ++i;
        digits();
        part();
    }
    return i;
}

bool isQuantity(const QString& core)
{
    return !core.isEmpty() && quantityLength(core) == core.size();
}

bool startsWithDigit(const QString& core)
{
    return !core.isEmpty() && (isDigit(core.at(0)) || isFraction(core.at(0)));
}

bool isLetterWord(const QString& core)
{
    return core.size() >= 2 && core.at(0).isLetter();
}

// An amount as a till prints it: "3,49", "-1,50", "21.93", "1.234,56", with its
// currency written on ("3,49€", "€3,49", "$0.99"); no date ("24.11.2026"), no time, no
// number of one or three decimals.
bool isAmount(QStringView raw)
{
    qsizetype from = 0;
    qsizetype to = raw.size();
    while (from < to && (raw.at(from) == u'(' || raw.at(from) == u'*'))
        ++from;
    while (to > from && (raw.at(to - 1) == u')' || raw.at(to - 1) == u'*' || raw.at(to - 1) == u':' || raw.at(to - 1) == u';'))
        --to;
    QStringView text = raw.mid(from, to - from);
    for (const QStringView currency : {QStringView(u"€"), QStringView(u"$"), QStringView(u"£"), QStringView(u"eur"),
                                       QStringView(u"chf")}) {
        if (text.startsWith(currency, Qt::CaseInsensitive))
            text = text.mid(currency.size());
        else if (text.endsWith(currency, Qt::CaseInsensitive))
            text.chop(currency.size());
    }
    if (!text.isEmpty() && (text.at(0) == u'-' || text.at(0) == u'+'))
        text = text.mid(1);
    if (text.size() < 4)
        return false;
    const QChar mark = text.at(text.size() - 3);
    if ((mark != u',' && mark != u'.') || !isDigit(text.at(text.size() - 2)) || !isDigit(text.back()))
        return false;
    const QStringView whole = text.first(text.size() - 3);
    if (whole.isEmpty() || !isDigit(whole.at(0)))
        return false;
    // Digits alone, or groups of three set apart by the other mark ("1.234,56").
    qsizetype run = 0;
    bool grouped = false;
    for (const QChar c : whole) {
        if (isDigit(c)) {
            ++run;
            continue;
        }
        if (c == mark || (c != u'.' && c != u',' && c != u'\''))
            return false;
        if (run == 0 || run > 3 || (grouped && run != 3))
            return false;
        grouped = true;
        run = 0;
    }
    return grouped ? run == 3 : run <= 6;
}

const QSet<QString>& ingredientUnits()
{
    static const QSet<QString> units{
        u"g"_s,      u"gr"_s,     u"kg"_s,     u"mg"_s,     u"ml"_s,      u"l"_s,       u"cl"_s,
        u"dl"_s,     u"el"_s,     u"tl"_s,     u"msp"_s,    u"prise"_s,   u"prisen"_s,  u"stk"_s,
        u"stück"_s,  u"pck"_s,    u"päckchen"_s, u"packung"_s, u"pkg"_s,   u"becher"_s,  u"dose"_s,
        u"dosen"_s,  u"tasse"_s,  u"tassen"_s, u"bund"_s,   u"zehe"_s,    u"zehen"_s,   u"scheibe"_s,
        u"scheiben"_s, u"würfel"_s, u"glas"_s, u"handvoll"_s, u"cup"_s,   u"cups"_s,    u"tbsp"_s,
        u"tsp"_s,    u"oz"_s,     u"lb"_s,     u"lbs"_s,    u"can"_s,     u"cans"_s,    u"pinch"_s,
        u"clove"_s,  u"cloves"_s, u"tablespoon"_s, u"tablespoons"_s, u"teaspoon"_s, u"teaspoons"_s,
    };
    return units;
}

const QSet<QString>& timeUnits()
{
    static const QSet<QString> units{
        u"min"_s,   u"mins"_s,  u"minute"_s, u"minuten"_s, u"minutes"_s, u"std"_s, u"stunde"_s,
        u"stunden"_s, u"h"_s,   u"hour"_s,   u"hours"_s,   u"hr"_s,      u"hrs"_s, u"sek"_s,
        u"sekunden"_s, u"sec"_s, u"seconds"_s,
    };
    return units;
}

const QSet<QString>& heatUnits()
{
    static const QSet<QString> units{u"°"_s, u"°c"_s, u"°f"_s, u"grad"_s};
    return units;
}

// What a weight or a volume is measured in: an amount before it is no price.
const QSet<QString>& measureUnits()
{
    static const QSet<QString> units{u"mg"_s, u"g"_s, u"kg"_s, u"ml"_s, u"cl"_s, u"dl"_s, u"l"_s,
                                     u"kcal"_s, u"kj"_s, u"%"_s, u"std"_s, u"h"_s, u"min"_s, u"stunden"_s,
                                     u"minuten"_s, u"°c"_s, u"°"_s, u"grad"_s};
    return units;
}

const QSet<QString>& servingWords()
{
    static const QSet<QString> words{
        u"personen"_s, u"person"_s,   u"pers"_s,     u"portionen"_s, u"portion"_s, u"port"_s,
        u"stück"_s,    u"stücke"_s,   u"blech"_s,    u"bleche"_s,    u"servings"_s, u"serving"_s,
        u"people"_s,   u"persons"_s,  u"portions"_s,
    };
    return words;
}

const QSet<QString>& cookingVerbs()
{
    static const QSet<QString> verbs{
        u"kochen"_s,     u"backen"_s,      u"braten"_s,     u"anbraten"_s,   u"rühren"_s,     u"verrühren"_s,
        u"umrühren"_s,   u"unterrühren"_s, u"einrühren"_s,  u"mischen"_s,    u"vermischen"_s, u"vermengen"_s,
        u"schneiden"_s,  u"würfeln"_s,     u"hacken"_s,     u"schälen"_s,    u"garen"_s,      u"köcheln"_s,
        u"dünsten"_s,    u"andünsten"_s,   u"erhitzen"_s,   u"schmelzen"_s,  u"kneten"_s,     u"vorheizen"_s,
        u"hinzufügen"_s, u"hinzugeben"_s,  u"zugeben"_s,    u"dazugeben"_s,  u"würzen"_s,     u"abschmecken"_s,
        u"servieren"_s,  u"anrichten"_s,   u"bestreuen"_s,  u"belegen"_s,    u"halbieren"_s,  u"pürieren"_s,
        u"aufkochen"_s,  u"abgießen"_s,    u"abtropfen"_s,  u"verteilen"_s,  u"einfetten"_s,  u"unterheben"_s,
        u"aufschlagen"_s, u"schlagen"_s,   u"ruhen"_s,      u"abkühlen"_s,   u"frittieren"_s, u"grillen"_s,
        u"rösten"_s,     u"blanchieren"_s, u"marinieren"_s, u"füllen"_s,     u"ablöschen"_s,  u"reiben"_s,
        u"zerlassen"_s,  u"bestreichen"_s, u"gießen"_s,     u"mixen"_s,      u"koche"_s,      u"backe"_s,
        u"brate"_s,      u"rühre"_s,       u"schneide"_s,   u"mische"_s,     u"gib"_s,        u"stir"_s,
        u"bake"_s,       u"boil"_s,        u"fry"_s,        u"whisk"_s,      u"mix"_s,        u"add"_s,
        u"serve"_s,      u"preheat"_s,     u"chop"_s,       u"slice"_s,      u"dice"_s,       u"simmer"_s,
        u"cook"_s,       u"heat"_s,        u"pour"_s,       u"season"_s,     u"combine"_s,    u"beat"_s,
        u"knead"_s,      u"tear"_s,        u"dust"_s,       u"sprinkle"_s,   u"drain"_s,      u"melt"_s,
        u"roast"_s,      u"grill"_s,       u"fold"_s,       u"blend"_s,      u"peel"_s,       u"grate"_s,
    };
    return verbs;
}

// Headings in the forms cookbooks and cards print, as lower-case words.
const std::vector<QStringList>& ingredientHeadings()
{
    static const std::vector<QStringList> headings{
        {u"zutaten"_s}, {u"zutatenliste"_s}, {u"ingredients"_s},
        {u"das"_s, u"brauchst"_s, u"du"_s}, {u"du"_s, u"brauchst"_s}, {u"you"_s, u"will"_s, u"need"_s},
        {u"you'll"_s, u"need"_s}, {u"what"_s, u"you"_s, u"need"_s},
    };
    return headings;
}

const std::vector<QStringList>& methodHeadings()
{
    static const std::vector<QStringList> headings{
        {u"zubereitung"_s},         {u"anleitung"_s},
        {u"so"_s, u"wird's"_s, u"gemacht"_s}, {u"so"_s, u"wird"_s, u"es"_s, u"gemacht"_s},
        {u"so"_s, u"geht's"_s},    {u"und"_s, u"so"_s, u"geht's"_s},
        {u"schritt"_s, u"für"_s, u"schritt"_s}, {u"arbeitsschritte"_s}, {u"zubereitungsschritte"_s},
        {u"instructions"_s},        {u"directions"_s},        {u"method"_s},        {u"preparation"_s},
    };
    return headings;
}

// Whether two words differ by at most one letter changed, missing or extra.
bool withinOneEdit(QStringView a, QStringView b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && a.at(i) == b.at(i))
        ++i;
    if (i == a.size())
        return true;
    if (a.size() == b.size())
        return a.mid(i + 1) == b.mid(i + 1);
    return a.mid(i) == b.mid(i + 1);
}

// Apostrophes as readers give them ("wird’s", "wird´s") are one.
QString plainApostrophes(QString text)
{
    for (QChar& c : text)
        if (c == u'’' || c == u'‘' || c == u'´' || c == u'`')
            c = u'\'';
    return text;
}

// The words from at on, as many as asked, joined by blanks; empty when there are fewer
// or one of them runs on far longer than a heading's word.
QString joinedAt(const std::vector<Word>& words, qsizetype at, qsizetype count)
{
    if (at + count > qsizetype(words.size()))
        return {};
    QString joined;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& core = words[size_t(at + i)].core;
        if (core.size() > 24)
            return {};
        joined += (i > 0 ? u" " : u"") + core;
    }
    return plainApostrophes(joined);
}

// Whether the words from at read as one of the headings, one letter misread allowed
// in a heading long enough (a blank read into a word, "Anlei tung", is one too); how
// many words it took, 0 for none.
qsizetype headingAt(const std::vector<Word>& words, qsizetype at, const std::vector<QStringList>& headings)
{
    for (const QStringList& heading : headings) {
        const QString wanted = heading.join(u' ');
        const qsizetype count = heading.size();
        const QString read = joinedAt(words, at, count);
        if (read.isEmpty())
            continue;
        if (read == wanted)
            return count;
        if (wanted.size() < kFuzzyHeading)
            continue;
        if (withinOneEdit(read, wanted))
            return count;
        if (const QString split = joinedAt(words, at, count + 1); !split.isEmpty() && withinOneEdit(split, wanted))
            return count + 1;
    }
    return 0;
}

// A word of marks only ("|", "]", "•", "&"), or a lone letter, that text recognition
// reads for a bullet or a bar before a line.
bool isStray(const Word& word)
{
    return word.core.isEmpty() || (word.raw.size() == 1 && word.raw.at(0).isLetter());
}

// A numbered badge before a heading ("2 Zubereitung", "4 Method").
bool isBadge(const Word& word)
{
    return word.core.size() <= 2 && !word.core.isEmpty() && std::all_of(word.core.begin(), word.core.end(), isDigit);
}

// A step's number: "1.", "2)".
bool isStepNumber(QStringView raw)
{
    if (raw.size() < 2 || raw.size() > 3)
        return false;
    const QChar end = raw.back();
    if (end != u'.' && end != u')')
        return false;
    return std::all_of(raw.begin(), raw.end() - 1, isDigit);
}

bool isTillMultiplier(const QString& core)
{
    return core == u"x" || core == u"×";
}

// Whether the words from at on begin with a measure of the given units: a quantity
// with the unit written on ("20min", "180°c") or after it ("20 Minuten", "10 bis 15
// Min.", "180 °C").
bool measureAt(const std::vector<Word>& words, size_t at, const QSet<QString>& units)
{
    const QString& core = words[at].core;
    const qsizetype length = quantityLength(core);
    if (length == 0)
        return false;
    if (length < core.size())
        return units.contains(core.mid(length)) || (units.contains(u"°"_s) && core.at(length) == u'°');
    size_t next = at + 1;
    // A span written out: "10 - 15", "10 bis 15".
    if (next + 1 < words.size() && (words[next].core == u"bis" || words[next].core == u"to" || words[next].core.isEmpty())
        && isQuantity(words[next + 1].core))
        next += 2;
    if (next >= words.size())
        return false;
    const QString& unit = words[next].core;
    return units.contains(unit) || (units.contains(u"°"_s) && words[next].raw.startsWith(u'°'));
}

bool servingAt(const std::vector<Word>& words, size_t at)
{
    const QString& core = words[at].core;
    if (isQuantity(core) && at + 1 < words.size() && servingWords().contains(words[at + 1].core))
        return true;
    // "Für4 Personen": the number read onto the word.
    for (const QStringView forWhom : {QStringView(u"für"), QStringView(u"fur"), QStringView(u"for")})
        if (core.size() > forWhom.size() && core.startsWith(forWhom) && isQuantity(core.mid(forWhom.size())))
            return at + 1 < words.size() && servingWords().contains(words[at + 1].core);
    const bool lead = core == u"für" || core == u"fur" || core == u"for" || core == u"serves" || core == u"ergibt"
                      || core == u"makes" || core == u"yield" || core == u"yields" || core == u"portionen"
                      || core == u"servings";
    if (!lead || at + 1 >= words.size() || !isQuantity(words[at + 1].core))
        return false;
    // "für 4" is a serving only with what it serves ("für 4 Personen", not "für 4 Minuten").
    const bool forWhom = core == u"für" || core == u"fur" || core == u"for";
    return !forWhom || (at + 2 < words.size() && servingWords().contains(words[at + 2].core));
}

// The first word after the bullets and bars read before a line; with a badge passed
// over too when asked (before a heading).
size_t leadOf(const std::vector<Word>& words, bool badge)
{
    size_t at = 0;
    // At most two: a line of bars is no line of anything.
    while (at < words.size() && at < 2 && (isStray(words[at]) || (badge && isBadge(words[at]))))
        ++at;
    return at;
}

// How the words from at on begin an ingredient.
enum class IngredientStart {
    none,
    // A quantity with a unit written on or after it ("200g Mehl", "1,5 l Brühe").
    quantityAndUnit,
    // A quantity without a unit known ("2 Eier", "400 9 Hörnli").
    quantity,
};

// A line that begins with a quantity and names what it measures: "200 g Mehl", "2
// Eier", "1,5 l Brühe", "½ TL Salz", "400 9 Hörnli" (a misread unit). Not a time, a
// temperature or a serving, not a till's "2 x".
IngredientStart ingredientAt(const std::vector<Word>& words, size_t at)
{
    if (at >= words.size() || words.size() - at > size_t(kIngredientWords))
        return IngredientStart::none;
    const QString& core = words[at].core;
    const qsizetype length = quantityLength(core);
    if (length == 0 || isStepNumber(words[at].raw))
        return IngredientStart::none;
    size_t next = at + 1;
    bool unit = true;
    if (length < core.size()) {
        // A unit written on ("200g", "1,5l"); anything else ("2x", "3.") is none.
        if (!ingredientUnits().contains(core.mid(length)))
            return IngredientStart::none;
    } else if (next < words.size() && ingredientUnits().contains(words[next].core)) {
        ++next;
    } else {
        unit = false;
        // A unit misread as one sign ("400 9 Hörnli").
        if (next + 1 < words.size() && words[next].raw.size() == 1 && !isTillMultiplier(words[next].core))
            ++next;
    }
    if (next >= words.size())
        return IngredientStart::none;
    const QString& name = words[next].core;
    if (isTillMultiplier(name) || !isLetterWord(name) || timeUnits().contains(name) || heatUnits().contains(name)
        || servingWords().contains(name))
        return IngredientStart::none;
    if (measureAt(words, at, timeUnits()) || measureAt(words, at, heatUnits()))
        return IngredientStart::none;
    return unit ? IngredientStart::quantityAndUnit : IngredientStart::quantity;
}

TextBuild::Line readLine(const std::vector<Word>& words)
{
    TextBuild::Line line;
    if (words.empty())
        return line;
    const size_t headingLead = leadOf(words, true);
    for (const auto& [headings, flag] : {std::pair{&ingredientHeadings(), &line.ingredientHeading},
                                         std::pair{&methodHeadings(), &line.methodHeading}}) {
        const qsizetype taken = headingAt(words, qsizetype(headingLead), *headings);
        if (taken == 0)
            continue;
        const size_t end = headingLead + size_t(taken);
        // Alone, or ended by a colon before what follows ("Zubereitung: 20 Minuten …").
        *flag = words.size() - end <= size_t(kHeadingTail) || words[end - 1].raw.endsWith(u':');
    }
    const size_t lead = leadOf(words, false);
    if (lead < words.size()) {
        const Word& first = words[lead];
        line.step = (isStepNumber(first.raw) && lead + 1 < words.size() && words[lead + 1].core.size() > 0
                     && words[lead + 1].core.at(0).isLetter())
                    || ((first.core == u"schritt" || first.core == u"step") && lead + 1 < words.size()
                        && isQuantity(words[lead + 1].core));
        line.startsWithTimeOrHeat = measureAt(words, lead, timeUnits()) || measureAt(words, lead, heatUnits());
        // "Für 4 Personen" heads the ingredients as "Zutaten" does.
        if ((first.core.startsWith(u"für") || first.core.startsWith(u"fur")) && servingAt(words, lead))
            line.ingredientHeading = true;
    }
    const IngredientStart ingredient = line.ingredientHeading || line.methodHeading || line.step
                                           ? IngredientStart::none
                                           : ingredientAt(words, lead);
    line.ingredient = ingredient != IngredientStart::none;
    line.weighedFirst = ingredient == IngredientStart::quantityAndUnit;
    for (size_t i = 0; i < words.size(); ++i) {
        const QString& core = words[i].core;
        line.methodLine = line.methodLine || cookingVerbs().contains(core);
        line.time = line.time || measureAt(words, i, timeUnits());
        line.temperature = line.temperature || measureAt(words, i, heatUnits()) || core == u"umluft"
                           || core.startsWith(u"ober-/unterhitze");
        line.serving = line.serving || servingAt(words, i);
    }
    // A step that names no cooking verb is still the method.
    line.methodLine = line.methodLine || line.step;
    return line;
}

// Whether the word is an amount and no weight or volume ("0,25 kg", "8,20 g").
bool isPriceAt(const std::vector<Word>& words, size_t at)
{
    return isAmount(words[at].raw) && !(at + 1 < words.size() && measureUnits().contains(words[at + 1].core));
}

bool isCurrency(const QString& core)
{
    return core == u"€" || core == u"eur" || core == u"euro" || core == u"$" || core == u"£" || core == u"chf";
}

bool isTaxLetter(QStringView raw)
{
    return (raw.size() == 1 || (raw.size() == 2 && raw.at(1) == u'*')) && raw.at(0) >= u'A' && raw.at(0) <= u'E';
}

struct PricedEnd {
    bool priced = false;
    bool taxLetter = false;
};

// Whether the line's last column is an amount, with its currency or a till's tax
// letter after it, and something before it.
PricedEnd pricedEnd(const std::vector<Word>& words)
{
    PricedEnd end;
    size_t last = words.size();
    if (last > 0 && isTaxLetter(words[last - 1].raw)) {
        end.taxLetter = true;
        --last;
    }
    if (last > 0 && isCurrency(words[last - 1].core))
        --last;
    if (last < 2 || !isAmount(words[last - 1].raw))
        return {};
    end.priced = true;
    return end;
}

bool isDate(const QString& core)
{
    // "24.11.2026", "24.11.26", "2026-11-24", "11/24/2026".
    int parts = 0;
    int run = 0;
    QChar mark;
    for (const QChar c : core) {
        if (isDigit(c)) {
            if (++run > 4)
                return false;
            continue;
        }
        if ((c != u'.' && c != u'-' && c != u'/') || run == 0 || (!mark.isNull() && c != mark))
            return false;
        mark = c;
        ++parts;
        run = 0;
    }
    return parts == 2 && run >= 2;
}

bool isClockTime(const QString& core)
{
    // "18:03", "8:15:42".
    const qsizetype colon = core.indexOf(u':');
    if (colon < 1 || colon > 2 || core.size() < colon + 3)
        return false;
    for (qsizetype i = 0; i < core.size(); ++i)
        if (i != colon && !isDigit(core.at(i)) && !(i == colon + 3 && core.at(i) == u':'))
            return false;
    return core.size() == colon + 3 || core.size() == colon + 6;
}

const QSet<QString>& totalWords()
{
    static const QSet<QString> words{u"summe"_s, u"gesamt"_s, u"gesamtbetrag"_s, u"total"_s, u"zwischensumme"_s,
                                     u"endbetrag"_s, u"zahlbetrag"_s, u"endsumme"_s, u"rechnungsbetrag"_s,
                                     u"subtotal"_s, u"betrag"_s};
    return words;
}

const QSet<QString>& paymentWords()
{
    static const QSet<QString> words{u"bar"_s,     u"gegeben"_s, u"rückgeld"_s, u"rueckgeld"_s, u"rück"_s,
                                     u"rueck"_s,   u"wechselgeld"_s, u"cash"_s, u"change"_s,    u"tendered"_s,
                                     u"bezahlt"_s, u"zahlung"_s, u"zahlart"_s};
    return words;
}

// Payment words a till prints without an amount on their line.
const QSet<QString>& cardWords()
{
    static const QSet<QString> words{u"girocard"_s, u"ec-karte"_s,   u"ec-cash"_s, u"kartenzahlung"_s,
                                     u"kontaktlos"_s, u"mastercard"_s, u"maestro"_s, u"visa"_s};
    return words;
}

const QSet<QString>& taxWords()
{
    static const QSet<QString> words{u"mwst"_s, u"ust"_s, u"mehrwertsteuer"_s, u"umsatzsteuer"_s, u"steuer"_s,
                                     u"vat"_s,  u"tax"_s, u"netto"_s,          u"brutto"_s};
    return words;
}

const QSet<QString>& tillWords()
{
    static const QSet<QString> words{u"bon"_s,        u"bon-nr"_s,     u"bonnr"_s,       u"bonnummer"_s,
                                     u"kasse"_s,      u"kassen-nr"_s,  u"kassennr"_s,    u"beleg"_s,
                                     u"beleg-nr"_s,   u"belegnr"_s,    u"belegnummer"_s, u"trans"_s,
                                     u"transaktion"_s, u"tse"_s,       u"terminal"_s,    u"filiale"_s,
                                     u"kassierer"_s,  u"bediener"_s,   u"receipt"_s,     u"invoice"_s,
                                     u"quittung"_s,   u"rechnungsnummer"_s, u"rechnungs-nr"_s};
    return words;
}

const QSet<QString>& chains()
{
    static const QSet<QString> names{u"rewe"_s,     u"edeka"_s, u"aldi"_s,   u"lidl"_s,   u"penny"_s,
                                     u"netto"_s,    u"kaufland"_s, u"rossmann"_s, u"norma"_s, u"globus"_s,
                                     u"tegut"_s,    u"famila"_s, u"marktkauf"_s, u"spar"_s, u"billa"_s,
                                     u"hofer"_s,    u"migros"_s, u"coop"_s,   u"denner"_s, u"tesco"_s};
    return names;
}

// A tax rate as tills print it: "7%", "19 %", "7,0%", "19,00 %".
bool isTaxRateAt(const std::vector<Word>& words, size_t at)
{
    QString core = words[at].core;
    bool percent = core.endsWith(u'%');
    if (percent)
        core.chop(1);
    else
        percent = at + 1 < words.size() && words[at + 1].core == u"%";
    if (!percent)
        return false;
    const qsizetype mark = core.indexOf(u',') >= 0 ? core.indexOf(u',') : core.indexOf(u'.');
    const QString whole = mark >= 0 ? core.left(mark) : core;
    const QString rest = mark >= 0 ? core.mid(mark + 1) : QString();
    return (whole == u"7" || whole == u"19" || whole == u"5" || whole == u"16")
           && std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u'0'; });
}

bool headerLine(const std::vector<Word>& words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const QString& core = words[i].core;
        if (chains().contains(core) || core == u"tel" || core == u"telefon" || core == u"fon" || core.startsWith(u"www.")
            || core == u"ust-idnr" || core == u"ust-id" || core == u"st-nr" || core == u"steuernummer")
            return true;
        const bool postcode = (core.size() == 5 && std::all_of(core.begin(), core.end(), isDigit))
                              || (core.size() == 7 && core.startsWith(u"d-")
                                  && std::all_of(core.begin() + 2, core.end(), isDigit));
        if (postcode && i + 1 < words.size() && !words[i + 1].raw.isEmpty() && words[i + 1].raw.at(0).isUpper())
            return true;
        const bool street = core.endsWith(u"str") || core.endsWith(u"straße") || core.endsWith(u"strasse")
                            || core.endsWith(u"platz") || core.endsWith(u"allee") || core.endsWith(u"gasse");
        if (street && i + 1 < words.size() && startsWithDigit(words[i + 1].core))
            return true;
    }
    return false;
}

} // namespace

int TextBuild::Receipt::weight() const
{
    return std::min(pricedLines, kPricedLinesMost) + (totalLines > 0 ? kTotal : 0) + (paymentLines > 0 ? kPayment : 0)
           + (taxLetterLines >= 2 ? kTaxLetters : taxLetterLines) + (taxLines > 0 ? kTax : 0)
           + (tillNumbers > 0 ? kTillNumber : 0) + (datesWithTime > 0 ? kDateWithTime : 0)
           + (shopHeader ? kShopHeader : 0);
}

int TextBuild::Recipe::weight() const
{
    return std::min(ingredientLines, kIngredientLinesMost) + (ingredientHeadings > 0 ? kIngredientHeading : 0)
           + (methodHeadings > 0 ? kMethodHeading : 0) + (steps >= 2 ? kSteps : steps)
           + std::min(methodLines, kMethodLinesMost) + (times > 0 ? kTime : 0) + (servings > 0 ? kServing : 0)
           + (temperatures > 0 ? kTemperature : 0);
}

TextBuild::TextBuild(const QString& text)
{
    int nonEmpty = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const std::vector<Word> words = wordsOf(QStringView(text).mid(start, end - start));
        start = end + 1;
        if (words.empty())
            continue;

        if (nonEmpty++ < kHeaderLines && headerLine(words))
            m_receipt.shopHeader = true;
        const Line reading = readLine(words);
        m_recipe.ingredientLines += reading.ingredient ? 1 : 0;
        m_recipe.ingredientHeadings += reading.ingredientHeading ? 1 : 0;
        m_recipe.methodHeadings += reading.methodHeading ? 1 : 0;
        m_recipe.steps += reading.step ? 1 : 0;
        m_recipe.methodLines += reading.methodLine ? 1 : 0;
        m_recipe.times += reading.time ? 1 : 0;
        m_recipe.servings += reading.serving ? 1 : 0;
        m_recipe.temperatures += reading.temperature ? 1 : 0;

        // A costed ingredient that begins with its weight is a recipe's, not a till's:
        // a till prints the article first.
        const PricedEnd priced = pricedEnd(words);
        if (priced.priced && !reading.weighedFirst) {
            ++m_receipt.pricedLines;
            m_receipt.taxLetterLines += priced.taxLetter ? 1 : 0;
        }
        bool amount = false;
        bool total = false;
        bool payment = false;
        bool card = false;
        bool tax = false;
        bool till = false;
        bool tillNumber = false;
        bool date = false;
        bool clock = false;
        for (size_t i = 0; i < words.size(); ++i) {
            const QString& core = words[i].core;
            amount = amount || isPriceAt(words, i);
            total = total || totalWords().contains(core)
                    || (core == u"zu" && i + 1 < words.size() && words[i + 1].core == u"zahlen");
            payment = payment || paymentWords().contains(core);
            card = card || cardWords().contains(core);
            tax = tax || taxWords().contains(core) || isTaxRateAt(words, i);
            tillNumber = tillNumber || (till && (startsWithDigit(core) || (core.startsWith(u'#') && core.size() > 1)));
            till = till || tillWords().contains(core);
            date = date || isDate(core);
            clock = clock || isClockTime(core);
        }
        m_receipt.totalLines += total && amount ? 1 : 0;
        m_receipt.paymentLines += (payment && amount) || card ? 1 : 0;
        m_receipt.taxLines += tax && amount ? 1 : 0;
        m_receipt.tillNumbers += tillNumber ? 1 : 0;
        m_receipt.datesWithTime += date && clock ? 1 : 0;
    }
}

bool TextBuild::isReceipt() const
{
    const int weight = m_receipt.weight();
    return weight >= kReceiptLeast && weight > m_recipe.weight();
}

bool TextBuild::isSetOutAsRecipe() const
{
    const bool setOut = m_recipe.ingredientHeadings + m_recipe.methodHeadings + m_recipe.steps + m_recipe.methodLines > 0;
    return m_recipe.ingredientLines >= 2 && setOut && m_recipe.weight() >= kRecipeLeast;
}

TextBuild::Line TextBuild::line(QStringView line)
{
    return readLine(wordsOf(line));
}

bool TextBuild::namesShop(QStringView line)
{
    return headerLine(wordsOf(line));
}
