/*
 * Checks how cleanup rules turn the files of a folder into proposals. Most tests build a scratch
 * folder, run the pass over one or more rules and look at three results: the candidates, the
 * refusals and the count of checked files. Conditions, placeholders and cleaned names are tested
 * by direct calls instead, one table row at a time. The rules of a run share the files, so rule
 * order decides which rule's reason a candidate carries. The tests compare proposals only and
 * never carry one out.
 */
#include "AgentTestSupport.h"
#include "agent/RulePass.h"
#include "core/KnownFolders.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using Candidate = RulePass::Candidate;
using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;

namespace {

// A file of the given size whose content was last changed the given number of
// seconds before now.
QString fileAged(const QString& path, qint64 size, qint64 ageSeconds, const QDateTime& now)
{
    // The content has to be written first: writing after setModified() would put the file's time
    // back to now and lose the age.
    TestSupport::writeFile(path, QByteArray(size, 'x'));
    TestSupport::setModified(path, now.addSecs(-ageSeconds));
    return path;
}

} // namespace

// Qt Test runs each private slot, and a slot with a _data twin runs once for every row of that
// table. The static helper stays outside the slots section so that it isn't run as a test.
class tst_RulePass : public QObject {
    Q_OBJECT

    static RulePass::Result evaluate(const QList<CleanupRule>& rules)
    {
        // Takes the clock at the moment of the call and a default KeptFolders, so a test varies
        // only its rules and the files on disk.
        return RulePass::evaluate(rules, QDateTime::currentDateTimeUtc(), KeptFolders());
    }

private Q_SLOTS:
    // Each row gives one condition and one file; conditions() creates the file with that size and
    // age and asks whether a rule with just this condition matches it.
    void conditions_data()
    {
        QTest::addColumn<ConditionKind>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("holds");
        // Typed qint64 so that products such as 30 * day fit the age column. Qt Test checks the
        // type of every value put into a row, which is also why the plain numbers are wrapped in
        // qint64().
        const qint64 day = 86400;
        // The value is a comma-separated list and one hit is enough: "Rechnung" misses, while "
        // Screenshot" hits once the blank in front of it is dropped.
        QTest::newRow("Name enthält einen Wert") << ConditionKind::nameContains << "Rechnung, Screenshot"
                                                 << "Screenshot 2024.png" << qint64(1) << qint64(0) << true;
        QTest::newRow("Name ohne Groß/klein") << ConditionKind::nameContains << "rechnung" << "RECHNUNG.pdf" << qint64(1)
                                              << qint64(0) << true;
        // Case is ignored but accents are not: "Uber" is not found in "Über.pdf".
        QTest::newRow("Umlaute zählen") << ConditionKind::nameContains << "Uber" << "Über.pdf" << qint64(1) << qint64(0)
                                        << false;
        // The list holds nothing but blanks and commas, so no value is left to look for, and the
        // condition then holds. The empty age and size values further down behave the other way
        // round.
        QTest::newRow("Name ohne Werte") << ConditionKind::nameContains << ", ," << "egal.txt" << qint64(1) << qint64(0)
                                         << true;
        // Entries are trimmed, lose a leading dot, ignore case and are skipped when empty, so "
        // pdf , .JPG ,," means pdf or jpg.
        QTest::newRow("Endung mit Punkt und Großbuchstaben") << ConditionKind::extensionIs << " pdf , .JPG ,,"
                                                             << "y.jpg" << qint64(1) << qint64(0) << true;
        QTest::newRow("Endung pdf") << ConditionKind::extensionIs << " pdf , .JPG ,," << "x.pdf" << qint64(1)
                                    << qint64(0) << true;
        QTest::newRow("andere Endung") << ConditionKind::extensionIs << "pdf, jpg" << "z.png" << qint64(1) << qint64(0)
                                       << false;
        // Only the part after the last dot counts. The extension of "a.tar.gz" is "gz", so an
        // entry "tar.gz" never equals it.
        QTest::newRow("nur die letzte Endung") << ConditionKind::extensionIs << "tar.gz" << "a.tar.gz" << qint64(1)
                                               << qint64(0) << false;
        // The kind of file comes from the extension, here jpg to "Bilder", and is compared without
        // regard to case.
        QTest::newRow("Dateiart ohne Groß/klein") << ConditionKind::category << "bilder" << "a.jpg" << qint64(1)
                                                  << qint64(0) << true;
        QTest::newRow("andere Dateiart") << ConditionKind::category << "Dokumente, Musik" << "a.jpg" << qint64(1)
                                         << qint64(0) << false;
        // A file without an extension still belongs to a category, the one for everything else.
        QTest::newRow("Sonstiges ohne Endung") << ConditionKind::category << "Sonstiges" << "LIESMICH" << qint64(1)
                                               << qint64(0) << true;
        // 30 days are 2592000 seconds. The extra 60 keep the row clear of the limit, so rounding
        // of the stored file time can't decide it.
        QTest::newRow("30 Tage erreicht") << ConditionKind::olderThanDays << "30" << "a.txt" << qint64(1)
                                          << 30 * day + 60 << true;
        QTest::newRow("29 Tage") << ConditionKind::olderThanDays << "30" << "a.txt" << qint64(1) << 29 * day << false;
        // Unlike list entries, a number of days is not trimmed. The file is 100 days old, so only
        // the unreadable value can make this row fail.
        QTest::newRow("Blank vor der Zahl") << ConditionKind::olderThanDays << " 30" << "a.txt" << qint64(1)
                                            << 100 * day << false;
        // A decimal comma is refused for days, although the size condition below accepts "0,5".
        QTest::newRow("Komma als Dezimalzeichen") << ConditionKind::olderThanDays << "7,5" << "a.txt" << qint64(1)
                                                  << 100 * day << false;
        // Fractions of a day count: 1.5 * 86400 = 129600 seconds. This row is 60 seconds past
        // that, the next one 600 seconds short of it.
        QTest::newRow("anderthalb Tage erreicht") << ConditionKind::olderThanDays << "1.5" << "a.txt" << qint64(1)
                                                  << qint64(129600 + 60) << true;
        QTest::newRow("anderthalb Tage nicht erreicht") << ConditionKind::olderThanDays << "1.5" << "a.txt" << qint64(1)
                                                        << qint64(129000) << false;
        QTest::newRow("Alter leer") << ConditionKind::olderThanDays << "" << "a.txt" << qint64(1) << 100 * day << false;
        // A megabyte is 1000000 bytes here and the limit itself counts as reached: "0,5" gives
        // 500000, which holds, while 499999 does not.
        QTest::newRow("halbes MB erreicht") << ConditionKind::largerThanMB << "0,5" << "a.bin" << qint64(500000)
                                            << qint64(0) << true;
        QTest::newRow("halbes MB nicht erreicht") << ConditionKind::largerThanMB << "0.5" << "a.bin" << qint64(499999)
                                                  << qint64(0) << false;
        // A size that is empty or not a number makes the condition fail instead of dropping out,
        // so a half-filled rule catches no file through it.
        QTest::newRow("Größe leer") << ConditionKind::largerThanMB << "" << "a.bin" << qint64(10) << qint64(0) << false;
        QTest::newRow("Größe keine Zahl") << ConditionKind::largerThanMB << "viel" << "a.bin" << qint64(10) << qint64(0)
                                          << false;
    }
    void conditions()
    {
        QFETCH(ConditionKind, kind);
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, age);
        QFETCH(bool, holds);
        // One clock reading serves both the file's age and the match, so the time spent on writing
        // the file doesn't add to the age.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString path = fileAged(TestSupport::makeFolder() + u'/' + name, size, age, now);
        // The source folder stays empty because matches() is handed the path itself and has no
        // folder to walk.
        const CleanupRule tested = rule(QStringLiteral("R"), {}, RuleAction::trash, {}, {condition(kind, value)});
        QCOMPARE(RulePass::matches(tested, path, now), holds);
    }

    void allConditionsMustHold()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString path = fileAged(TestSupport::makeFolder() + QStringLiteral("/Rechnung.pdf"), 10, 0, now);
        CleanupRule tested = rule(QStringLiteral("R"), {}, RuleAction::trash);
        // A rule without conditions matches, so an empty condition list means the whole source
        // folder and not nothing.
        QVERIFY(RulePass::matches(tested, path, now));
        tested.conditions = {condition(ConditionKind::extensionIs, QStringLiteral("pdf")),
                             condition(ConditionKind::nameContains, QStringLiteral("Rechnung"))};
        QVERIFY(RulePass::matches(tested, path, now));
        // The file is zero seconds old and fails the one-day limit. The other two conditions still
        // hold, which shows that a single failing one is enough.
        tested.conditions.append(condition(ConditionKind::olderThanDays, QStringLiteral("1")));
        QVERIFY(!RulePass::matches(tested, path, now));
    }

    // The paths are never created: the expected texts follow from the pattern, the spelling of the
    // path and the date passed in.
    void placeholders_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expanded");
        // {Name} is the cleaned name without its extension: "Scan_03 Kopie" loses the underscore
        // and the copy word and becomes "Scan 03".
        QTest::newRow("Datum und Name") << "{Datum} {Name}" << "/x/Scan_03 Kopie.pdf" << "2024-05-07 Scan 03";
        QTest::newRow("Jahr, Monat, Tag") << "{Jahr}-{Monat}-{Tag}" << "/x/a.pdf" << "2024-05-07";
        QTest::newRow("Ziel mit Kategorie") << "/home/x/{Jahr}/{Kategorie}" << "/x/Foto.JPG" << "/home/x/2024/Bilder";
        // The extension keeps its case in the text, whereas the category lookup in the row above
        // finds "Bilder" for "JPG" as well.
        QTest::newRow("Endung wie sie ist") << "{Endung}" << "/x/a.PDF" << "PDF";
        // A missing extension expands to nothing; the brackets make the empty result visible.
        QTest::newRow("ohne Endung") << "[{Endung}]" << "/x/LIESMICH" << "[]";
        QTest::newRow("Nummer fällt weg") << "{Name}" << "/x/Bericht (2).pdf" << "Bericht";
        // Placeholder names are case-sensitive. Both {Unbekannt} and {name} stay in the text as
        // written, and the known one after them is still replaced.
        QTest::newRow("unbekannte Platzhalter bleiben") << "{Unbekannt} {name} {Jahr}" << "/x/a.pdf"
                                                        << "{Unbekannt} {name} 2024";
        QTest::newRow("mehrfach") << "{Jahr}{Jahr}" << "/x/a.pdf" << "20242024";
    }
    void placeholders()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, file);
        QFETCH(QString, expanded);
        // Month and day have one digit on purpose: the expected "05" and "07" show that both are
        // padded to two.
        const QDateTime date(QDate(2024, 5, 7), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(RulePass::expand(pattern, file, date), expanded);
    }

    // The names come without an extension, as {Name} uses them.
    void cleanName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        // The number goes, and so does the copy word before it together with its dash.
        QTest::newRow("Kopie mit Nummer") << "Bericht - Kopie (3)" << "Bericht";
        // Each underscore becomes a blank and runs of blanks shrink to one, so the double
        // underscore leaves no gap.
        QTest::newRow("Unterstriche und copy") << "Foto_2024__final copy" << "Foto 2024 final";
        QTest::newRow("Kopie am Ende") << "Scan_03 Kopie" << "Scan 03";
        QTest::newRow("Leerraum") << "  a  b\t" << "a b";
        // The copy word is dropped only at the end of a name; at the front it may be part of a
        // title.
        QTest::newRow("Copy am Anfang bleibt") << "Copy of x" << "Copy of x";
        // One call removes one number. Cleaning the result again would take the "(1)" too, so the
        // function must not be applied twice to the same name.
        QTest::newRow("nur die letzte Nummer") << "Liste (1) (2)" << "Liste (1)";
        QTest::newRow("Nummer nicht am Ende") << "Liste (1) neu" << "Liste (1) neu";
    }
    void cleanName()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(RulePass::cleanName(name), clean);
    }

    // "@" stands for the scratch folder, whose path is known only when the test runs;
    // candidatesByAction() puts it in.
    void candidatesByAction_data()
    {
        QTest::addColumn<RuleAction>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("kind"); // -1: no candidate
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Papierkorb") << RuleAction::trash << "" << int(Kind::trash) << "" << "R";
        QTest::newRow("verschieben") << RuleAction::move << "@/Ziel" << int(Kind::move) << "@/Ziel/a.pdf" << "R";
        // The trailing slash of the target must not end up doubled in front of the file name.
        QTest::newRow("kopieren") << RuleAction::copy << "@/Ziel/" << int(Kind::copy) << "@/Ziel/a.pdf" << "R";
        QTest::newRow("verschieben ohne Ziel") << RuleAction::move << "" << -1 << "" << "";
        // Moving a file to where it already lies changes nothing, so no candidate is expected.
        QTest::newRow("in den eigenen Ordner") << RuleAction::move << "@/Quelle/." << -1 << "" << "";
        QTest::newRow("KI ohne Ziel") << RuleAction::aiSort << "" << -1 << "" << "";
    }
    void candidatesByAction()
    {
        QFETCH(RuleAction, action);
        QFETCH(QString, target);
        QFETCH(int, kind);
        QFETCH(QString, destination);
        QFETCH(QString, reason);
        const QString root = TestSupport::makeFolder();
        const QString source = root + QStringLiteral("/Quelle");
        TestSupport::writeFile(source + QStringLiteral("/a.pdf"), "a");
        // QFETCH makes local copies, so replacing text in them leaves the table untouched.
        target.replace(u'@', root);
        destination.replace(u'@', root);
        // "." in a target is refused as a whole; the own folder is tested without it.
        if (target.endsWith(QStringLiteral("/.")))
            target.chop(2);
        const RulePass::Result result = evaluate({rule(QStringLiteral("R"), source, action, target)});
        // This counts the files looked at, not the proposals, and is therefore 1 for the rows
        // without a candidate too.
        QCOMPARE(result.checked, qint64(1));
        if (kind < 0) {
            // These rows have to end here, because first() below needs a list that isn't empty.
            QVERIFY(result.candidates.isEmpty());
            return;
        }
        QCOMPARE(result.candidates.size(), 1);
        const Candidate& made = result.candidates.first();
        QCOMPARE(int(made.kind), kind);
        QCOMPARE(made.source, source + QStringLiteral("/a.pdf"));
        // A missing destination reads as an empty text, which lets the trash row share the string
        // column with the others.
        QCOMPARE(made.destination.value_or(QString()), destination);
        QCOMPARE(made.reason, reason);
        QVERIFY(!made.needsAI);
        QVERIFY(!made.aiBase);
    }

    // A rule that sorts by model yields a move without a destination. The candidate carries the
    // base folder and the needsAI flag instead, so whoever takes it must look at the flag before
    // reading the destination.
    void aiSortWaitsForTheModel()
    {
        const QString source = TestSupport::makeFolder();
        TestSupport::writeFile(source + QStringLiteral("/Beleg.pdf"), "a");
        CleanupRule sorting = rule(QStringLiteral("Belege"), source, RuleAction::aiSort, QStringLiteral("/home/x/{Jahr}"));
        // Set here so that the check below can see the flag pass from the rule to its candidate.
        sorting.automatic = true;
        const RulePass::Result result = evaluate({sorting});
        QCOMPARE(result.candidates.size(), 1);
        const Candidate& made = result.candidates.first();
        QCOMPARE(made.kind, Kind::move);
        // The suffix tells these proposals apart from those of a plain move rule, whose reason is
        // the bare rule name.
        QCOMPARE(made.reason, QStringLiteral("Belege (KI)"));
        QVERIFY(made.needsAI);
        QVERIFY(made.automatic);
        QVERIFY(!made.destination);
        // The base is taken as written; the model chooses below it.
        QCOMPARE(made.aiBase, std::optional<QString>(QStringLiteral("/home/x/{Jahr}")));
    }

    // The date placeholders take the file's creation: the earlier of its birth and its
    // last change, so a file copied today from June 2025 files under June 2025.
    void moveTargetWithPlaceholders_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("modified"); // none: as written now
        QTest::addColumn<QString>("folder");
        // The file is created during the run, so both of its times fall on today and the expected
        // folder has to be computed, not written down.
        QTest::newRow("neu") << std::optional<QDateTime>() << QDate::currentDate().toString(QStringLiteral("yyyy/MM"));
        // The middle of the month at noon stays in June in every time zone, so converting to local
        // time can't shift the expected folder.
        QTest::newRow("kopiert, im Juni 2025 geändert")
            << std::optional(QDateTime(QDate(2025, 6, 14), QTime(12, 0), Qt::UTC)) << QStringLiteral("2025/06");
        // The change lies after the birth, so the birth is the earlier time and today's folder is
        // expected.
        QTest::newRow("heute geboren, morgen geändert")
            << std::optional(QDateTime::currentDateTimeUtc().addDays(1))
            << QDate::currentDate().toString(QStringLiteral("yyyy/MM"));
    }
    void moveTargetWithPlaceholders()
    {
        QFETCH(std::optional<QDateTime>, modified);
        QFETCH(QString, folder);
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/in/Foto.jpg"), "a");
        // Without a value the file keeps the times it got from being written.
        if (modified)
            QVERIFY(TestSupport::setTimes(file, *modified, *modified));
        const RulePass::Result result = evaluate({rule(QStringLiteral("R"), root + QStringLiteral("/in"), RuleAction::move,
                                                       root + QStringLiteral("/{Jahr}/{Monat}/{Kategorie}"))});
        QCOMPARE(result.candidates.size(), 1);
        // The file's own name is appended to the expanded target. For the June row this gives
        // 2025/06/Bilder/Foto.jpg below the scratch folder.
        QCOMPARE(*result.candidates.first().destination, root + u'/' + folder + QStringLiteral("/Bilder/Foto.jpg"));
        QCOMPARE(result.candidates.first().source, file);
    }

    // The pattern describes the name without its extension; the rule adds the extension again by
    // itself.
    void renames_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("renamed"); // empty: no candidate
        // {Datum} takes the date of a file that the test has just written, so the expected names
        // are built from the current day.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QTest::newRow("Datum davor") << "{Datum} {Name}" << "Scan_03 Kopie.pdf" << today + QStringLiteral(" Scan 03.pdf");
        // Expanding the pattern literally would put the date in front a second time. Since no
        // candidate is expected, running the same rule again leaves its own results alone.
        QTest::newRow("schon umbenannt") << "{Datum} {Name}" << today + QStringLiteral(" Scan 03.pdf") << QString();
        QTest::newRow("Nummer entfernen") << "{Name}" << "Bericht (2).pdf" << "Bericht.pdf";
        // The expanded name equals the present one, so there is nothing to propose.
        QTest::newRow("nichts zu ändern") << "{Name}" << "Bericht.pdf" << QString();
        // Without an extension no dot may be left hanging at the end.
        QTest::newRow("ohne Endung") << "Notiz {Name}" << "LIESMICH" << "Notiz LIESMICH";
        QTest::newRow("leeres Muster") << "" << "Bericht.pdf" << QString();
        // The part before the last dot is " ..", which trimming turns into "..". That names the
        // parent folder and can't serve as a file name.
        QTest::newRow("Muster ergibt ..") << "{Name}" << " ...pdf" << QString();
    }
    void renames()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(QString, renamed);
        const QString source = TestSupport::makeFolder();
        TestSupport::writeFile(source + u'/' + name, "a");
        CleanupRule renaming = rule(QStringLiteral("R"), source, RuleAction::rename);
        renaming.renamePattern = pattern;
        const RulePass::Result result = evaluate({renaming});
        if (renamed.isEmpty()) {
            QVERIFY(result.candidates.isEmpty());
            return;
        }
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().kind, Kind::rename);
        // A rename stays within the file's folder; only the last part of the path changes.
        QCOMPARE(*result.candidates.first().destination, source + u'/' + renamed);
    }

    // Each row breaks one rule for targets or patterns. The last column is a fragment of the
    // refusal text, so the wording may change around it but not within it.
    void unsafeRulesProposeNothing_data()
    {
        QTest::addColumn<RuleAction>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("reason");
        QTest::newRow("relatives Ziel") << RuleAction::move << "Archiv/{Jahr}" << "" << "kein vollständiger Pfad";
        QTest::newRow("Ziel mit Tilde") << RuleAction::copy << "~/Archiv" << "" << "beginnt mit „~“";
        QTest::newRow("Ziel mit ..") << RuleAction::move << "/home/x/../../etc" << "" << "„..“";
        QTest::newRow("KI-Ziel relativ") << RuleAction::aiSort << "Belege" << "" << "kein vollständiger Pfad";
        // The pattern may form only a name. With a slash in it, a rename would become a move to
        // another folder.
        QTest::newRow("Muster mit Schrägstrich") << RuleAction::rename << "" << "../{Name}" << "„/“";
        QTest::newRow("Muster ..") << RuleAction::rename << "" << ".." << "kein Dateiname";
        const QString forbidden = QStringLiteral("an einem Ort, den der Agent nicht verändert");
        QTest::newRow("Ziel im Autostart") << RuleAction::move << TestSupport::home() + "/.config/autostart" << ""
                                           << forbidden;
        // The placeholder at the end doesn't hide the place: the fixed part of the target is
        // enough for the refusal.
        QTest::newRow("Ziel in /var/tmp") << RuleAction::copy << "/var/tmp/{Jahr}" << "" << forbidden;
        QTest::newRow("KI-Ziel im Papierkorb") << RuleAction::aiSort << Trash::homeTrash() + "/files" << "" << forbidden;
    }
    void unsafeRulesProposeNothing()
    {
        QFETCH(RuleAction, action);
        QFETCH(QString, target);
        QFETCH(QString, pattern);
        QFETCH(QString, reason);
        const QString source = TestSupport::makeFolder();
        TestSupport::writeFile(source + QStringLiteral("/a.pdf"), "a");
        CleanupRule unsafe = rule(QStringLiteral("Unsicher"), source, action, target);
        unsafe.renamePattern = pattern;
        // Both rules cover the same file. The second one shows that a refused rule doesn't claim
        // files and doesn't end the pass.
        const RulePass::Result result = evaluate({unsafe, rule(QStringLiteral("Danach"), source, RuleAction::trash)});
        // The later rule still gets the file.
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().reason, QStringLiteral("Danach"));
        QCOMPARE(result.refusals.size(), 1);
        // The text has to name the rule, since a run over several rules reports its refusals in
        // one list.
        QVERIFY2(result.refusals.first().text.startsWith(QStringLiteral("Regel „Unsicher“ übersprungen: ")),
                 qPrintable(result.refusals.first().text));
        QVERIFY2(result.refusals.first().text.contains(reason), qPrintable(result.refusals.first().text));
    }

    void placeholderNeverClimbsOutOfTheTarget()
    {
        const QString root = TestSupport::makeFolder();
        // Not hidden: the blank in front is trimmed away by the clean name, leaving "..".
        TestSupport::writeFile(root + QStringLiteral("/in/ ...pdf"), "a");
        // The target is acceptable as written and goes wrong only through this file: {Name}
        // becomes "..", and "out/.." would be the scratch folder itself.
        const RulePass::Result result = evaluate(
            {rule(QStringLiteral("R"), root + QStringLiteral("/in"), RuleAction::move, root + QStringLiteral("/out/{Name}"))});
        // A count of 1 proves that the walk did see the file, so the missing candidate is due to
        // its name and not to the walk.
        QCOMPARE(result.checked, qint64(1));
        QVERIFY(result.candidates.isEmpty());
        // A refusal concerns a whole rule. Here only one file drops out, so none is reported.
        QVERIFY(result.refusals.isEmpty());
    }

    void firstRuleOwnsTheFile()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "a");
        // Neither rule has conditions, so both match a.pdf and only their order decides.
        const QList<CleanupRule> rules = {rule(QStringLiteral("Erste"), root, RuleAction::trash),
                                          rule(QStringLiteral("Zweite"), root, RuleAction::move, QStringLiteral("/x"))};
        RulePass::Result result = evaluate(rules);
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().reason, QStringLiteral("Erste"));
        // Each rule counts the files it looks at, including one that an earlier rule has already
        // taken: one file under two rules makes 2.
        QCOMPARE(result.checked, qint64(2));
        // A first rule that makes no candidate (a move into the file's own folder)
        // leaves the file to the next rule.
        const RulePass::Result second = evaluate({rule(QStringLiteral("Erste"), root, RuleAction::move, root),
                                                  rule(QStringLiteral("Zweite"), root, RuleAction::trash)});
        QCOMPARE(second.candidates.size(), 1);
        QCOMPARE(second.candidates.first().reason, QStringLiteral("Zweite"));
        QCOMPARE(second.candidates.first().source, file);
    }

    // A file reached through a linked folder and through its real path, or under two
    // hard-linked names, is one file and gets one candidate across all rules.
    void oneFileOneCandidateWhateverThePath()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Echt/a.pdf"), "a");
        QVERIFY(QFile::link(root + QStringLiteral("/Echt"), root + QStringLiteral("/Verweis")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Zweit")));
        // QFile::link() makes symbolic links on Unix, so the hard link needs the system call,
        // which returns 0 on success. It doesn't create folders, hence the mkpath() before it.
        QCOMPARE(::link(Paths::encode(file).constData(), Paths::encode(root + QStringLiteral("/Zweit/b.pdf")).constData()),
                 0);
        const RulePass::Result result =
            evaluate({rule(QStringLiteral("Über den Verweis"), root + QStringLiteral("/Verweis"), RuleAction::move,
                           root + QStringLiteral("/Ablage")),
                      rule(QStringLiteral("Echter Pfad"), root + QStringLiteral("/Echt"), RuleAction::trash),
                      rule(QStringLiteral("Zweiter Name"), root + QStringLiteral("/Zweit"), RuleAction::trash)});
        // Each of the three rules meets the file once under its own path. Comparing path texts
        // would therefore give three candidates.
        QCOMPARE(result.checked, qint64(3));
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().reason, QStringLiteral("Über den Verweis"));
    }

    void walkLeavesOutHiddenLinksAndUnaskedSubfolders()
    {
        const QString root = TestSupport::makeFolder();
        // One entry for each case: a hidden file, a file in a hidden folder, an ordinary
        // subfolder, a tool folder and a plain file.
        TestSupport::makeTree(root, {QStringLiteral(".env"), QStringLiteral(".hidden/x.pdf"), QStringLiteral("sub/y.pdf"),
                                     QStringLiteral("node_modules/z.pdf"), QStringLiteral("a.pdf")});
        QVERIFY(QFile::link(root + QStringLiteral("/a.pdf"), root + QStringLiteral("/link.pdf")));
        CleanupRule flat = rule(QStringLiteral("R"), root, RuleAction::trash);
        QStringList sources;
        // The loop binds to a member of the returned temporary, which keeps the whole result alive
        // until the loop ends. A getter returning a reference would not do that.
        for (const Candidate& made : evaluate({flat}).candidates)
            sources << made.source.mid(root.size() + 1);
        QCOMPARE(sources, QStringList{QStringLiteral("a.pdf")});
        flat.includeSubfolders = true;
        sources.clear();
        for (const Candidate& made : evaluate({flat}).candidates)
            sources << made.source.mid(root.size() + 1);
        // The walk follows the order of the file system, so the names are sorted before they are
        // compared.
        sources.sort();
        // Unlike the duplicate search, the rule pass walks into tool folders.
        QCOMPARE(sources, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("node_modules/z.pdf"), QStringLiteral("sub/y.pdf")}));
    }

    void walkLeavesOutThePhotoLibrary()
    {
        // The library's originals belong to its index: a rule over the Pictures folder
        // never proposes them, as it would never enter a package.
        const QString pictures = KnownFolders::pictures();
        TestSupport::makeTree(pictures, {QStringLiteral("Fotos-Mediathek/IMG_0001.pdf"), QStringLiteral("Urlaub/b.pdf")});
        CleanupRule deep = rule(QStringLiteral("R"), pictures, RuleAction::trash);
        // Without subfolders neither file would be reached, and the library would seem to be left
        // out for the wrong reason.
        deep.includeSubfolders = true;
        QStringList sources;
        for (const Candidate& made : evaluate({deep}).candidates)
            sources << made.source.mid(pictures.size() + 1);
        // The file in "Urlaub" shows that the walk does go down; just the library folder is passed
        // over.
        QCOMPARE(sources, QStringList{QStringLiteral("Urlaub/b.pdf")});
    }

    void scriptsAndTheirFilesStay()
    {
        const QString root = TestSupport::makeFolder();
        // The script names two of its neighbours. "data.csv" is thereby kept, while "ab" is too
        // short a name to count as a mention.
        TestSupport::writeFile(root + QStringLiteral("/run.sh"), "cat data.csv ab");
        TestSupport::writeFile(root + QStringLiteral("/data.csv"), "1");
        TestSupport::writeFile(root + QStringLiteral("/ab"), "1");
        TestSupport::writeFile(root + QStringLiteral("/frei.csv"), "1");
        QStringList sources;
        const RulePass::Result result = evaluate({rule(QStringLiteral("R"), root, RuleAction::trash)});
        for (const Candidate& made : result.candidates)
            sources << made.source.mid(root.size() + 1);
        sources.sort();
        QCOMPARE(sources, (QStringList{QStringLiteral("ab"), QStringLiteral("frei.csv")}));
        // Files that are kept back still count as checked: the script, the file it names and the
        // two that are proposed.
        QCOMPARE(result.checked, qint64(4));
    }

    // The root folder is not accepted as a source. A count of 0 shows that none of its files was
    // even looked at.
    void refusedSourceCountsNothing()
    {
        const RulePass::Result result = evaluate({rule(QStringLiteral("R"), QStringLiteral("/"), RuleAction::trash)});
        QCOMPARE(result.checked, qint64(0));
        QVERIFY(result.candidates.isEmpty());
    }

    void walkKeepsAtMostItsLimit()
    {
        const QString root = TestSupport::makeFolder();
        // The number has to stay above kFilesPerRule; with fewer files the walk would end by
        // itself and the limit would go untested.
        for (int i = 0; i < 6000; ++i)
            TestSupport::writeFile(root + QStringLiteral("/%1.txt").arg(i));
        const RulePass::Result result = evaluate({rule(QStringLiteral("R"), root, RuleAction::trash)});
        // The cast is needed because QCOMPARE wants the same type on both sides and the count is a
        // qint64.
        QCOMPARE(result.checked, qint64(RulePass::kFilesPerRule));
        QCOMPARE(result.candidates.size(), RulePass::kFilesPerRule);
    }
};

// The class is declared in a source file, so the moc output has to be included after it; without
// that include its meta-object would be missing when linking.
ORVALIS_TEST_GUILESS_MAIN(tst_RulePass)
#include "tst_RulePass.moc"
