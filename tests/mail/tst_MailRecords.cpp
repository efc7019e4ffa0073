/*
 * Checks the mail records (rules, hits, mailbox references), their text and JSON forms, the
 * scanner's text helpers and the sort orders for mailboxes, names, hits and preview files. Most
 * checks are table-driven: a slot ending in _data fills the rows, and Qt Test runs the slot with
 * the matching name once per row. The helpers in the unnamed namespace build rules, hits and JSON
 * input for the slots. The test class holds no fields, so no slot relies on another having run
 * before it.
 */
#include "mail/MailOrder.h"
#include "mail/MailRecords.h"
#include "mail/MailScanner.h"
#include "platform/JsonFields.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Fills only the text fields and leaves the rest of the rule as MailRule's default construction
// made it. Leaving out exclude gives std::nullopt, which is a different value from an empty text.
MailRule ruleWith(const QString& keywords, const QString& senders, const std::optional<QString>& exclude = {})
{
    MailRule rule;
    rule.name = QStringLiteral("Regel");
    rule.keywords = keywords;
    rule.senders = senders;
    rule.exclude = exclude;
    return rule;
}

// The smallest complete stored rule: "exclude" and "area" are left out because they are optional.
// absentFieldsStayAbsent compares the rewritten object with this one, so the id has to stay in
// upper case with hyphens and no braces, and a new required field has to be added here too.
// unreadableArrays starts from this object and spoils one key at a time.
QJsonObject storedRule()
{
    return QJsonObject{
        {"id", "5A0B7C1E-2D3F-4A5B-8C6D-7E8F9A0B1C2D"},
        {"enabled", true},
        {"name", "Rechnungen"},
        {"kind", "Rechnung"},
        {"keywords", "Rechnung"},
        {"senders", ""},
        {"target", "/home/al/Rechnungen/{Jahr}"},
        {"automatic", false},
    };
}

// std::nullopt means the text could not be read as a list of rules; an empty list is a successful
// result.
std::optional<QList<MailRule>> decoded(const QByteArray& json)
{
    return JsonFields::decodeList<MailRule>(json);
}

QByteArray arrayOf(const QJsonObject& rule)
{
    return QJsonDocument(QJsonArray{rule}).toJson(QJsonDocument::Compact);
}

// Only subject and date vary, so a sorting test can tell hits apart by subject while the date
// decides their order.
MailHit hitAt(const QString& subject, const QDateTime& date)
{
    return MailHit(QStringLiteral("<%1@muster>").arg(subject), subject, QStringLiteral("a@b.de"), date, {},
                   MailRule());
}

} // namespace

