/*
 * Supplies the symbol names and emoji that can be picked, and the rule for turning a name into its
 * filled form. The names start as a fixed table in raw(); filtered() reduces it with a test passed
 * in, and sections() keeps the result for the names this system can draw. The emoji are written as
 * one long text and cut into single characters on first use. The lists are function-local statics,
 * so the references handed out stay valid while the program runs.
 */
#include "places/SymbolCatalog.h"

#include "platform/SymbolIcons.h"

#include <QTextBoundaryFinder>

namespace {

// Each name must end in a null character, as literals do, since fromUtf16() without a length reads
// up to it. The text is copied.
QStringList namesOf(std::initializer_list<const char16_t*> names)
{
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const char16_t* name : names)
        list.append(QString::fromUtf16(name));
    return list;
}

// Splits a text into its user-perceived characters: an emoji with a variation
// selector, and a family joined by zero-width joiners, count as one.
QStringList graphemes(const QString& text)
{
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        parts.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return parts;
}

} // namespace

namespace SymbolCatalog {

// A name listed here need not be drawable; pickers that show symbols go through sections().
const QList<SymbolSection>& raw()
{
    static const QList<SymbolSection> categories{
        {QStringLiteral("Ordner & Dateien"),
         namesOf({u"folder", u"doc", u"doc.text", u"doc.richtext", u"tray.full", u"archivebox", u"shippingbox",
                  u"externaldrive", u"internaldrive", u"icloud", u"server.rack", u"paperclip", u"link",
                  u"square.grid.3x3", u"menubar.dock.rectangle", u"arrow.down.circle", u"person.crop.square",
                  u"photo.on.rectangle.angled"})},
        {QStringLiteral("Geld & Business"),
         namesOf({u"eurosign.circle", u"dollarsign.circle", u"sterlingsign.circle", u"francsign.circle",
                  u"bitcoinsign.circle", u"creditcard", u"banknote", u"cart", u"bag", u"basket", u"chart.bar",
                  u"chart.line.uptrend.xyaxis", u"chart.pie", u"percent", u"building.columns", u"building.2",
                  u"briefcase", u"signature", u"receipt"})},
        {QStringLiteral("Medien & Kreativ"),
         namesOf({u"photo", u"camera", u"video", u"film", u"music.note", u"mic", u"headphones", u"tv",
                  u"play.rectangle", u"paintpalette", u"paintbrush", u"pencil", u"scissors", u"wand.and.stars",
                  u"sparkles", u"theatermasks"})},
        {QStringLiteral("Arbeit & Lernen"),
         namesOf({u"person", u"person.2", u"person.3", u"phone", u"envelope", u"calendar", u"clock", u"checklist",
                  u"list.bullet.clipboard", u"hammer", u"wrench.and.screwdriver", u"gearshape", u"printer",
                  u"graduationcap", u"book", u"books.vertical", u"lightbulb", u"brain.head.profile", u"cpu",
                  u"terminal"})},
        {QStringLiteral("Leben & Freizeit"),
         namesOf({u"house", u"heart", u"star", u"gift", u"airplane", u"car", u"bicycle", u"figure.walk",
                  u"pawprint", u"leaf", u"sun.max", u"moon", u"flame", u"drop", u"fork.knife", u"cup.and.saucer",
                  u"cross.case", u"gamecontroller", u"soccerball", u"globe.europe.africa", u"map", u"mappin",
                  u"beach.umbrella"})},
        {QStringLiteral("Zeichen"),
         namesOf({u"flag", u"bookmark", u"tag", u"bolt", u"lock", u"key", u"shield", u"exclamationmark.triangle",
                  u"questionmark.circle", u"checkmark.seal", u"crown", u"trophy", u"number", u"at",
                  u"hand.thumbsup", u"face.smiling", u"instagram"})},
    };
    return categories;
}

// Order is kept and drawable() is asked once per name. It must hold a function, since calling an
// empty std::function throws. If it accepts only "doc", a category of "folder" and "doc" keeps its
// title and the one name "doc".
QList<SymbolSection> filtered(const QList<SymbolSection>& categories,
                              const std::function<bool(const QString&)>& drawable)
{
    QList<SymbolSection> result;
    result.reserve(categories.size());
    for (const SymbolSection& category : categories) {
        SymbolSection kept{category.title, {}};
        for (const QString& name : category.names) {
            if (drawable(name))
                kept.names.append(name);
        }
        result.append(kept);
    }
    return result;
}

const QList<SymbolSection>& sections()
{
    // The test runs only on the first call, so what can be drawn is settled then for the rest of
    // the run.
    static const QList<SymbolSection> drawable = filtered(raw(), &SymbolIcons::canDraw);
    return drawable;
}

const QStringList& emojis()
{
    // The family at the end is one character: man, woman and girl joined by U+200D.
    static const QStringList list = graphemes(QString::fromUtf16(
        u"💩😀😂😎🤩😍🥳🤔😴🤯👻🤖👽🔥⭐\uFE0F❤\uFE0F"
        u"🧡💛💚💙💜🖤👍👏🙏💪🎉🎁🎂🍕🍔🍝"
        u"🍷🍺☕\uFE0F🍀🌸🌻🌈☀\uFE0F🌙⚡\uFE0F❄\uFE0F🐶🐱🦄🐝🦋"
        u"🚗✈\uFE0F🚀🏠🏖\uFE0F⛰\uFE0F🎮🎵🎬📷📚💼💰💶💵💳"
        u"📈📊🧾🛒🔑🔒🛠\uFE0F⚙\uFE0F💡📌📎✅❌⚠\uFE0F🎯🏆"
        u"👑💎🌍📱💻🖨\uFE0F🧠🥦🍎🥕🌱💊🏥🎓👶"
        u"👨\u200D👩\u200D👧"));
    return list;
}

// Callers must test the optional and not the text, because an emoji value with nothing after its
// prefix is still no symbol name.
std::optional<QString> emoji(const QString& value)
{
    return SymbolIcons::emoji(value);
}

QString filled(const QString& name)
{
    // Emoji values leave here, before a suffix could be added to their text.
    if (SymbolIcons::emoji(name))
        return name;
    // The suffix is only tried: "folder" becomes "folder.fill" if that is listed, while
    // "star.fill" leads to "star.fill.fill", which is not, and comes back unchanged.
    const QString fill = name + QStringLiteral(".fill");
    return SymbolIcons::listed(fill) ? fill : name;
}

} // namespace SymbolCatalog
