/*
 * Shows the agent's illustrated manual as a dialog of fixed size, with a header above a scrolling
 * column of cards. The wording is put together once, when the dialog is constructed: cardTable()
 * picks sentences by edition, available models and the receipt naming switch, and makeParts()
 * turns them into parts with ids. setupViews() then builds the widgets from those parts, calling
 * makeCard() for each. A later change of model or switch shows only in a newly created dialog.
 */
#include "agentui/AgentGuide.h"

#include "agentui/AgentStyle.h"
#include "core/Edition.h"
#include "platform/Divider.h"
#include "platform/ImageClassifier.h"
#include "platform/LanguageModel.h"
#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Width and height of the whole dialog; longer content scrolls.
constexpr QSize kSize(720, 680);
// The symbols differ in width, so each gets a column this wide and the texts beside them line up.
constexpr int kSymbolFrame = 34;

using Tint = AgentGuide::Tint;

// The card as the table writes it; the id is given when the list is built.
struct Card {
    // The table fills these members by position. Icon, title and text share one type, so swapping
    // them would still compile and show the wrong text.
    QString icon;
    Tint color;
    QString title;
    QString text;
    QStringList steps;
};

// The cards in order. The fourth hint of the proposals card differs by edition, and
// the last card names the program. What the texts promise of reading and naming
// follows what this machine has: an on-device language model reads recipes and
// receipts and names them, and only an image model that sees things finds product
// photos; without them recipes and receipts are read by fixed patterns.
QList<Card> cardTable(bool receiptNaming)
{
    // Held as a shared pointer, so the model object stays alive while it is queried.
    const std::shared_ptr<LanguageModel> languageModel = LanguageModel::current();
    // There may be no model at all, so the pointer is checked before the model is asked whether it
    // is available.
    const bool model = languageModel && languageModel->isAvailable();
    // Receipts are named by the model only while its switch is on as well.
    const bool receiptsByModel = model && receiptNaming;
    // Decides only about the product photos in the photos card: with it the list reads "Ereignisse
    // zuhause, Produktfotos, Bildschirmfotos", without it that one word is left out.
    const bool things = ImageClassifier::seesThings();
    const QString scriptHint =
        Edition::kelvora()
            ? QStringLiteral("⚠️ bei Skripten (.py, .sh): Der Agent prüft genau, ob etwas darauf verweist – "
                             "im Zweifel lieber nicht verschieben.")
            : QStringLiteral("⚠️ bei Skripten (.py, .sh): Der Agent prüft genau, ob etwas darauf verweist. "
                             "Im Zweifel „Prüfung an Claude übergeben“.");
    // The order here is the order on screen. Texts that vary are joined with +, which binds
    // tighter than ?:, so each choice needs its own parentheses; without them the text before it
    // would become part of the condition. The choices are independent: with a model but receipt
    // naming off, the recipes card speaks of the KI while the receipts card promises names from
    // "Absender und Betreff". A card may have no steps, as the one on history does.
    return {
        {QStringLiteral("wand.and.sparkles"), Tint::accent, QStringLiteral("Was der Agent ist"),
         QStringLiteral("Der Aufräum-Agent hält deine Ordner, Fotos und Belege in Ordnung. Er arbeitet nach deinen "
                        "Regeln, schlägt vor statt einfach zu machen, und alles Verschobene lässt sich rückgängig "
                        "machen. ")
             + (model ? QStringLiteral("Die KI läuft nur auf diesem Rechner – nichts geht ins Internet.")
                      : QStringLiteral("Er arbeitet nur auf diesem Rechner – nichts geht ins Internet.")),
         {QStringLiteral("Öffnen: Zauberstab-Symbol oben in der Leiste."),
          QStringLiteral("Die rote Zahl am Symbol zeigt, was seit dem letzten Öffnen neu ist (automatisch Erledigtes "
                         "und neue Vorschläge). Beim Öffnen verschwindet sie.")}},
        {QStringLiteral("checklist"), Tint::blue, QStringLiteral("Vorschläge"),
         QStringLiteral("Hier landet alles, was der Agent tun möchte: verschieben, umbenennen, Doppeltes in den "
                        "Papierkorb. Nichts passiert ohne deinen Haken."),
         {QStringLiteral("„Jetzt prüfen“ (auf der Startseite „Alles prüfen“) schaut in die Ordner deiner Regeln "
                         "(z. B. Downloads, Schreibtisch)."),
          QStringLiteral("„Ordner analysieren …“ prüft einen bestimmten Ordner: Doppelte, leere und alte Ordner, lose "
                         "Dateien einsortieren."),
          QStringLiteral("Haken setzen oder entfernen, dann „Ausgewählte ausführen“."), scriptHint}},
        {QStringLiteral("list.bullet.rectangle"), Tint::indigo, QStringLiteral("Regeln"),
         QStringLiteral("Regeln sagen, was wohin gehört – z. B. „Bildschirmfotos vom Schreibtisch nach Bilder › "
                        "Bildschirmfotos › Jahr“ oder „Installationsdateien nach 14 Tagen in den Papierkorb“."),
         {QStringLiteral("Bedingung (Dateityp, Name enthält, älter als …) und Aktion (verschieben, kopieren, "
                         "umbenennen, Papierkorb")
              + (model ? QStringLiteral(", mit KI einsortieren") : QString()) + QStringLiteral(") wählen."),
          QStringLiteral("„automatisch“: der Agent erledigt es selbst (umkehrbar). Ohne Haken erscheint es als "
                         "Vorschlag."),
          QStringLiteral("Platzhalter im Ziel: {Jahr} {Monat} {Datum} {Kategorie} {Name}.")}},
        {QStringLiteral("photo.on.rectangle.angled"), Tint::green, QStringLiteral("Fotos & Videos"),
         QStringLiteral("Sortiert die Fotos-Mediathek oder einen Ordner: Urlaube (Ausland oder mehrere Tage weg) mit "
                        "Ortsnamen, Ausflüge, Ereignisse zuhause, ")
             + (things ? QStringLiteral("Produktfotos, ") : QString())
             + QStringLiteral("Bildschirmfotos, Belege – und Rezepte."),
         {QStringLiteral("Zeitraum wählen und „Mediathek analysieren“ oder „Ordner wählen …“."),
          QStringLiteral("Wohnort eintragen – Reisen sind mehr als 60 km entfernt."),
          QStringLiteral("Pro Gruppe das Ziel wählen: einen Ordner, bei der Mediathek auch ein Album in Fotos, und "
                         "auf einem verbundenen Netzlaufwerk dessen Ordner „Urlaub › Name“."),
          QStringLiteral("Auf ein anderes Laufwerk wird geprüft kopiert (Größe und Lesbarkeit). Aus Fotos gelöscht "
                         "wird nur, wenn du den Schalter dafür einschaltest.")}},
        {QStringLiteral("fork.knife"), Tint::orange, QStringLiteral("Rezepte"),
         QStringLiteral("Rezeptfotos und Bildschirmfotos von Rezepten (z. B. aus Instagram) erkennt der Agent am "
                        "Text: Zutaten, Mengen, Backofen, Minuten. ")
             + (model ? QStringLiteral("Die KI liest Titel, Kategorie, Zeit, Zutaten und Zubereitung heraus.")
                      : QStringLiteral("Titel und Zutaten liest er mit festen Mustern heraus.")),
         {QStringLiteral("Instagram-Rezepte: am Handy ein Bildschirmfoto machen, das Handy anschließen und das Bild "
                         "über den Geräte-Import (das Handy in der Seitenleiste) in Fotos übernehmen."),
          QStringLiteral("„Mediathek analysieren“ – die Gruppe „Rezepte“ erscheint mit Gabel-Symbol."),
          (model ? QStringLiteral("Ziel „Rezepte-Ordner“: je Rezept Bild + Textdatei, sortiert nach Kategorie "
                                  "(Kuchen & Torten, Hauptgericht …), dazu eine Rezepte-Übersicht.")
                 : QStringLiteral("Ziel „Rezepte-Ordner“: je Rezept Bild + Textdatei im Ordner „Sonstiges“, dazu eine "
                                  "Rezepte-Übersicht."))
              + QStringLiteral(" Das Foto in Fotos bleibt unverändert."),
          QStringLiteral("Knopf „Rezepte“: nach Titel oder Zutat suchen, z. B. „Zucchini Feta“. Die Suche im Fenster "
                         "findet die Rezepte nur über ihre Dateinamen, nicht über den Text darin."),
          QStringLiteral("Schon abgelegte Rezepte werden beim nächsten Mal übersprungen.")}},
        {QStringLiteral("envelope.badge"), Tint::teal, QStringLiteral("E-Mail-Belege"),
         QStringLiteral("Holt Rechnungen und Zahlungsbelege (PDF oder Bild) aus dem lokalen Mail-Speicher (Maildir) "
                        "deines Mail-Programms – ohne Passwörter, mit deinen dort eingerichteten Konten."),
         {QStringLiteral("Schalter „Belege-Suche an“: aus = keine Mails werden geprüft, auch nicht täglich."),
          QStringLiteral("„Postfach prüfen“ zeigt die Treffer. Pro Beleg: Haken (ablegen ja/nein), Privat oder "
                         "Geschäftlich, oder mit dem Ordner-Symbol einen freien Ordner wählen."),
          QStringLiteral("Unter „Regeln“: Ablage-Ordner für Privat und Geschäftlich (auch auf einem Netzlaufwerk), "
                         "Stichwörter, Absender, „Nicht wenn“-Wörter und Mail-Ordner wie „01_Rechnungen“."),
          QStringLiteral("Abgelegt wird in Rechnungen › Jahr bzw. Zahlungsbelege › Jahr, benannt nach Datum, ")
              + (receiptsByModel ? QStringLiteral("Firma und Betrag") : QStringLiteral("Absender und Betreff"))
              + QStringLiteral(". Dazu die Belege-Übersicht (CSV, öffnet in jeder Tabellenkalkulation).")}},
        {QStringLiteral("lock.shield"), Tint::purple, QStringLiteral("Projekte & Schutz"),
         QStringLiteral("Erkennt Software-Projekte (z. B. kirschgarten-cafe.de) und schützt, was für Webseite und "
                        "Deploy gebraucht wird. Alte Dateien schlägt er zum Verschieben ins Archiv vor. Für den "
                        "Papierkorb schlägt er nur leere Ordner, alte Sicherungs-, Archiv- und Temp-Ordner, Doppeltes "
                        "und nie geöffnete große Videos vor – nichts davon geschieht, bevor du „Ausgewählte "
                        "ausführen“ klickst."),
         {QStringLiteral("Beim Analysieren eines Projektordners fragt der Agent, was geschützt werden soll."),
          QStringLiteral("Unter „Projekte“ lassen sich Schutzliste, Aufräumen und Archiv-Alter (z. B. 30 Tage) "
                         "ändern.")}},
        {QStringLiteral("clock.arrow.circlepath"), Tint::gray, QStringLiteral("Verlauf & Rückgängig"),
         QStringLiteral("Jeder Lauf steht im Verlauf. „Rückgängig“ holt verschobene Dateien zurück – auch von "
                        "einem Netzlaufwerk und aus dem Papierkorb."),
         {}},
        {QStringLiteral("gearshape"), Tint::gray, QStringLiteral("Einstellungen & Ausschalten"),
         QStringLiteral("Unter „Einstellungen“ legst du fest, wie oft der Agent von selbst prüft – „Nur von Hand“ "
                        "schaltet die automatischen Läufe aus. Er läuft nur, solange ")
             + Edition::appName() + QStringLiteral(" geöffnet ist."),
         {QStringLiteral("Doppelte-Suche: welche Ordner verglichen werden."),
          QStringLiteral("KI-Status: ob auf diesem Rechner ein KI-Modell bereit ist. Ohne KI funktionieren Regeln, "
                         "Doppelte, Fotos und Belege trotzdem – nur Namen und Rezepte werden einfacher erkannt.")}},
    };
}

} // namespace

