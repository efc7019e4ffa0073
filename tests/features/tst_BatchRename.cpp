/*
 * Runs batch renames on real files and checks where each item ended up, first through the planner
 * and the rename calls, then through the sheet that drives them. Items are written with their own
 * old name as content, so a test can tell items apart after names were traded. Planner tests go
 * from names and fields to a plan and its problem; disk tests hand that plan to rename and its
 * result to undo. Sheet tests wait for the settling of the folders first, then press buttons and
 * wait for workFinished. The observer for moves is shared by the process, so a test that sets it
 * must clear it.
 */
#include "core/BrowserModel.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "features/BatchRenameSheet.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/RowDates.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include "BatchRenameFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>

using namespace BatchRenameFixture;

// Test columns carry their values as QVariant, so the rule's fields are made known to Qt's
// meta-type system. The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(BatchRename::Fields)

namespace {

// Makes a tiny photo for the date tests. Without a captured text the file carries no capture date;
// with one, the text goes into the EXIF field as given, so that a test can also plant a date that
// is no date. An empty result means that the JPEG could not be saved; a failure in Exiv2 throws
// instead.
QString writeJpeg(const QString& path, const std::optional<QString>& captured)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(path, "JPEG"))
        return {};
    if (captured) {
        // Exiv2 changes the metadata it holds in memory and writes that back as a whole, hence the
        // order: read what the file has, set the one key, write.
        Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        file->exifData()["Exif.Photo.DateTimeOriginal"] = captured->toStdString();
        file->writeMetadata();
    }
    return path;
}


} // namespace

// The private helpers above the slots are not run as tests, since QTest calls only private slots.
// The slots ending in _data feed the slot of the same name, once per row.
class tst_BatchRename : public QObject {
    Q_OBJECT

    // The sheet of the items, once their folders are settled; onDone counts in left.
    std::unique_ptr<BatchRenameSheet> sheetFor(const QStringList& urls, int* left = nullptr)
    {
        // The sheet keeps the pointer to the caller's counter, so the counter must outlive the
        // sheet. Tests that don't care about leaving pass none, and the callback then does
        // nothing.
        auto sheet = std::make_unique<BatchRenameSheet>(urls, [left] {
            if (left)
                ++*left;
        });
        // A sheet that never gets there fails at its first look at "Umbenennen".
        (void)QTest::qWaitFor([&sheet] { return !sheet->settling(); }, TestSupport::kPatience);
        return sheet;
    }

    // Finds the button by the text it shows at that moment. Tests use this to notice a changed
    // label, as when "Abbrechen" becomes "Fertig" after a batch, so a button should be looked up
    // again after each step.
    QPushButton* button(QWidget* sheet, const QString& text) { return TestSupport::buttonNamed(sheet, text); }

    // Presses "Umbenennen" and returns once the work has ended, whether the batch succeeded or
    // failed. A failed check in here leaves only this helper, not the test that called it; callers
    // go on and look at done() or message().
    void renameIn(BatchRenameSheet& sheet)
    {
        // The spy must exist before the click, or a signal sent early would be missed and the wait
        // would run into its timeout.
        QSignalSpy finished(&sheet, &BatchRenameSheet::workFinished);
        button(&sheet, QStringLiteral("Umbenennen"))->click();
        QVERIFY(finished.wait(TestSupport::kPatience));
    }

private Q_SLOTS:
    // Each test starts without notes of journals, whatever an earlier one left.
    void init() { QVERIFY(QDir(BatchRenameJournal::notesFolder()).removeRecursively()); }

    // Holds the order of the modes and the round trip from mode to text and back. A text that
    // belongs to no mode must give nullopt, not some default mode.
    void modesKeepTheirTexts()
    {
        QCOMPARE(BatchRename::allModes(), (QList<Mode>{Mode::number, Mode::replace, Mode::add, Mode::date}));
        for (const Mode mode : BatchRename::allModes())
            QCOMPARE(BatchRename::modeFromText(BatchRename::text(mode)), mode);
        QCOMPARE(BatchRename::text(Mode::date), QStringLiteral("Datum davor"));
        QCOMPARE(BatchRename::modeFromText(QStringLiteral("Nummer")), std::nullopt);
    }