// The columns a _data slot adds and the QFETCH calls of its partner must agree in name and type,
// since Qt Test looks them up by name at run time. Q_OBJECT stands in a .cpp file here, so the
// generated .moc has to be included after the full class definition.
class tst_MailRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindsAndAreasAsText()
    {
        QCOMPARE(toText(MailDocKind::rechnung), QStringLiteral("Rechnung"));
        QCOMPARE(toText(MailDocKind::zahlung), QStringLiteral("Zahlungsbeleg"));
        QCOMPARE(toText(MailArea::privat), QStringLiteral("Privat"));
        QCOMPARE(toText(MailArea::geschaeftlich), QStringLiteral("Geschäftlich"));
        // The round trip covers just the values listed in allMailDocKinds, so a new kind has to be
        // added to that list to be checked here. The same holds for allMailAreas below.
        for (MailDocKind kind : allMailDocKinds)
            QCOMPARE(mailDocKindFromText(toText(kind)), kind);
        for (MailArea area : allMailAreas)
            QCOMPARE(mailAreaFromText(toText(area)), area);
        // Reading back is exact: an unknown word, a different letter case or "ae" written for "ä"
        // gives std::nullopt instead of the nearest value.
        QCOMPARE(mailDocKindFromText(QStringLiteral("Quittung")), std::nullopt);
        QCOMPARE(mailDocKindFromText(QStringLiteral("rechnung")), std::nullopt);
        QCOMPARE(mailAreaFromText(QStringLiteral("Geschaeftlich")), std::nullopt);
    }

    // The rows fix how a rule decides. Keywords are looked for in the subject and sender words in
    // the sender; one hit within a list is enough, but when both lists are filled both must hit.
    // An exclusion word found in the subject overrules everything else.
    void matches_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("senders");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("matches");
        QTest::newRow("Stichwort in Großbuchstaben") << "Rechnung, Invoice" << "" << "" << "Ihre RECHNUNG 4711"
                                                    << "Irgendwer" << true;
        QTest::newRow("kein Stichwort im Betreff") << "Rechnung, Invoice" << "" << "" << "Bestellung"
                                                  << "Irgendwer" << false;
        QTest::newRow("nur Absender, jeder Betreff") << "" << "paypal" << "" << "Was auch immer"
                                                    << "Service PayPal" << true;
        QTest::newRow("nur Absender, anderer Absender") << "" << "paypal" << "" << "Rechnung"
                                                       << "Buchhandlung Lindner" << false;
        QTest::newRow("beides verlangt, Absender fehlt") << "Rechnung" << "stadtwerke" << "" << "Rechnung"
                                                        << "Hausbank Kundenservice" << false;
        QTest::newRow("beides verlangt, beides da") << "Rechnung" << "stadtwerke" << "" << "Rechnung März"
                                                   << "Stadtwerke Nord" << true;
        QTest::newRow("leere Stücke im Stichwort") << "Rechnung, , Invoice ," << "" << "" << "Invoice 12"
                                                  << "x" << true;
        QTest::newRow("Ausschluss im Betreff") << "Rechnung" << "" << "abgelehnt, Erinnerung"
                                              << "Erinnerung: Rechnung offen" << "x" << false;
        // Exclusion words are compared with the subject alone, so "Erinnerung" in the sender does
        // not stop the match.
        QTest::newRow("Ausschlusswort im Absender zählt nicht")
            << "Rechnung" << "" << "abgelehnt, Erinnerung" << "Rechnung offen" << "Erinnerung Versand" << true;
        QTest::newRow("weder Stichwort noch Absender") << "" << "" << "" << "Rechnung" << "paypal" << false;
        // A list of nothing but separators counts as empty, and a rule with two empty lists
        // matches no mail. If a blank piece were kept as a word, it would be found in every
        // subject and the rule would match everything.
        QTest::newRow("nur Kommas und Leerzeichen") << " , ,\t" << " ," << "" << "Rechnung" << "paypal" << false;
        QTest::newRow("Umlaut ohne Rücksicht auf Großschreibung")
            << "Überweisung" << "" << "" << "ÜBERWEISUNG erhalten" << "x" << true;
        // Folding removes differences of letter case, not accents: "u" and "ü" stay different
        // letters.
        QTest::newRow("Akzente zählen") << "Uberweisung" << "" << "" << "Überweisung erhalten" << "x" << false;
        // Folding maps one character to one character. Full case folding would turn "ß" into "ss"
        // and make this row match.
        QTest::newRow("ß ist kein ss") << "Straße" << "" << "" << "STRASSE 5" << "x" << false;
        QTest::newRow("großes ẞ wie kleines ß") << "straße" << "" << "" << "STRAẞE 5" << "x" << true;
        // Lower-casing alone would not do: the capital word ends in "Σ", which becomes "σ", while
        // the subject ends in the final form "ς". Case folding brings both to "σ".
        QTest::newRow("Schluss-Sigma wie Sigma") << "ΛΟΓΑΡΙΑΣΜΟΣ" << "" << "" << "λογαριασμος" << "x" << true;
        // U+10400 and U+10428 are the capital and small form of one letter, each stored as two
        // UTF-16 units. Folding has to work on whole code points, because a single surrogate has
        // no case mapping.
        QTest::newRow("Zeichen außerhalb der Grundebene") << "\U00010400" << "" << "" << "a\U00010428b" << "x" << true;
        QTest::newRow("Ausschluss ohne Rücksicht auf Großschreibung")
            << "Rechnung" << "" << "ERINNERUNG" << "erinnerung: rechnung" << "x" << false;
    }

    void matches()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, senders);
        QFETCH(QString, exclude);
        QFETCH(QString, subject);
        QFETCH(QString, sender);
        QFETCH(bool, matches);
        // An empty exclude column stands for no exclusion at all, so these rows do not cover an
        // exclude text that is present but empty.
        MailRule rule = ruleWith(keywords, senders, exclude.isEmpty() ? std::nullopt : std::optional(exclude));
        QCOMPARE(rule.matches(subject, sender), matches);
        // The scan folds each mail once for all rules: the same answer.
        QCOMPARE(MailRule::Test(rule).matchesFolded(MailText::folded(subject), MailText::folded(sender)), matches);
        // Folding agrees with Qt's comparison that ignores letter case.
        const QString word = MailText::list(keywords).value(0);
        // value(0) yields an empty string for an empty list, so rows without keywords skip this
        // check. Only the first keyword is compared: for "Rechnung, , Invoice ," that is
        // "Rechnung", which "Invoice 12" lacks, so both sides are false although the rule itself
        // matches.
        if (!word.isEmpty())
            QCOMPARE(MailText::folded(subject).contains(MailText::folded(word)), subject.contains(word, Qt::CaseInsensitive));
        // The switch plays no part: the scan passes over disabled rules itself.
        rule.enabled = false;
        QCOMPARE(rule.matches(subject, sender), matches);
    }

    // The text is split at commas, each piece is trimmed and empty pieces are dropped; order and
    // letter case stay as typed.
    void commaList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("drei Wörter, Lücke dazwischen") << " Rechnung ,Invoice,, Beleg " << QStringList{"Rechnung", "Invoice", "Beleg"};
        QTest::newRow("leer") << "" << QStringList{};
        QTest::newRow("nur ein Komma") << "," << QStringList{};
        QTest::newRow("Komma mit Leerzeichen") << " , " << QStringList{};
        QTest::newRow("ohne Komma") << "  Zahlung erhalten\t" << QStringList{"Zahlung erhalten"};
        QTest::newRow("Groß und klein bleiben beide") << "Beleg, beleg" << QStringList{"Beleg", "beleg"};
        // Trimming covers Unicode blanks as well: the no-break space U+00A0, the narrow one U+202F
        // and the em space U+2003.
        QTest::newRow("geschützte und schmale Leerzeichen") << QStringLiteral("\u00a0Rechnung\u202f,\u2003Beleg")
                                                           << QStringList{"Rechnung", "Beleg"};
        // Line breaks are not trimmed, which differs from QString::trimmed(). Replacing the
        // trimming with that call would break this row.
        QTest::newRow("Zeilenumbrüche bleiben") << "\nRechnung\n, Beleg" << QStringList{"\nRechnung\n", "Beleg"};
    }

    void commaList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(MailScanner::list(text), items);
    }

    // Sets both optional fields, exclude and area, so the round trip covers them when present;
    // absentFieldsStayAbsent covers them when missing.
    void ruleJsonRoundTrip()
    {
        MailRule rule = ruleWith(QStringLiteral("Rechnung"), QString(), QStringLiteral("abgelehnt"));
        rule.target = QStringLiteral("/home/al/Belege/Rechnungen/{Jahr}");
        rule.area = MailArea::geschaeftlich;
        rule.automatic = true;
        const QByteArray json = JsonFields::encodeList(QList<MailRule>{rule});
        // QUuid::toString() gives lower-case digits, so the expected text is raised to upper case,
        // the form in which ids are stored.
        QVERIFY(json.contains(rule.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
        // JSON escapes line breaks inside strings, so a raw one could come only from indented
        // output. The list has to be written in compact form.
        QVERIFY(!json.contains('\n'));
        QCOMPARE(decoded(json), QList<MailRule>{rule});
    }

    void absentFieldsStayAbsent()
    {
        const std::optional<QList<MailRule>> rules = decoded(arrayOf(storedRule()));
        // A failed QVERIFY returns from the slot, so the optional is not dereferenced below when
        // decoding failed.
        QVERIFY(rules);
        QCOMPARE(rules->size(), 1);
        QCOMPARE(rules->first().exclude, std::nullopt);
        QCOMPARE(rules->first().area, std::nullopt);
        QCOMPARE(rules->first().id, QUuid::fromString(QStringLiteral("5A0B7C1E-2D3F-4A5B-8C6D-7E8F9A0B1C2D")));
        const QJsonObject written = rules->first().toJson();
        // A missing optional field is left out on writing, not written as null; otherwise the
        // comparison with storedRule() would fail.
        QVERIFY(!written.contains(QStringLiteral("exclude")));
        QVERIFY(!written.contains(QStringLiteral("area")));
        QCOMPARE(written, storedRule());
    }

    void readableForms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("target");
        // Accepts four variations at once: "\/" as an escaped slash, an id in lower case, null for
        // the optional exclude and area, and the unknown key "neu".
        QTest::newRow("Schrägstrich mit Backslash")
            << QByteArray(R"([{"id":"5a0b7c1e-2d3f-4a5b-8c6d-7e8f9a0b1c2d","enabled":false,"name":"R","kind":"Zahlungsbeleg","keywords":"","senders":"paypal","target":"\/home\/al\/{Jahr}","automatic":false,"exclude":null,"area":null,"neu":1}])")
            << "/home/al/{Jahr}";
        // The keys come in a different order and exclude is missing altogether; neither may hinder
        // reading.
        QTest::newRow("Schrägstrich ohne Backslash")
            << QByteArray(R"([{"area":"Privat","automatic":true,"target":"/x/{Jahr}","senders":"","keywords":"a","kind":"Rechnung","name":"R","enabled":true,"id":"5A0B7C1E-2D3F-4A5B-8C6D-7E8F9A0B1C2D"}])")
            << "/x/{Jahr}";
    }

    void readableForms()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, target);
        const std::optional<QList<MailRule>> rules = decoded(json);
        QVERIFY(rules);
        QCOMPARE(rules->first().target, target);
    }

    // Each row replaces or removes one key of storedRule(), so that key alone is the reason for
    // the refusal. Types are not converted: the text "true" is no switch and the number 1 is no
    // area.
    void unreadableArrays_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined removes the key
        QTest::newRow("unbekannte Art") << "kind" << QJsonValue("Quittung");
        QTest::newRow("unbekannter Bereich") << "area" << QJsonValue("Firma");
        QTest::newRow("Bereich als Zahl") << "area" << QJsonValue(1);
        QTest::newRow("Ausschluss als Liste") << "exclude" << QJsonValue(QJsonArray{"a"});
        // QUuid::fromString() would accept the braces, so reading an id needs a stricter check of
        // its form than that call.
        QTest::newRow("Kennung in Klammern") << "id" << QJsonValue("{5A0B7C1E-2D3F-4A5B-8C6D-7E8F9A0B1C2D}");
        QTest::newRow("Kennung ohne Bindestriche") << "id" << QJsonValue("5A0B7C1E2D3F4A5B8C6D7E8F9A0B1C2D");
        QTest::newRow("Schalter als Text") << "enabled" << QJsonValue("true");
        QTest::newRow("Name fehlt") << "name" << QJsonValue(QJsonValue::Undefined);
        // null counts as missing only for the optional fields; for a required one such as target
        // it makes the rule unreadable.
        QTest::newRow("Ziel ist null") << "target" << QJsonValue(QJsonValue::Null);
        QTest::newRow("automatisch fehlt") << "automatic" << QJsonValue(QJsonValue::Undefined);
    }

    // One bad element makes the whole array unreadable, also behind a good one.
    void unreadableArrays()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject bad = storedRule();
        if (value.isUndefined())
            bad.remove(key);
        else
            bad.insert(key, value);
        // The good rule comes first, so a decoder that skipped bad elements or stopped at the
        // first one would return a list of one and fail.
        const QJsonArray array{storedRule(), bad};
        QCOMPARE(decoded(QJsonDocument(array).toJson()), std::nullopt);
    }

    // "[]" gives an empty list, while an object or an element that is no object gives
    // std::nullopt. Callers can thus tell "no rules" from "unreadable".
    void emptyArrayIsAList()
    {
        const std::optional<QList<MailRule>> rules = decoded("[]");
        QVERIFY(rules);
        QVERIFY(rules->isEmpty());
        QCOMPARE(decoded("{}"), std::nullopt);
        QCOMPARE(decoded("[1]"), std::nullopt);
    }

    void hitsAreAlwaysNew()
    {
        // The time is taken once for both hits; two calls could differ and make the hits unequal
        // for a reason other than their ids.
        const QDateTime when = QDateTime::currentDateTimeUtc();
        const MailRule rule = ruleWith(QStringLiteral("Rechnung"), QString());
        const MailHit first(QStringLiteral("id-1"), QStringLiteral("Rechnung"), QStringLiteral("a@b.de"), when,
                            {QStringLiteral("R.pdf")}, rule);
        const MailHit second(QStringLiteral("id-1"), QStringLiteral("Rechnung"), QStringLiteral("a@b.de"), when,
                             {QStringLiteral("R.pdf")}, rule);
        QVERIFY(first.id != second.id);
        // Equality includes the id, so two hits built from identical arguments differ, while a
        // copy keeps the id and stays equal until one of its fields changes.
        QVERIFY(first != second);
        MailHit copy = first;
        QCOMPARE(copy, first);
        copy.customFolder = QStringLiteral("/tmp");
        QVERIFY(copy != first);
        QCOMPARE(first.account, QString());
        // The rule passed in was given no area, and the hit then reads as privat.
        QCOMPARE(first.area, MailArea::privat);
    }

    // Only the three exact spellings count as an inbox; neither letter case nor a trailing blank
    // is forgiven.
    void mailboxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inbox");
        QTest::newRow("INBOX") << "INBOX" << true;
        QTest::newRow("Posteingang") << "Posteingang" << true;
        QTest::newRow("Inbox") << "Inbox" << true;
        QTest::newRow("inbox klein") << "inbox" << false;
        QTest::newRow("Posteingang mit Leerzeichen") << "Posteingang " << false;
        QTest::newRow("Archiv") << "Archiv" << false;
    }

    void mailboxes()
    {
        QFETCH(QString, name);
        QFETCH(bool, inbox);
        const MailBoxRef box{QStringLiteral("Privat"), name};
        QCOMPARE(box.isInbox(), inbox);
        // The id joins account and mailbox name with a tab, and the name goes in unchanged, even
        // with a trailing blank.
        QCOMPARE(box.id(), QStringLiteral("Privat\t") + name);
    }

    // Names that look like decoration or legal text are dropped first. If a PDF is left, only the
    // PDFs are returned, otherwise the images; other endings do not count. Names come back
    // unchanged and in their given order.
    void receiptFiles_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("Rechnung, Logo, AGB") << QStringList{"Rechnung-4711.pdf", "firmenlogo.png", "AGB.pdf"}
                                             << QStringList{"Rechnung-4711.pdf"};
        QTest::newRow("PDF gewinnt, Name unverändert") << QStringList{"Rechnung.PDF", "Beleg.JPG"}
                                                       << QStringList{"Rechnung.PDF"};
        QTest::newRow("eingebettete Bilder") << QStringList{"image001.png", "Outlook-abc.png", "scan.jpg"}
                                             << QStringList{"scan.jpg"};
        QTest::newRow("Datenschutz in jeder Schreibung") << QStringList{"DATENSCHUTZ-Hinweise.pdf", "Beleg.pdf"}
                                                          << QStringList{"Beleg.pdf"};
        // "Firmenlogo" contains "logo" and is dropped, while "Katalog.jpg" contains only "log" and
        // stays.
        QTest::newRow("Wort irgendwo im Namen") << QStringList{"Firmenlogo.png", "Katalog.jpg"}
                                                << QStringList{"Katalog.jpg"};
        QTest::newRow("andere Endungen und keine") << QStringList{"Brief.docx", "belege.zip", "Rechnung"}
                                                   << QStringList{};
        QTest::newRow("leere Liste") << QStringList{} << QStringList{};
        QTest::newRow("nur eingebettete Bilder") << QStringList{"image001.png", "image002.jpg"} << QStringList{};
        // Shows the order of the steps: if the PDF were preferred before unwanted names are
        // dropped, Beleg.heic would be lost and nothing would remain.
        QTest::newRow("Umlaut in Großbuchstaben") << QStringList{"GESCHÄFTSBEDINGUNGEN.pdf", "Beleg.heic"}
                                                  << QStringList{"Beleg.heic"};
        // Here "ä" is written as "a" followed by the combining mark U+0308. It has to be
        // recognised as the same letter, otherwise this PDF would stay and push out Beleg.png.
        QTest::newRow("Umlaut zerlegt geschrieben")
            << QStringList{QStringLiteral("Gescha\u0308ftsbedingungen.pdf"), "Beleg.png"} << QStringList{"Beleg.png"};
        // A bare ending without a name before the dot is no receipt; if it counted as a PDF,
        // x.jpeg would be dropped.
        QTest::newRow("nur eine Endung") << QStringList{".pdf", "x.jpeg"} << QStringList{"x.jpeg"};
        QTest::newRow("Reihenfolge bleibt") << QStringList{"b.pdf", "a.Pdf", "c.png"} << QStringList{"b.pdf", "a.Pdf"};
    }

    void receiptFiles()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, kept);
        QCOMPARE(MailScanner::receiptFiles(names), kept);
    }

    // A value from a mail becomes one field of the helper's answers: control
    // characters and line or paragraph separators turn into blanks, all else stays.
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reines ASCII") << "Ihre Rechnung Nr. 4711 <r@x.de>" << "Ihre Rechnung Nr. 4711 <r@x.de>";
        // Each character is replaced one for one, so "\r\n" becomes two blanks and not one.
        QTest::newRow("Tab und Zeilenumbrüche") << "a\tb\nc\r\nd" << "a b c  d";
        // The literal is split because a hex escape takes in every hex digit that follows: "\x7fb"
        // would be read as a single escape.
        QTest::newRow("DEL und C1-Steuerzeichen") << "a\x7f" "b\u0085c" << "a b c";
        QTest::newRow("Zeilen- und Absatztrenner") << "a\u2028b\u2029c" << "a b c";
        QTest::newRow("Umlaute und geschütztes Leerzeichen bleiben") << "Büro\u00a0Müller" << "Büro\u00a0Müller";
        QTest::newRow("leer") << "" << "";
    }

    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MailText::field(text), expected);
    }

    // The text before "<" is preferred, without its quotes and cut to 40 characters. If it is
    // empty, the name comes from the address: the part after "@" up to the first dot, with a
    // capital first letter.
    void senderName_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("name");
        QTest::newRow("Name in Anführungszeichen") << "\"Muster Handel GmbH\" <rechnung@muster.de>"
                                                   << "Muster Handel GmbH";
        QTest::newRow("langer Name gekürzt") << "Ein sehr langer Absendername, der weit über vierzig geht <a@b.de>"
                                             << "Ein sehr langer Absendername, der weit ü";
        // The limit counts code points: the emoji plus 39 "x" make 40, although that is 41 UTF-16
        // units. Counting units would keep one "x" fewer.
        QTest::newRow("Emoji zählt als ein Zeichen")
            << QStringLiteral("\U0001F9FE") + QString(45, u'x') + QStringLiteral(" <a@b.de>")
            << QStringLiteral("\U0001F9FE") + QString(39, u'x');
        QTest::newRow("nur Adresse in spitzen Klammern") << "<service@paypal.de>" << "Paypal";
        QTest::newRow("nackte Adresse") << "rechnung@stadtwerke-nord.de" << "Stadtwerke-nord";
        QTest::newRow("Domäne in Großbuchstaben") << "info@AMAZON.DE" << "Amazon";
        // The first label of the domain is used, whatever it is, so a subdomain hides the
        // company's own name.
        QTest::newRow("Unterdomäne") << "noreply@mail.muster.de" << "Mail";
        // Without an address the whole text is used, and each word gets a capital first letter and
        // small letters after it. A hyphen does not start a new word, as "Stadtwerke-nord" shows.
        QTest::newRow("ohne At und ohne Klammer") << "MUSTER Handel" << "Muster Handel";
        QTest::newRow("Punkt ohne At") << "muster.handel" << "Muster";
        QTest::newRow("leer") << "" << "";
        // Nothing usable is left between the signs, so the sender comes back as it was instead of
        // an empty name.
        QTest::newRow("nur At-Zeichen") << "@@" << "@@";
        QTest::newRow("leerer Name vor der Klammer") << "\"\" <kasse@öko-markt.de>" << "Öko-markt";
        // Only the blank in front is removed and the tab stays, unlike in the comma lists, where
        // tabs are trimmed.
        QTest::newRow("Tabulator bleibt im Namen") << " \tName <a@b.de>" << "\tName";
    }

    void senderName()
    {
        QFETCH(QString, sender);
        QFETCH(QString, name);
        QCOMPARE(MailScanner::senderName(sender), name);
    }

    void mailboxOrder()
    {
        // The listing names B, then A, then B again.
        const QHash<QString, int> accounts{{QStringLiteral("B"), 0}, {QStringLiteral("A"), 1}};
        QList<MailBoxRef> boxes{{"B", "Gesendet"},  {"A", "INBOX"},    {"B", "Belege 10"}, {"B", "belege 2"},
                                {"B", "Archiv"},    {"B", "INBOX"},    {"A", "Archiv"},    {"B", "inbox"},
                                {"A", "Posteingang"}, {"B", "Gesendet"}};
        // The sort wants a comparison of two values, so the lambda supplies the account ranks as
        // the third argument.
        std::stable_sort(boxes.begin(), boxes.end(), [&accounts](const MailBoxRef& a, const MailBoxRef& b) {
            return MailOrder::mailboxBefore(a, b, accounts);
        });
        // The account rank decides first, so B (0) comes before A (1) despite the alphabet. Within
        // an account inboxes lead, then names follow without regard to case and with numbers by
        // value: "belege 2" before "Belege 10". The lower-case "inbox" is no inbox and is sorted
        // by name, and the doubled "Gesendet" is kept twice.
        const QList<MailBoxRef> expected{{"B", "INBOX"},   {"B", "Archiv"}, {"B", "belege 2"},   {"B", "Belege 10"},
                                         {"B", "Gesendet"}, {"B", "Gesendet"}, {"B", "inbox"}, {"A", "INBOX"},
                                         {"A", "Posteingang"}, {"A", "Archiv"}};
        QCOMPARE(boxes, expected);
    }

    void nameOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("Zahlen nach Wert") << QStringList{"Konto 10", "Konto 9"} << QStringList{"Konto 9", "Konto 10"};
        QTest::newRow("Umlaut beim Grundbuchstaben") << QStringList{"Zeta", "Äpfel", "Apfel"}
                                                     << QStringList{"Apfel", "Äpfel", "Zeta"};
        // If nameBefore treated these names as equal, the stable sort would leave them in input
        // order and this row would fail. The next row starts from another order and must reach the
        // same result.
        QTest::newRow("nur Großschreibung verschieden, feste Ordnung")
            << QStringList{"privat", "Privat", "PRIVAT"} << QStringList{"PRIVAT", "Privat", "privat"};
        QTest::newRow("nur Großschreibung verschieden, andere Ausgangslage")
            << QStringList{"Privat", "PRIVAT", "privat"} << QStringList{"PRIVAT", "Privat", "privat"};
    }

    // Accounts in the scan's status line; and the names of mailboxes within an account.
    void nameOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        std::stable_sort(names.begin(), names.end(), MailOrder::nameBefore);
        QCOMPARE(names, sorted);
    }

    // Newest first. "erste" and "zweite" share the same moment and are expected in their input
    // order, which the stable sort keeps when hitBefore puts neither first.
    void hitOrder()
    {
        const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        QList<MailHit> hits{hitAt(QStringLiteral("früh"), noon.addDays(-1)), hitAt(QStringLiteral("erste"), noon),
                            hitAt(QStringLiteral("spät"), noon.addSecs(1)), hitAt(QStringLiteral("zweite"), noon)};
        std::stable_sort(hits.begin(), hits.end(), MailOrder::hitBefore);
        QStringList subjects;
        for (const MailHit& hit : hits)
            subjects.append(hit.subject);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into further macro arguments.
        QCOMPARE(subjects, (QStringList{"spät", "erste", "zweite", "früh"}));
    }

    // All paths share one folder, so the file name alone decides. Unlike nameBefore, this order is
    // plain character order: "10.jpg" comes before "2.jpg" because "1" is less than "2", and the
    // capital "R" comes before the small "b".
    void previewFileOrder()
    {
        const QString folder = QStringLiteral("/home/al/Downloads/.Orvalis-Belege-Vorschau/0123456789abcdef/");
        QStringList files;
        for (const QString& name : {QStringLiteral("Rechnung.pdf"), QStringLiteral("beleg.pdf"),
                                    QStringLiteral("10.jpg"), QStringLiteral("2.jpg"),
                                    QStringLiteral("\U0001F9FE.pdf"), QStringLiteral("\uFB01le.pdf")})
            files.append(folder + name);
        std::stable_sort(files.begin(), files.end(), MailOrder::previewFileBefore);
        QStringList names;
        for (const QString& file : files)
            names.append(file.mid(folder.size()));
        // Code point order: U+FB01 (the "fi" ligature) comes before U+1F9FE, although
        // its UTF-16 unit is the larger one.
        QCOMPARE(names, (QStringList{"10.jpg", "2.jpg", "Rechnung.pdf", "beleg.pdf", QStringLiteral("\uFB01le.pdf"),
                                     QStringLiteral("\U0001F9FE.pdf")}));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailRecords)
#include "tst_MailRecords.moc"