// The parts are made in the initialiser list, before the body runs, because setupViews() builds
// the cards from m_parts.
AgentGuide::AgentGuide(bool receiptNaming, QWidget* parent)
    : QDialog(parent)
    , m_parts(makeParts(receiptNaming))
{
    setWindowTitle(QStringLiteral("Anleitung: Aufräum-Agent"));
    // Blocks the parent window while the manual is open, but not the program's other, unrelated
    // windows.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSize);
    setupViews();
}

// Gives each card a fresh random id. The ids differ from one call to the next, so they identify a
// part only within the list returned here.
QList<AgentGuide::Part> AgentGuide::makeParts(bool receiptNaming)
{
    QList<Part> parts;
    // The reference is not const so that the strings are really moved out; the table is a
    // temporary that lives until the loop ends and is not used again.
    for (Card& card : cardTable(receiptNaming))
        parts.append({QUuid::createUuid(), std::move(card.icon), card.color, std::move(card.title),
                      std::move(card.text), std::move(card.steps)});
    return parts;
}

// Only the accent depends on the palette; the other tints are fixed RGB values that stay the same
// in light and dark themes.
QColor AgentGuide::color(Tint tint, const QPalette& palette)
{
    switch (tint) {
    case Tint::accent: return AgentStyle::tint(palette);
    case Tint::blue: return {0x00, 0x7A, 0xFF};
    case Tint::indigo: return {0x58, 0x56, 0xD6};
    case Tint::green: return {0x28, 0xA7, 0x45};
    case Tint::orange: return {0xFF, 0x95, 0x00};
    case Tint::teal: return {0x30, 0xB0, 0xC7};
    case Tint::purple: return {0xAF, 0x52, 0xDE};
    case Tint::gray: return {0x8E, 0x8E, 0x93};
    }
    // An invalid colour, reached only by a value that is not one of the named tints.
    return {};
}