    // Rows for the naming rules alone: the names going in, the rule, and the names that must come
    // out in the same order. Nothing here touches the disk.
    void newNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QStringList>("expected");
        // With an empty base the item's own stem takes its place: "IMG_1" + " – " + "01" + ".jpg".
        // The separator is the default of numbered().
        QTest::newRow("Nummer ohne Namen: der eigene Stamm")
            << QStringList{"IMG_1.jpg", "IMG_2.jpg"} << numbered({}, 1, 2)
            << QStringList{"IMG_1 – 01.jpg", "IMG_2 – 02.jpg"};
        QTest::newRow("Name wie getippt, Endungen bleiben")
            << QStringList{"a.jpg", "b.png", "c"} << numbered(QStringLiteral("Achensee 2026"), 1, 2)
            << QStringList{"Achensee 2026 – 01.jpg", "Achensee 2026 – 02.png", "Achensee 2026 – 03"};
        // The digits are a least width, not a fixed one: 99 fills two places, and 100 and 101
        // simply grow longer. Cutting them to two would give "00" and "01".
        QTest::newRow("ab 99: längere Nummern ungekürzt")
            << QStringList{"a", "b", "c"} << numbered(QStringLiteral("x"), 99, 2)
            << QStringList{"x – 99", "x – 100", "x – 101"};
        QTest::newRow("eine Stelle ohne Null") << QStringList{"a", "b"} << numbered(QStringLiteral("x"), 1, 1)
                                               << QStringList{"x – 1", "x – 2"};
        QTest::newRow("ab 0 mit zwei Stellen") << QStringList{"a", "b"} << numbered(QStringLiteral("x"), 0, 2)
                                               << QStringList{"x – 00", "x – 01"};
        QTest::newRow("vier Stellen") << QStringList{"a"} << numbered(QStringLiteral("x"), 7, 4)
                                      << QStringList{"x – 0007"};
        // Zero digits are treated as one, so the start number 5 still appears as "5".
        QTest::newRow("Stellen unter 1 zählen als 1") << QStringList{"a"} << numbered(QStringLiteral("x"), 5, 0)
                                                      << QStringList{"x – 5"};
        QTest::newRow("leerer Trenner") << QStringList{"a.jpg"} << numbered(QStringLiteral("Foto"), 1, 2, {})
                                        << QStringList{"Foto01.jpg"};
        // A dot at the beginning does not start an extension. The whole of ".bashrc" is the stem
        // and gives way to the base, so nothing of it is carried over behind the number.
        QTest::newRow(".bashrc hat keine Endung") << QStringList{".bashrc"} << numbered(QStringLiteral("x"), 1, 2)
                                                  << QStringList{"x – 01"};
        // An empty search text leaves the names as they are. QString::replace with an empty text
        // would instead match between the characters and put a "z" at every such place.
        QTest::newRow("Ersetzen ohne Suchtext") << QStringList{"a.jpg", "b"} << replacing({}, QStringLiteral("z"))
                                                << QStringList{"a.jpg", "b"};
        // Only the stem is searched. Otherwise a search for "jpg" would turn the photo into
        // "a.png" and so change what the name says about its type.
        QTest::newRow("Endung wird nicht durchsucht")
            << QStringList{"a.jpg"} << replacing(QStringLiteral("jpg"), QStringLiteral("png"))
            << QStringList{"a.jpg"};
        QTest::newRow("Groß und klein zählen")
            << QStringList{"IMG_1.jpg", "img_2.jpg"} << replacing(QStringLiteral("img"), QStringLiteral("Foto"))
            << QStringList{"IMG_1.jpg", "Foto_2.jpg"};
        QTest::newRow("jedes Vorkommen") << QStringList{"a-b-c.tar.gz"} << replacing(QStringLiteral("-"), {})
                                         << QStringList{"abc.tar.gz"};
        // The extension begins at the last dot: "a.tar.gz" splits into "a.tar" and ".gz", and the
        // suffix goes between them. "b" and ".profile" have no extension, so the suffix ends the
        // name.
        QTest::newRow("Anhang vor der Endung")
            << QStringList{"a.tar.gz", "b", ".profile"} << adding(QStringLiteral("x-"), QStringLiteral("-y"))
            << QStringList{"x-a.tar-y.gz", "x-b-y", "x-.profile-y"};
    }

    void newNames()
    {
        QFETCH(QStringList, names);
        QFETCH(Fields, fields);
        QFETCH(QStringList, expected);
        // The folder need not exist, since the new names for these rules come from the paths and
        // fields alone.
        BatchRename planner(inFolder(QStringLiteral("/ordner"), names));
        planner.fields = fields;
        QStringList got;
        // The plan holds an entry for each item, even one whose name stays the same, as the row
        // without a search text shows. Leaving out the unchanged ones is the work of rename().
        for (const BatchRename::Planned& each : planner.plan())
            got.append(each.newName);
        QCOMPARE(got, expected);
        // In a plan the url is the full old path, while newName is a bare name. Code that uses an
        // entry has to join the folder and the new name itself.
        QCOMPARE(planner.plan().constFirst().url, QStringLiteral("/ordner/") + names.constFirst());
    }

    // Names under the date rule, with the dates put in by hand instead of read from files. The
    // time 23:59 checks that a late hour does not push the date to the next day.
    void dateGoesInFrontOnce()
    {
        BatchRename planner(inFolder(QStringLiteral("/ordner"),
                                     {"IMG_1234.jpg", "2026-09-14 Strand.jpg", "Ordner", "ohne Datum.txt"}));
        planner.fields.mode = Mode::date;
        const QDateTime day(QDate(2026, 9, 14), QTime(23, 59));
        // Dates are looked up by the item's path. The fourth item is left out on purpose, to reach
        // the fallback to today.
        for (const QString& url : planner.urls().mid(0, 3))
            planner.dates.insert(url, day);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(planner.newName(planner.urls().at(0), 0), QStringLiteral("2026-09-14 IMG_1234.jpg"));
        // This name already begins with the item's own date, so it comes back unchanged. Running
        // the rule twice therefore does not pile up dates.
        QCOMPARE(planner.newName(planner.urls().at(1), 1), QStringLiteral("2026-09-14 Strand.jpg"));
        QCOMPARE(planner.newName(planner.urls().at(2), 2), QStringLiteral("2026-09-14 Ordner"));
        // Before the dates are read, today stands in.
        QCOMPARE(planner.newName(planner.urls().at(3), 3), today + QStringLiteral(" ohne Datum.txt"));
    }

    // Each row gives one expected message, and an empty one means that the batch may run. The last
    // two rows hold two faults at once and fix which is reported: invalid names come before
    // doubled ones, and doubled ones before names already taken.
    void problems_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("others"); // in the folder, outside the batch
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("message");
        const QString bad = QStringLiteral("Namen dürfen nicht leer sein und keine „/“ oder „:“ enthalten.");
        const QString twice = QStringLiteral("Mehrere Dateien würden gleich heißen.");
        QTest::newRow("alles gut") << QStringList{"a.txt", "b.txt"} << QStringList{}
                                   << numbered(QStringLiteral("x"), 1, 2) << QString();
        QTest::newRow("Schrägstrich") << QStringList{"a-b.txt", "c.txt"} << QStringList{}
                                      << replacing(QStringLiteral("-"), QStringLiteral("/")) << bad;
        QTest::newRow("Doppelpunkt") << QStringList{"a.txt"} << QStringList{}
                                     << adding(QStringLiteral("12:00 "), {}) << bad;
        // "abc" becomes nothing but blanks and a tab. Such a name counts as empty, though it has
        // three characters.
        QTest::newRow("nur Leerzeichen") << QStringList{"abc", "d"} << QStringList{}
                                         << replacing(QStringLiteral("abc"), QStringLiteral(" \t ")) << bad;
        // "xfoto.jpg" loses its "x" and becomes "foto.jpg", next to the unchanged "Foto.jpg". The
        // comparison ignores letter case, because on file systems that do the same the two could
        // not stand side by side.
        QTest::newRow("nur Groß und klein verschieden")
            << QStringList{"Foto.jpg", "xfoto.jpg"} << QStringList{} << replacing(QStringLiteral("x"), {}) << twice;
        // "b.txt" would become "n-b.txt", which a file outside the batch holds. The message names
        // the taken name, not the item that wanted it.
        QTest::newRow("Name außerhalb vergeben")
            << QStringList{"a.txt", "b.txt"} << QStringList{"n-b.txt"} << adding(QStringLiteral("n-"), {})
            << QStringLiteral("„n-b.txt“ gibt es in diesem Ordner schon.");
        // The first item wants "x – 01.jpg", which the second holds, and the second wants the
        // first one's name. Both names become free within the batch, so this is no conflict.
        QTest::newRow("Name eines anderen Elements frei")
            << QStringList{"x – 02.jpg", "x – 01.jpg"} << QStringList{} << numbered(QStringLiteral("x"), 1, 2)
            << QString();
        // "a" and "A" already clash when case is ignored, and "b-" turns into "b:". The invalid
        // name wins.
        QTest::newRow("ungültig vor doppelt")
            << QStringList{"a", "A", "b-"} << QStringList{} << replacing(QStringLiteral("-"), QStringLiteral(":"))
            << bad;
        // "a.txt" becomes ".txt", which is taken, while "ab.txt" becomes "b.txt" beside the
        // unchanged "b.txt". Two items with one name are reported before the taken name.
        QTest::newRow("doppelt vor vergeben") << QStringList{"a.txt", "b.txt", "ab.txt"} << QStringList{".txt"}
                                              << replacing(QStringLiteral("a"), {}) << twice;
    }

    void problems()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, others);
        QFETCH(Fields, fields);
        QFETCH(QString, message);
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, names));
        // These files appear after the planner was built, so problem() has to look at the folder
        // as it is when asked, not as it was when the items were handed over.
        makeItems(folder, others);
        planner.fields = fields;
        QCOMPARE(planner.problem().value_or(QString()), message);
    }

    // First a trade of two names together with a plain move, then a change of letter case alone.
    // Both aim at names that a simple check for an existing file would call taken.
    void swappedNamesAndCaseOnly()
    {
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"x – 02.jpg", "x – 01.jpg", "img_3.jpg"}));
        // Numbering in list order gives "x – 02.jpg" → "x – 01.jpg", "x – 01.jpg" → "x – 02.jpg"
        // and "img_3.jpg" → "x – 03.jpg". The contents read below are the old names, so they show
        // that the files moved and not just the names.
        planner.fields = numbered(QStringLiteral("x"), 1, 2);
        QVERIFY(!planner.problem());
        const auto swapped = BatchRename::rename(planner.plan());
        QVERIFY2(swapped, qPrintable(swapped.errorText()));
        QCOMPARE(swapped->size(), 3);
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x – 01.jpg")), QByteArray("x – 02.jpg"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x – 02.jpg")), QByteArray("x – 01.jpg"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x – 03.jpg")), QByteArray("img_3.jpg"));

        BatchRename cases(inFolder(folder, {"x – 03.jpg"}));
        // Only the "x" of the stem becomes "X". An item must not count as standing in its own way,
        // even where the old and new names are the same but for case.
        cases.fields = replacing(QStringLiteral("x"), QStringLiteral("X"));
        QVERIFY(!cases.problem());
        const auto renamed = BatchRename::rename(cases.plan());
        QVERIFY(renamed);
        // The result pairs the full old path with the full new path, and undo() takes this list as
        // it is.
        QCOMPARE(*renamed, (QList<BatchRename::Renamed>{{folder + QStringLiteral("/x – 03.jpg"),
                                                         folder + QStringLiteral("/X – 03.jpg")}}));
        // QDir::Name sorts with regard to case here, so the capital "X" comes before "x".
        QCOMPARE(namesIn(folder), (QStringList{"X – 03.jpg", "x – 01.jpg", "x – 02.jpg"}));
    }

    // The plan still lists both items, each with its old name. The batch must succeed with an
    // empty result: nothing to do is not an error, and nothing is reported as renamed.
    void unchangedNamesAreNotMoved()
    {
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"a.txt", "b.txt"}));
        planner.fields = replacing({}, QStringLiteral("x"));
        const auto renamed = BatchRename::rename(planner.plan());
        QVERIFY(renamed);
        QVERIFY(renamed->isEmpty());
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt"}));
    }

    void failureRollsEverythingBack_data()
    {
        QTest::addColumn<bool>("inPhaseOne");
        QTest::newRow("Element verschwunden (erste Phase)") << true;
        QTest::newRow("neuer Name inzwischen vergeben (zweite Phase)") << false;
    }

    // Whichever way the third item fails, the two items that trade names must hold their old names
    // afterwards.
    void failureRollsEverythingBack()
    {
        QFETCH(bool, inPhaseOne);
        const QString folder = TestSupport::makeFolder();
        // The first two trade names through the batch, the third fails.
        BatchRename planner(makeItems(folder, {"x-2.txt", "x-1.txt", "c.txt"}));
        // The rule gives "x-2.txt" → "x-1.txt", "x-1.txt" → "x-2.txt" and "c.txt" → "x-3.txt".
        planner.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
        // The plan is fixed before the folder changes. This is the case that problem() cannot
        // catch: something happens between the check and the renaming.
        const QList<BatchRename::Planned> plan = planner.plan();
        if (inPhaseOne)
            QVERIFY(QFile::remove(folder + QStringLiteral("/c.txt")));
        else
            TestSupport::writeFile(folder + QStringLiteral("/x-3.txt"), "fremd");
        const auto renamed = BatchRename::rename(plan);
        QVERIFY(!renamed);
        QVERIFY2(renamed.errorText().startsWith(QStringLiteral("Umbenennen abgebrochen: „c.txt“: ")),
                 qPrintable(renamed.errorText()));
        // A second line would name an item that could not get its old name back, as in
        // itemsLeftBehindAreNamed. One line means that the way back was complete.
        QVERIFY(!renamed.errorText().contains(u'\n'));
        QVERIFY(!anyTemporary(folder));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-2.txt")), QByteArray("x-2.txt"));
        if (inPhaseOne) {
            QCOMPARE(namesIn(folder), (QStringList{"x-1.txt", "x-2.txt"}));
        } else {
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/c.txt")), QByteArray("c.txt"));
            // The file that took the name in the meantime must keep its content; a rename that
            // silently replaced its target would destroy it.
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-3.txt")), QByteArray("fremd"));
            QCOMPARE(namesIn(folder), (QStringList{"c.txt", "x-1.txt", "x-2.txt", "x-3.txt"}));
        }
    }

    // An item that cannot get its name back is left visible under its passing name,
    // and the message names it and that name; the batch's journal stays, so that it gets
    // its name once that is free.
    void itemsLeftBehindAreNamed()
    {
        const QString folder = TestSupport::makeFolder();
        // The two trade names, "x-2.txt" stepping aside to a passing name, on a file
        // system that cannot exchange two names.
        BatchRename planner(makeItems(folder, {"x-2.txt", "x-1.txt"}));
        planner.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
        const QList<BatchRename::Planned> plan = planner.plan();
        QProcess child;
        // The batch is halted after one move, when "x-2.txt" lies under its passing name and
        // "x-1.txt" has not moved yet. It runs in another process because a seccomp filter cannot
        // be taken off again and would bind the later tests too.
        startStopped(child, childArguments(plan, 1, true));
        if (QTest::currentTestFailed())
            return;
        // Another program takes "x-2.txt" once that item has moved away.
        TestSupport::writeFile(folder + QStringLiteral("/x-2.txt"), "fremd");
        // Going on, the batch can't move "x-1.txt" to the name now taken, and for the same reason
        // can't give "x-2.txt" its name back. That makes two lines: the cause, and the item left
        // behind with its present name.
        const QStringList lines = goOn(child).split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Umbenennen abgebrochen: „x-1.txt“: ")), qPrintable(lines.at(0)));
        const QStringList passing = passingIn(folder);
        QCOMPARE(passing.size(), 1);
        // The passing name keeps the old stem in front, so the user can recognize the file, and it
        // does not begin with a dot.
        QVERIFY2(passing.constFirst().startsWith(QStringLiteral("x-2 (umbenennen ")), qPrintable(passing.constFirst()));
        QCOMPARE(lines.at(1), QStringLiteral("„x-2.txt“ heißt jetzt „") + passing.constFirst() + QStringLiteral("“."));
        QCOMPARE(TestSupport::readFile(folder + u'/' + passing.constFirst()), QByteArray("x-2.txt"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QVERIFY(nothingHidden(folder));
        QCOMPARE(journalsIn(folder).size(), 1);

        // Once the other program's file is gone, the next batch in the folder gives
        // both their old names back before it starts; as names changed under its plan,
        // it renames nothing itself, and the next try does.
        QVERIFY(QFile::remove(folder + QStringLiteral("/x-2.txt")));
        TestSupport::writeFile(folder + QStringLiteral("/c.txt"), "c.txt");
        // The next batch is about an unrelated file. It is the folder that gets settled, not just
        // the items of the new plan.
        BatchRename next(inFolder(folder, {"c.txt"}));
        next.fields = adding(QStringLiteral("neu-"), {});
        renameAfterSettling(next.plan());
        QCOMPARE(namesIn(folder), (QStringList{"neu-c.txt", "x-1.txt", "x-2.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-2.txt")), QByteArray("x-2.txt"));
    }

    // A batch stopped between two of its steps stays where it stopped: every item under
    // its old name or its new one, the message names each that has its new one, and
    // nothing is left for a later start or batch to carry on (no journal, no note): a
    // stopped rename is never finished later. A ring of names traded is one step. An
    // undo stops so too.
    void stoppedBatchStaysWhereItStopped_data()
    {
        // Renamed counts the items that still have their new names when all is over. For an undo
        // that is what it did not get to, so the number falls as the undo gets further.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("start"); // the first number of "x-<n>"
        QTest::addColumn<bool>("undo"); // the batch carried out whole, its undo stopped
        QTest::addColumn<int>("stopAfter"); // moves and exchanges
        QTest::addColumn<int>("renamed"); // items under their new names at the end
        // Renumbering from 2 moves "x-4" to "x-5" first, then "x-3" to "x-4" and so on, as each
        // target is free only once its holder has left. Stopped after two moves, "x-3" and "x-4"
        // have their new names and the others their old ones.
        const QStringList chain{"x-1", "x-2", "x-3", "x-4"};
        QTest::newRow("vor dem ersten Schritt") << chain << 2 << false << 0 << 0;
        // Renumbered from 2: a chain, moved from its free end.
        QTest::newRow("Kette") << chain << 2 << false << 2 << 2;
        // Two rings of three, each traded by two exchanges under one journal.
        QTest::newRow("zwei Ringe") << QStringList{"x-2", "x-3", "x-1", "x-5", "x-6", "x-4"} << 1 << false << 2 << 3;
        // All four items are renamed first. One move of the undo gives one item its old name back,
        // so three keep the new ones.
        QTest::newRow("Rückgängig, Kette") << chain << 2 << true << 1 << 3;
    }
    void stoppedBatchStaysWhereItStopped()
    {
        QFETCH(QStringList, names);
        QFETCH(int, start);
        QFETCH(bool, undo);
        QFETCH(int, stopAfter);
        QFETCH(int, renamed);
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, names));
        planner.fields = numbered(QStringLiteral("x"), start, 1, QStringLiteral("-"));
        const QList<BatchRename::Planned> plan = planner.plan();
        int moves = 0;
        // The observer passes on the running count of moves, and the stop check below compares it
        // with the row's limit. With a limit of 0 it holds at once, before anything has moved.
        BatchRename::setMoveObserver([&moves](int count) { moves = count; });
        // The observer outlives this function but refers to its local counter. It has to be
        // cleared on each way out, including a failed check, or a later batch would write to a
        // variable that is gone.
        const auto observed = qScopeGuard([] { BatchRename::setMoveObserver({}); });
        const auto stop = [&moves, stopAfter] { return moves >= stopAfter; };

        QString message;
        if (undo) {
            const auto done = BatchRename::rename(plan);
            QVERIFY(done);
            // The counter still stands at the last move of the renaming. Left so, the stop check
            // would hold at once and the undo would end before its first step.
            moves = 0;
            const Expected<void> undone = BatchRename::undo(*done, stop);
            QVERIFY(!undone);
            QCOMPARE(undone.errorCode(), ECANCELED);
            message = undone.errorText();
            QVERIFY2(message.startsWith(QStringLiteral("Rückgängig abgebrochen: Der Vorgang wurde abgebrochen.")),
                     qPrintable(message));
        } else {
            const auto done = BatchRename::rename(plan, stop);
            QVERIFY(!done);
            QCOMPARE(done.errorCode(), ECANCELED);
            message = done.errorText();
            QVERIFY2(message.startsWith(QStringLiteral("Umbenennen abgebrochen: Der Vorgang wurde abgebrochen.")),
                     qPrintable(message));
        }
        // Counts by content, not by whether the new name exists: in a chain or ring that name may
        // still belong to another item of the batch. An item counts when the file at its new name
        // holds its old name.
        const auto atNewNames = [&] {
            return int(std::count_if(plan.cbegin(), plan.cend(), [&](const BatchRename::Planned& each) {
                return TestSupport::readFile(folder + u'/' + each.newName) == Paths::fileName(each.url).toUtf8();
            }));
        };
        verifyOldOrNew(folder, plan);
        QCOMPARE(atNewNames(), renamed);
        // Each item that the stopped work moved is named.
        QCOMPARE(int(message.count(QStringLiteral(" heißt jetzt "))), undo ? int(names.size()) - renamed : renamed);
        QVERIFY(nothingHidden(folder));
        QCOMPARE(journalsIn(folder), QStringList());
        QCOMPARE(notes(), QStringList());

        // Nothing carries the stopped batch on.
        QCOMPARE(BatchRenameJournal::settle(folder).moved.size(), 0);
        QCOMPARE(BatchRenameJournal::settleNoted(), 0);
        verifyOldOrNew(folder, plan);
        QCOMPARE(atNewNames(), renamed);
    }

    // The old and new names overlap: "x – 01" to "x – 03" become "x – 02" to "x – 04". The undo
    // has to start at the other end from the renaming, with "x – 02" going back to the free "x –
    // 01", or items would block or replace one another.
    void undoAfterRenumbering()
    {
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"x – 01", "x – 02", "x – 03"}));
        planner.fields = numbered(QStringLiteral("x"), 2, 2);
        QVERIFY(!planner.problem());
        const auto renamed = BatchRename::rename(planner.plan());
        QVERIFY(renamed);
        QCOMPARE(namesIn(folder), (QStringList{"x – 02", "x – 03", "x – 04"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x – 04")), QByteArray("x – 03"));
        const Expected<void> undone = BatchRename::undo(*renamed);
        QVERIFY2(undone, qPrintable(undone.errorText()));
        for (const QString name : {"x – 01", "x – 02", "x – 03"})
            QCOMPARE(TestSupport::readFile(folder + u'/' + name), name.toUtf8());
        QCOMPARE(namesIn(folder).size(), 3);
    }

    // One blocked item makes the whole undo fail, and the others stay at or return to their new
    // names. The batch remains complete, so the same list can be undone later.
    void undoBlockedKeepsTheNewNames()
    {
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"a.txt", "b.txt", "c.txt"}));
        planner.fields = adding(QStringLiteral("neu-"), {});
        const auto renamed = BatchRename::rename(planner.plan());
        QVERIFY(renamed);
        TestSupport::writeFile(folder + QStringLiteral("/a.txt"), "fremd");
        const Expected<void> undone = BatchRename::undo(*renamed);
        QVERIFY(!undone);
        // The message names the item as the user sees it now, by its new name, not by the old one
        // it was meant to get back.
        QVERIFY2(undone.errorText().startsWith(QStringLiteral("Rückgängig abgebrochen: „neu-a.txt“: ")),
                 qPrintable(undone.errorText()));
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "neu-a.txt", "neu-b.txt", "neu-c.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/a.txt")), QByteArray("fremd"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/neu-b.txt")), QByteArray("b.txt"));
    }

    void dates_data()
    {
        QTest::addColumn<std::optional<QString>>("exif");
        QTest::addColumn<QDateTime>("expected"); // invalid: the file's own date
        QTest::newRow("Aufnahmedatum") << std::optional<QString>(QStringLiteral("2026:09:14 10:30:05"))
                                       << QDateTime(QDate(2026, 9, 14), QTime(10, 30, 5));
        QTest::newRow("ohne EXIF") << std::optional<QString>() << QDateTime();
        // Month 0 and day 0 make no date, so the field counts as missing and the file's own date
        // is used.
        QTest::newRow("Nulldatum") << std::optional<QString>(QStringLiteral("0000:00:00 00:00:00")) << QDateTime();
    }

    // The capture date, else the file's own date; reading it leaves the access time.
    void dates()
    {
        QFETCH(std::optional<QString>, exif);
        QFETCH(QDateTime, expected);
        const QString path = writeJpeg(TestSupport::makeFolder() + QStringLiteral("/Foto.jpg"), exif);
        QVERIFY(!path.isEmpty());
        const QDateTime accessed(QDate(2020, 1, 2), QTime(3, 4, 5));
        // The times are set last, as writing the picture and its metadata would change them. The
        // access time lies before the modification time on purpose: under the usual relatime rule
        // a read then updates it, so a reader that leaves its mark shows up.
        QVERIFY(TestSupport::setTimes(path, accessed, QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9))));
        // Born just now, changed last in 2021: a copied file keeps its own date, the
        // earlier one.
        if (!expected.isValid())
            expected = QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9));
        // Compared in whole seconds, because what a file system stores may carry fractions that
        // the expected dates lack.
        QCOMPARE(BatchRename::date(path).toSecsSinceEpoch(), expected.toSecsSinceEpoch());
        QCOMPARE(QFileInfo(path).lastRead(), accessed);
    }

    void datesOfFoldersAndMissingItems()
    {
        const QString folder = TestSupport::makeFolder();
        QDir().mkpath(folder + QStringLiteral("/Unterordner"));
        QVERIFY(BatchRename::date(folder + QStringLiteral("/Unterordner")).isValid());
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // An item that is gone gets the present time instead of an invalid date. The second taken
        // off above leaves room for rounding.
        QVERIFY(BatchRename::date(folder + QStringLiteral("/fehlt")) >= before);
        const QStringList urls = inFolder(folder, {"Unterordner", "fehlt"});
        QCOMPARE(BatchRename::readDates(urls).size(), 2);
        // The check for cancelling says yes from the start, so no date is read and the map comes
        // back empty. The same list gave two entries the line before, the missing item included.
        QVERIFY(BatchRename::readDates(urls, [] { return true; }).isEmpty());
    }

    // A pipe among the items, named like a photo: its date is its own, read without
    // waiting for a writer that never comes.
    void dateOfAPipeDoesNotWait()
    {
        const QString folder = TestSupport::makeFolder();
        const QString pipe = folder + QStringLiteral("/IMG_0002.jpg");
        QCOMPARE(::mkfifo(Paths::encode(pipe).constData(), 0600), 0);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        // Opening a pipe for reading blocks until someone opens it for writing. The reading runs
        // in a thread of its own, so that a rule that does so fails the test instead of hanging
        // it.
        std::future<QDateTime> date = std::async(std::launch::async, [pipe] { return BatchRename::date(pipe); });
        // The destructor of a future from std::async waits for its thread. Leaving the test with
        // the reader still blocked would hang right there, so a writer is opened before the
        // failure is reported.
        if (date.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Frees the waiting reader, so that the test can end.
            const int writer = ::open(Paths::encode(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            date.wait();
            if (writer >= 0)
                ::close(writer);
            QFAIL("the date rule waits for a writer of the pipe");
        }
        // The pipe was made a moment ago, so its own date lies after the mark. The minute of slack
        // covers differences between the clock and the times a file system records.
        QVERIFY(date.get() >= before);
    }

    // ---- The sheet ------------------------------------------------------------------

    void sheetShowsRulesAndPreview()
    {
        const QString folder = TestSupport::makeFolder();
        auto sheet = sheetFor(makeItems(folder, {"IMG_1.jpg", "IMG_2.jpg", "Notiz"}));
        QCOMPARE(sheet->width(), 720);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("3 Elemente umbenennen"));
        for (const Mode mode : BatchRename::allModes())
            QVERIFY(button(sheet.get(), BatchRename::text(mode)));
        // These are the defaults of a new sheet: numbering, no base, start at 1 and two digits.
        // With no base, each item keeps its own stem.
        QCOMPARE(sheet->previewNames(), (QStringList{"IMG_1 – 01.jpg", "IMG_2 – 02.jpg", "Notiz – 03"}));
        QVERIFY(button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        QVERIFY(button(sheet.get(), QStringLiteral("Abbrechen")));

        sheet->findChild<QLineEdit*>(QStringLiteral("base"))->setText(QStringLiteral("Urlaub"));
        sheet->findChild<QSpinBox*>(QStringLiteral("startNumber"))->setValue(9);
        auto* digits = sheet->findChild<QComboBox*>(QStringLiteral("digits"));
        // The entry at index 3 shows four digits, so an index stands for one digit more than its
        // value. Index 2, chosen next, means three digits, hence "009", "010" and "011".
        QCOMPARE(digits->itemText(3), QStringLiteral("0001"));
        digits->setCurrentIndex(2);
        QCOMPARE(sheet->previewNames(), (QStringList{"Urlaub – 009.jpg", "Urlaub – 010.jpg", "Urlaub – 011"}));

        button(sheet.get(), QStringLiteral("Ersetzen"))->click();
        auto* find = sheet->findChild<QLineEdit*>(QStringLiteral("find"));
        find->setText(QStringLiteral("_"));
        // "IMG_1" would become "IMG/1". The slash would point into another folder, so the sheet
        // refuses the batch before anything is moved.
        sheet->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("/"));
        QCOMPARE(sheet->message(),
                 QStringLiteral("Namen dürfen nicht leer sein und keine „/“ oder „:“ enthalten."));
        QVERIFY(!button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        // The fields of a rule stay while another is chosen.
        button(sheet.get(), QStringLiteral("Name + Nummer"))->click();
        QCOMPARE(sheet->previewNames().constFirst(), QStringLiteral("Urlaub – 009.jpg"));
        QCOMPARE(sheet->message(), QString());
        button(sheet.get(), QStringLiteral("Ersetzen"))->click();
        QCOMPARE(find->text(), QStringLiteral("_"));
    }

    void sheetRenamesAndUndoes()
    {
        const QString folder = TestSupport::makeFolder();
        int left = 0;
        auto sheet = sheetFor(makeItems(folder, {"a.txt", "b.txt", "c.txt", "d.md"}), &left);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        sheet->findChild<QLineEdit*>(QStringLiteral("base"))->setText(QStringLiteral("n"));
        // An empty separator, the start 0 and index 0 for one digit join to "n" + "0" + ".txt".
        sheet->findChild<QLineEdit*>(QStringLiteral("separator"))->setText(QString());
        sheet->findChild<QSpinBox*>(QStringLiteral("startNumber"))->setValue(0);
        sheet->findChild<QComboBox*>(QStringLiteral("digits"))->setCurrentIndex(0);
        QCOMPARE(sheet->previewNames(), (QStringList{"n0.txt", "n1.txt", "n2.txt", "n3.md"}));
        // The check runs again at every change of a field.
        auto* base = sheet->findChild<QLineEdit*>(QStringLiteral("base"));
        makeItems(folder, {"n3.md"});
        // Setting a field to the text it already has sends no change signal in Qt. The detour
        // through "m" makes sure that the sheet looks at the folder again.
        base->setText(QStringLiteral("m"));
        base->setText(QStringLiteral("n"));
        QCOMPARE(sheet->message(), QStringLiteral("„n3.md“ gibt es in diesem Ordner schon."));
        QVERIFY(!button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        QVERIFY(QFile::remove(folder + QStringLiteral("/n3.md")));
        base->setText(QStringLiteral("m"));
        base->setText(QStringLiteral("n"));
        QCOMPARE(sheet->message(), QString());

        // While the items move, "Umbenennen" rests and the sheet stays; it may be left
        // (what leaving does shows on a share, tst_BatchRenameOnShares).
        QSignalSpy finished(sheet.get(), &BatchRenameSheet::workFinished);
        // Return does the same as pressing "Umbenennen". The spy above is reused for the undo
        // further down, since each wait asks for a new signal.
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        QVERIFY(sheet->busy());
        QVERIFY(!button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        QVERIFY(button(sheet.get(), QStringLiteral("Abbrechen"))->isEnabled());
        QCOMPARE(left, 0);
        QVERIFY(finished.wait(TestSupport::kPatience));

        QCOMPARE(sheet->done().size(), 4);
        QCOMPARE(namesIn(folder), (QStringList{"n0.txt", "n1.txt", "n2.txt", "n3.md"}));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("4 umbenannt."));
        QVERIFY(button(sheet.get(), QStringLiteral("Fertig")));
        QVERIFY(!button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        // The preview keeps the plan of the old names.
        QCOMPARE(sheet->previewNames(), (QStringList{"n0.txt", "n1.txt", "n2.txt", "n3.md"}));

        button(sheet.get(), QStringLiteral("Rückgängig"))->click();
        QVERIFY(finished.wait(TestSupport::kPatience));
        QVERIFY(sheet->done().isEmpty());
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt", "c.txt", "d.md"}));
        // With nothing left to undo, the sheet is back where it was before the batch: leaving is
        // called "Abbrechen" again and renaming is allowed.
        QVERIFY(button(sheet.get(), QStringLiteral("Abbrechen")));
        QVERIFY(button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        QCOMPARE(left, 0);
        // Up to here the callback has not run, neither after the renaming nor after the undo.
        // Escape leaves the sheet and must call it exactly once.
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        QCOMPARE(left, 1);
    }

    // Renaming and undoing change the folder that holds the items: a pane listing
    // that folder as a row shows its new date, as after the pane's own renames.
    void changedFolderRowShowsItsNewDate_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("umbenennen") << false;
        QTest::newRow("rückgängig machen") << true;
    }
    void changedFolderRowShowsItsNewDate()
    {
        QFETCH(bool, undo);
        const QString parent = TestSupport::makeFolder();
        const QString folder = parent + QStringLiteral("/Fotos");
        const QStringList items = makeItems(folder, {"IMG_1.jpg", "IMG_2.jpg"});
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        auto sheet = sheetFor(items);
        sheet->setMode(Mode::replace);
        sheet->findChild<QLineEdit*>(QStringLiteral("find"))->setText(QStringLiteral("IMG"));
        sheet->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("Foto"));
        if (undo) {
            renameIn(*sheet);
            QCOMPARE(sheet->done().size(), 2);
        }
        // Renaming inside a folder changes the folder's own date. The old date is therefore set
        // after the preparing batch and before the model reads the row; the other way round the
        // batch would overwrite it.
        QVERIFY(TestSupport::setModified(folder, old));
        BrowserModel there(parent);
        QCOMPARE(TestSupport::rowDate(there, folder), old);

        if (undo) {
            QSignalSpy finished(sheet.get(), &BatchRenameSheet::workFinished);
            button(sheet.get(), QStringLiteral("Rückgängig"))->click();
            QVERIFY(finished.wait(TestSupport::kPatience));
            QVERIFY(sheet->done().isEmpty());
        } else {
            renameIn(*sheet);
            QCOMPARE(sheet->done().size(), 2);
        }
        // Makes sure that the date on disk really moved away from 2001. Without this, a row that
        // was never refreshed could match an unchanged date and the next comparison would prove
        // nothing.
        QVERIFY(TestSupport::dateOnDisk(folder).isValid() && TestSupport::dateOnDisk(folder) != old);
        // The row follows the change some time after the work has ended, so the comparison is
        // repeated until it holds or patience runs out.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::rowDate(there, folder), TestSupport::dateOnDisk(folder), TestSupport::kPatience);
    }

    // The sheet after a batch of three changed names out of four items; a failed undo
    // says so and keeps the batch for another try.
    void sheetReportsAFailedUndo()
    {
        const QString folder = TestSupport::makeFolder();
        auto sheet = sheetFor(makeItems(folder, {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "Notiz.txt"}));
        sheet->setMode(Mode::replace);
        sheet->findChild<QLineEdit*>(QStringLiteral("find"))->setText(QStringLiteral("IMG"));
        sheet->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("Foto"));
        renameIn(*sheet);
        // "Notiz.txt" has no "IMG" in it and keeps its name. It is in the plan but not in done(),
        // so the count shown is three.
        QCOMPARE(sheet->done().size(), 3);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3 umbenannt."));

        // Takes the old name of the second item. The undo must then leave the first and third
        // items at their new names too, as the listing below shows.
        TestSupport::writeFile(folder + QStringLiteral("/IMG_2.jpg"), "fremd");
        QSignalSpy finished(sheet.get(), &BatchRenameSheet::workFinished);
        button(sheet.get(), QStringLiteral("Rückgängig"))->click();
        QVERIFY(finished.wait(TestSupport::kPatience));
        QVERIFY2(sheet->message().startsWith(QStringLiteral("Rückgängig abgebrochen: „Foto_2.jpg“: ")),
                 qPrintable(sheet->message()));
        // The list of what was renamed must survive the failure, because the second click on
        // "Rückgängig" works from it.
        QCOMPARE(sheet->done().size(), 3);
        QVERIFY(button(sheet.get(), QStringLiteral("Fertig")));
        QCOMPARE(namesIn(folder), (QStringList{"Foto_1.jpg", "Foto_2.jpg", "Foto_3.jpg", "IMG_2.jpg", "Notiz.txt"}));

        // Once the way is free, the undo goes through and the message is gone.
        QVERIFY(QFile::remove(folder + QStringLiteral("/IMG_2.jpg")));
        button(sheet.get(), QStringLiteral("Rückgängig"))->click();
        QVERIFY(finished.wait(TestSupport::kPatience));
        QCOMPARE(sheet->message(), QString());
        QVERIFY(sheet->done().isEmpty());
        QCOMPARE(namesIn(folder), (QStringList{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "Notiz.txt"}));
    }

    void sheetFailedBatchThenSuccess()
    {
        const QString folder = TestSupport::makeFolder();
        const QStringList urls = makeItems(folder, {"a.txt", "b.txt"});
        auto sheet = sheetFor(urls);
        QVERIFY(QFile::remove(urls.at(1))); // gone after the sheet opened
        renameIn(*sheet);
        QVERIFY2(sheet->message().startsWith(QStringLiteral("Umbenennen abgebrochen: „b.txt“: ")),
                 qPrintable(sheet->message()));
        QVERIFY(sheet->done().isEmpty());
        // The first item is back at "a.txt", though "b.txt" was the one that failed: a batch goes
        // through whole or not at all.
        QCOMPARE(namesIn(folder), (QStringList{"a.txt"}));

        TestSupport::writeFile(urls.at(1), "b");
        sheet->findChild<QLineEdit*>(QStringLiteral("base"))->setText(QStringLiteral("neu"));
        QVERIFY(sheet->message().startsWith(QStringLiteral("Umbenennen abgebrochen: "))); // until the next batch
        renameIn(*sheet);
        QCOMPARE(sheet->message(), QString());
        QCOMPARE(sheet->done().size(), 2);
        QCOMPARE(namesIn(folder), (QStringList{"neu – 01.txt", "neu – 02.txt"}));
    }

    // A batch killed half-way ("A.txt" ⇄ "B.txt" through a passing name) is settled as
    // the sheet opens, before it renames: "Umbenennen" rests until then, and the sheet
    // then shows the file the user chose under the name it has now, and renames exactly
    // that file, whichever item the journal lists first.
    void sheetSettlesBeforeItsPlan_data()
    {
        QTest::addColumn<int>("stopAfter"); // -1: an earlier version's hidden names, "B.txt" first in the journal
        QTest::addColumn<QString>("picked"); // the name the user picks (with "c.txt")
        QTest::addColumn<QString>("chosen"); // the file's name once settled, which it held first
        // The batch takes three moves: "A.txt" to its passing name, "B.txt" to "A.txt", then the
        // passing name to "B.txt". Stopped after one, "B.txt" is still itself; stopped after two,
        // the name "A.txt" shows the content of the other file.
        QTest::newRow("„A.txt“ unter dem Durchgangsnamen, „B.txt“ noch das eigene") << 1 << "B.txt" << "B.txt";
        QTest::newRow("„B.txt“ schon unter „A.txt“, „A.txt“ unter dem Durchgangsnamen") << 2 << "A.txt" << "B.txt";
        QTest::newRow("„A.txt“ unter „B.txt“, „B.txt“ verborgen, zuerst im Journal") << -1 << "B.txt" << "A.txt";
    }
    void sheetSettlesBeforeItsPlan()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, picked);
        QFETCH(QString, chosen);
        const QString folder = TestSupport::makeFolder();
        const QStringList urls = makeItems(folder, {"A.txt", "B.txt", "c.txt"});
        if (stopAfter >= 0) {
            killStopped(childArguments({{urls.at(0), QStringLiteral("B.txt")}, {urls.at(1), QStringLiteral("A.txt")}},
                                       stopAfter, true));
            if (QTest::currentTestFailed())
                return;
        } else {
            const QString hiddenA = QStringLiteral(".umbenennen-0000000A");
            const QString hiddenB = QStringLiteral(".umbenennen-0000000B");
            // "B.txt" has to go to its hidden name first, to free the name that the other file
            // then takes.
            QVERIFY(QFile::rename(urls.at(1), folder + u'/' + hiddenB));
            QVERIFY(QFile::rename(urls.at(0), urls.at(1)));
            // Each entry records the identity of the file wherever it lies now: the first under
            // its hidden name, the second already under "B.txt". The settling can tell by this
            // which file is which, as the names alone would mislead it.
            plantJournal(folder,
                         {{QStringLiteral("B.txt"), hiddenB, QStringLiteral("A.txt"), hiddenB},
                          {QStringLiteral("A.txt"), hiddenA, QStringLiteral("B.txt"), QStringLiteral("B.txt")}},
                         -1, 0600, true);
        }
        QCOMPARE(itemsIn(folder).size(), 3);
        // Checks the starting point: the file seen under the picked name is the one that once held
        // the chosen name. In two of the rows these names differ.
        QCOMPARE(TestSupport::readFile(folder + u'/' + picked), chosen.toUtf8());

        // What the user sees and picks.
        auto sheet = std::make_unique<BatchRenameSheet>(QStringList{folder + u'/' + picked, urls.at(2)}, [] {});
        // The sheet is built here without sheetFor, which would wait for the settling to end and
        // so skip the state to be tested.
        QVERIFY(sheet->settling());
        QVERIFY(!button(sheet.get(), QStringLiteral("Umbenennen"))->isEnabled());
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        // Return must be held back like the button. A batch started now would use names that are
        // about to change.
        QVERIFY(!sheet->busy());
        QSignalSpy settled(sheet.get(), &BatchRenameSheet::itemsSettled);
        QVERIFY(settled.wait(TestSupport::kPatience));
        QVERIFY(!sheet->settling());
        // The sheet follows the file, not the name. In the second row the user picked "A.txt", and
        // after settling the same file is listed as "B.txt".
        QCOMPARE(sheet->urls(), (QStringList{folder + u'/' + chosen, urls.at(2)}));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("2 Elemente umbenennen"));
        QCOMPARE(TestSupport::readFile(urls.at(0)), QByteArray("A.txt"));
        QCOMPARE(TestSupport::readFile(urls.at(1)), QByteArray("B.txt"));
        sheet->setMode(Mode::add);
        sheet->findChild<QLineEdit*>(QStringLiteral("prefix"))->setText(QStringLiteral("x-"));
        QCOMPARE(sheet->previewNames(), (QStringList{QStringLiteral("x-") + chosen, "x-c.txt"}));
        renameIn(*sheet);
        QCOMPARE(sheet->message(), QString());
        // The file of the traded pair that the user did not pick. It must be back under its old
        // name with its own content, untouched by the new batch.
        const QString other = chosen == u"A.txt" ? QStringLiteral("B.txt") : QStringLiteral("A.txt");
        QCOMPARE(namesIn(folder), (QStringList{other, QStringLiteral("x-") + chosen, "x-c.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-") + chosen), chosen.toUtf8());
        QCOMPARE(TestSupport::readFile(folder + u'/' + other), other.toUtf8());
    }

    // A folder on a share that stops answering: the sheet opens at once and takes what
    // is typed while the settling there waits, and renames nothing before it has ended.
    // Once the share is gone, its settling fails and the sheet goes on with the items.
    void sheetOpensWhileAFolderHangs()
    {
        auto hung = std::make_unique<TestSupport::HungVolume>();
        // Where the volume can't be mounted there is nothing to test, and the test is skipped with
        // the reason instead of failing.
        if (!hung->isMounted())
            QSKIP(qPrintable(hung->reason()));
        // The window knows the volume as one that may not answer, as it does once it
        // has heard of the mount.
        Volumes::refresh();
        const auto refreshed = qScopeGuard([] { Volumes::refresh(); });
        const QString folder = hung->path();
        BatchRenameSheet sheet({folder + QStringLiteral("/a.jpg"), folder + QStringLiteral("/b.jpg")}, {});
        QSignalSpy settled(&sheet, &BatchRenameSheet::itemsSettled);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        auto* base = sheet.findChild<QLineEdit*>(QStringLiteral("base"));
        QTest::keyClicks(base, QStringLiteral("Urlaub"));
        // The preview is worked out from the paths and the fields, so it keeps up with the typing
        // although the folder gives no answer.
        QCOMPARE(sheet.previewNames(), (QStringList{"Urlaub – 01.jpg", "Urlaub – 02.jpg"}));
        QVERIFY(sheet.settling());
        // While the settling waits, the sheet shows the same waiting text that PaneWait supplies,
        // so the user sees why "Umbenennen" rests.
        QCOMPARE(sheet.message(), PaneWait::text());
        QVERIFY(!button(&sheet, QStringLiteral("Umbenennen"))->isEnabled());
        QTest::keyClick(base, Qt::Key_Return);
        QVERIFY(!sheet.busy());
        QCOMPARE(settled.count(), 0);

        // Takes the volume away, which ends the hanging calls with an error.
        hung.reset();
        // The signal may have come while the volume was being taken down. Waiting alone would then
        // look for a second signal and time out, so the count is checked first.
        QVERIFY(settled.count() == 1 || settled.wait(TestSupport::kPatience));
        QVERIFY(!sheet.settling());
        // A failed settling changes no names, so the sheet keeps the paths it was given.
        QCOMPARE(sheet.urls(), (QStringList{folder + QStringLiteral("/a.jpg"), folder + QStringLiteral("/b.jpg")}));
        QCOMPARE(sheet.previewNames(), (QStringList{"Urlaub – 01.jpg", "Urlaub – 02.jpg"}));
        // Once the folder has told that the new names are free.
        QTRY_VERIFY(button(&sheet, QStringLiteral("Umbenennen"))->isEnabled());
    }

    // What the user types as soon as the sheet is open is the name, and Return renames
    // with exactly what the preview then shows.
    void sheetTakesWhatIsTypedAtOnce()
    {
        const QString folder = TestSupport::makeFolder();
        auto sheet = sheetFor(makeItems(folder, {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}));
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
        // The base field must have the focus without a click; the keys below go to whichever
        // widget has it, as a user's would.
        QCOMPARE(QApplication::focusWidget(), sheet->findChild<QLineEdit*>(QStringLiteral("base")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Urlaub"));
        // Kept from before the renaming, so that the folder can be compared with what the user saw
        // at the moment of pressing Return.
        const QStringList shown = sheet->previewNames();
        QCOMPARE(shown, (QStringList{"Urlaub – 01.jpg", "Urlaub – 02.jpg", "Urlaub – 03.jpg"}));
        QSignalSpy finished(sheet.get(), &BatchRenameSheet::workFinished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(finished.wait(TestSupport::kPatience));
        QCOMPARE(namesIn(folder), shown);

        // Another rule: its first field takes the keys.
        button(sheet.get(), QStringLiteral("Rückgängig"))->click();
        QVERIFY(finished.wait(TestSupport::kPatience));
        button(sheet.get(), QStringLiteral("Ersetzen"))->click();
        QCOMPARE(QApplication::focusWidget(), sheet->findChild<QLineEdit*>(QStringLiteral("find")));
    }

    void sheetDatesArriveFromTheWorker()
    {
        const QString folder = TestSupport::makeFolder();
        const QString photo = writeJpeg(folder + QStringLiteral("/IMG_1234.jpg"), QStringLiteral("2026:09:14 08:00:00"));
        BatchRenameSheet sheet({photo, TestSupport::writeFile(folder + QStringLiteral("/b.txt"))}, {});
        // Choosing the date rule is what brings the dates into the preview. They are read by a
        // worker, so the names can change after the mode is set.
        sheet.setMode(Mode::date);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (!sheet.datesRead())
            QCOMPARE(sheet.previewNames().constFirst(), today + QStringLiteral(" IMG_1234.jpg"));
        QTRY_VERIFY(sheet.datesRead());
        // Only the day of the capture date goes into the name; the time of 08:00 is dropped.
        QCOMPARE(sheet.previewNames().constFirst(), QStringLiteral("2026-09-14 IMG_1234.jpg"));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code that moc
// generates for it is included at the end, where the class is complete.
ORVALIS_TEST_MAIN(tst_BatchRename)
#include "tst_BatchRename.moc"