// Called once from the constructor. The widgets get parents, and nested layouts pass to the layout
// they are added to, so the dialog deletes them all with itself.
void AgentGuide::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    // No margin or spacing here, so that the dividing line and the scroll area reach the dialog's
    // edges; header and cards bring their own margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    header->addWidget(AgentStyle::symbolLabel(QStringLiteral("questionmark.circle.fill"), TextStyle::title,
                                              AgentStyle::tint(palette()), this),
                      0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(TextStyles::heading(QStringLiteral("Anleitung: Aufräum-Agent"), TextStyle::title2, QFont::Bold,
                                          this));
    titles->addWidget(TextStyles::label(QStringLiteral("Was er kann und wie du ihn bedienst"), TextStyle::body, this,
                                        TextTone::secondary));
    // The titles take all spare width, which pushes the button to the right edge.
    header->addLayout(titles, 1);
    m_done = AgentStyle::button(QStringLiteral("Fertig"), QString(), this, AgentStyle::ButtonKind::prominent);
    // As the default button it also reacts to Return, so the manual can be closed from the
    // keyboard.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    // The manual asks for no decision, so the button simply closes the dialog with the accepted
    // result.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    layout->addWidget(Divider::make(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the visible area; otherwise it would keep the size from
    // its own hint and not adapt to the dialog.
    scroll->setWidgetResizable(true);
    // The cards have to fit the width, as there is no way to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is permanently there keeps the available width constant, so lines do not break
    // differently once the content grows beyond the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(20, 20, 20, 20);
    cards->setSpacing(18);
    // Cards are created in the order of m_parts, so the entry at one index in m_cards shows the
    // part at the same index.
    for (const Part& part : m_parts) {
        QWidget* card = makeCard(part, content);
        m_cards.append(card);
        cards->addWidget(card);
        // Follows each card, the last one included.
        cards->addWidget(Divider::make(content));
    }
    // Takes up any height left over; without it the cards would be spread apart when they are
    // shorter than the visible area.
    cards->addStretch(1);
    // Comes after the content has its layout, since QScrollArea may not show a widget whose layout
    // is added later. The scroll area owns the content from here on.
    scroll->setWidget(content);
    // The stretch gives the scroll area all the height that header and divider leave.
    layout->addWidget(scroll, 1);
}

// Builds one card as a row of two columns: the symbol on the left, and on the right the title, the
// text and one line per step. The caller places the result in its layout; the parent owns it.
QWidget* AgentGuide::makeCard(const Part& part, QWidget* parent)
{
    auto* card = new QWidget(parent);
    // Makes the card findable by its title among the dialog's children.
    card->setObjectName(part.title);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* symbolFrame = new QWidget(card);
    // With the row's spacing of 14, each title starts 34 + 14 = 48 pixels from the card's left
    // edge, however wide the symbol is.
    symbolFrame->setFixedWidth(kSymbolFrame);
    auto* symbolLayout = new QHBoxLayout(symbolFrame);
    symbolLayout->setContentsMargins(0, 0, 0, 0);
    symbolLayout->addWidget(
        AgentStyle::symbolLabel(part.icon, TextStyle::title2, color(part.color, palette()), symbolFrame),
        0, Qt::AlignHCenter | Qt::AlignTop);
    // Aligned to the top, so the symbol stays level with the title instead of sinking to the
    // middle of a tall card.
    row->addWidget(symbolFrame, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(TextStyles::heading(part.title, TextStyle::headline, QFont::DemiBold, card));
    column->addWidget(TextStyles::label(part.text, TextStyle::body, card, TextTone::primary, true));
    // Without steps the loop adds nothing and the card ends with its text.
    for (const QString& step : part.steps) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        // Bullet and text are separate labels, so the further lines of a long step stay indented
        // under its first line; the top alignment keeps the bullet beside that first line.
        line->addWidget(TextStyles::label(QStringLiteral("•"), TextStyle::callout, card, TextTone::secondary), 0,
                        Qt::AlignTop);
        QLabel* text = TextStyles::label(step, TextStyle::callout, card, TextTone::primary, true);
        // Shared by all step labels, so a search by this name within one card returns that card's
        // steps.
        text->setObjectName(QStringLiteral("step"));
        // The text gets the remaining width, and the bullet only what it needs.
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    // The text column takes whatever width the symbol column leaves.
    row->addLayout(column, 1);
    return card;
}
