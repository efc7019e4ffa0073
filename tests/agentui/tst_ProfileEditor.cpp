/*
 * Drives a ProfileEditor through its widgets and checks the profile it holds as well as what it
 * hands to its callback. The tests build an Editing, which owns a shown editor and records its
 * reports, around the sample profile from project(), sometimes changed first. Edits are read back
 * at once from the editor's profile(). Saving and cancelling are told apart by the reported
 * optional: filled after saving, empty after cancelling. The folder tests let a ScriptedChooser
 * take the request, so the test decides when the answer arrives, even after the editor is gone.
 */
#include "agentui/ProfileEditor.h"
#include "support/Buttons.h"
#include "support/ScriptedChooser.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

// The entry gets a fresh id on every call, so the tests compare paths, not whole profiles. The
// days for archiving and for videos are not set here; tests that need certain values set them,
// except tidyingOffDisablesGroupsAndArchive, which counts on the default of 30 archive days.
FolderProfile project(const QString& root = QStringLiteral("/a/proj"))
{
    const ProtectedEntry published{QUuid::createUuid(), QStringLiteral("public"), QStringLiteral("Wird veröffentlicht")};
    return FolderProfile(root, QStringLiteral("Webseite"), {published}, true,
                         {QStringLiteral("Unterlagen"), QStringLiteral("Medien"), QStringLiteral("Archiv")});
}

// An editor and what it reported.
struct Editing {
    // Needed beside the result, because an empty result alone can't tell a cancelled editor from
    // one that has not reported yet, nor one report from two.
    int reports = 0;
    std::optional<FolderProfile> result;
    // Declared last so that it is destroyed first: the callback writes to the two members above,
    // and they have to outlive the editor.
    std::unique_ptr<ProfileEditor> editor;

    // The callback holds this, so an Editing must stay where it was built; a moved one would leave
    // the callback writing to the old object.
    explicit Editing(const FolderProfile& profile, bool isNew = false)
        : editor(std::make_unique<ProfileEditor>(profile, isNew, [this](const std::optional<FolderProfile>& done) {
            ++reports;
            result = done;
        }))
    {
        // Without showing it, the later checks that the editor is no longer visible would pass
        // even if nothing had closed it.
        editor->show();
    }
};

QStringList paths(const FolderProfile& profile)
{
    QStringList made;
    for (const ProtectedEntry& entry : profile.protectedEntries)
        made.append(entry.path);
    return made;
}

} // namespace

class tst_ProfileEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both rows use the same project, so the three texts differ only through isNew: a proposed
    // profile is declined with its own wording, a stored one is merely left with „Abbrechen“.
    void textsFollowIsNew_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("save");
        QTest::newRow("vorgeschlagen") << true << "Software-Projekt erkannt: „Webseite“" << "Nicht aufräumen"
                                       << "Profil anlegen und analysieren";
        QTest::newRow("gespeichert") << false << "Projekt „Webseite“" << "Abbrechen" << "Sichern";
    }

    void textsFollowIsNew()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, title);
        QFETCH(QString, cancel);
        QFETCH(QString, save);
        Editing editing(project(), isNew);
        ProfileEditor& editor = *editing.editor;
        // From here on, apart from the three texts, the expectations are the same in both rows,
        // since they must not depend on isNew.
        QCOMPARE(editor.size(), QSize(680, 700));
        QCOMPARE(editor.titleLabel()->text(), title);
        QCOMPARE(editor.cancelButton()->text(), cancel);
        QCOMPARE(editor.saveButton()->text(), save);
        QVERIFY(editor.saveButton()->isDefault());
        QCOMPARE(editor.protectedHeader()->text(), QStringLiteral("Geschützt (1)"));
        QCOMPARE(editor.groupsField()->text(), QStringLiteral("Unterlagen, Medien, Archiv"));
    }

    // The text is split at commas, each piece is trimmed and empty pieces are dropped. So "
    // Unterlagen ,, Medien ,  Archiv ," gives five pieces, two of them empty, and three groups
    // remain. If no piece remains, the profile keeps the groups it had; order and duplicates are
    // left as typed.
    void groupsAreParsedOnSave_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("groups");
        const QStringList three{QStringLiteral("Unterlagen"), QStringLiteral("Medien"), QStringLiteral("Archiv")};
        QTest::newRow("wie angezeigt") << "Unterlagen, Medien, Archiv" << three;
        QTest::newRow("Kommas und Leerzeichen") << " Unterlagen ,, Medien ,  Archiv ," << three;
        QTest::newRow("Tabulatoren") << "\tUnterlagen\t,Medien,Archiv" << three;
        QTest::newRow("leeres Feld behält die alten") << "" << three;
        QTest::newRow("nur Kommas und Leerzeichen") << " , ,, " << three;
        QTest::newRow("Reihenfolge und Wiederholung bleiben")
            << "Medien, Fotos, Medien" << QStringList{QStringLiteral("Medien"), QStringLiteral("Fotos"),
                                                      QStringLiteral("Medien")};
    }

    void groupsAreParsedOnSave()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, groups);
        FolderProfile profile = project();
        profile.tidyAllowed = false; // parsed also while tidying is off
        Editing editing(profile);
        editing.editor->groupsField()->setText(text);
        // Setting the text does not report anything; Return in the field is what saves, reports
        // and closes.
        QTest::keyClick(editing.editor->groupsField(), Qt::Key_Return);
        QCOMPARE(editing.reports, 1);
        // Ends the test for a cancelled editor, because the next line dereferences the optional.
        QVERIFY(editing.result);
        QCOMPARE(editing.result->groups, groups);
        QVERIFY(!editing.editor->isVisible());
    }

    void cancellingReportsNothingOnce()
    {
        Editing editing(project(), true);
        // A pending edit, to show that Escape throws it away instead of reporting a changed
        // profile.
        editing.editor->groupsField()->setText(QStringLiteral("Neu"));
        QTest::keyClick(editing.editor.get(), Qt::Key_Escape);
        QCOMPARE(editing.reports, 1);
        QVERIFY(!editing.result);
        QVERIFY(!editing.editor->isVisible());
        // Closing an editor that has already reported must not run the callback again, so the
        // count stays at 1.
        editing.editor->close();
        QCOMPARE(editing.reports, 1);
    }

    // Zero days means off, yet the label still has to name a number, so it shows the 30 that a
    // click would set.
    void videoToggle_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("days");
        QTest::addColumn<bool>("on");
        QTest::addColumn<qint64>("afterClick");
        QTest::addColumn<qint64>("afterSecondClick");
        QTest::newRow("aus") << qint64(0) << "30" << false << qint64(30) << qint64(0);
        QTest::newRow("30 Tage") << qint64(30) << "30" << true << qint64(0) << qint64(30);
        // Switching off writes 0 over the 60 and nothing remembers it, so the second click gives
        // 30: 60, 0, 30.
        QTest::newRow("60 Tage") << qint64(60) << "60" << true << qint64(0) << qint64(30);
    }

    void videoToggle()
    {
        QFETCH(qint64, stored);
        QFETCH(QString, days);
        QFETCH(bool, on);
        QFETCH(qint64, afterClick);
        QFETCH(qint64, afterSecondClick);
        FolderProfile profile = project();
        profile.suggestDeleteUnusedVideosDays = stored;
        profile.tidyAllowed = false; // the toggle stays usable
        Editing editing(profile);
        QCheckBox* toggle = editing.editor->videoToggle();
        QVERIFY(toggle->isEnabled());
        QCOMPARE(toggle->text(), QStringLiteral("Nie geöffnete große Videos (über 20 MB) nach ") + days
                                     + QStringLiteral(" Tagen zum Löschen vorschlagen"));
        QCOMPARE(toggle->isChecked(), on);
        toggle->click();
        QCOMPARE(editing.editor->profile().suggestDeleteUnusedVideosDays, afterClick);
        toggle->click();
        QCOMPARE(editing.editor->profile().suggestDeleteUnusedVideosDays, afterSecondClick);
    }

    // One step down from 15 reaches 0, which switches archiving off and changes the note; a
    // further step down stays at 0. At the 15 days taken off there, sixty steps up would come to
    // 900, so 720 is the upper limit and not just where the loop happens to end.
    void archiveStepperStaysInRange()
    {
        FolderProfile profile = project();
        profile.archiveAfterDays = 15;
        Editing editing(profile);
        ProfileEditor& editor = *editing.editor;
        QCOMPARE(editor.archiveLabel()->text(), QStringLiteral("Archivieren nach 15 Tagen ohne Nutzung"));
        QCOMPARE(editor.archiveNoteLabel()->text(), QStringLiteral("→ Archiv › Jahr"));
        editor.stepArchive(-1);
        QCOMPARE(editor.profile().archiveAfterDays, 0);
        QCOMPARE(editor.archiveNoteLabel()->text(), QStringLiteral("(aus)"));
        editor.stepArchive(-1);
        QCOMPARE(editor.profile().archiveAfterDays, 0);
        for (int i = 0; i < 60; ++i)
            editor.stepArchive(1);
        QCOMPARE(editor.profile().archiveAfterDays, 720);
    }

    void tidyingOffDisablesGroupsAndArchive()
    {
        Editing editing(project());
        ProfileEditor& editor = *editing.editor;
        // Checked before the click, so that the disabled state below is known to come from it.
        QVERIFY(editor.groupsField()->isEnabled());
        editor.tidyToggle()->click();
        QVERIFY(!editor.profile().tidyAllowed);
        QVERIFY(!editor.groupsField()->isEnabled());
        QVERIFY(!editor.archiveLabel()->isEnabled());
        // Disabling keeps the values, so switching tidying back on finds the groups and days as
        // they were.
        QCOMPARE(editor.groupsField()->text(), QStringLiteral("Unterlagen, Medien, Archiv"));
        QCOMPARE(editor.profile().archiveAfterDays, 30);
        QVERIFY(editor.videoToggle()->isEnabled());
    }

    // A folder is taken only if it lies below the project root, and it is stored relative to it:
    // "/a/proj/src/lib" becomes "src/lib". "/a/proj2" begins with the same characters as "/a/proj"
    // but is no part of it, so comparing bare prefixes would be wrong. The trailing slash of
    // "/a/proj/public/" must not hide that "public" is already listed.
    void protectingAFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QStringList>("protectedPaths");
        const QStringList before{QStringLiteral("public")};
        QTest::newRow("abgebrochen") << std::optional<QString>() << before;
        QTest::newRow("das Projekt selbst") << std::optional<QString>(QStringLiteral("/a/proj")) << before;
        QTest::newRow("außerhalb") << std::optional<QString>(QStringLiteral("/b")) << before;
        QTest::newRow("Nachbar mit gleichem Anfang") << std::optional<QString>(QStringLiteral("/a/proj2")) << before;
        QTest::newRow("schon geschützt") << std::optional<QString>(QStringLiteral("/a/proj/public/")) << before;
        QTest::newRow("zwei Ebenen tief") << std::optional<QString>(QStringLiteral("/a/proj/src/lib"))
                                          << QStringList{QStringLiteral("public"), QStringLiteral("src/lib")};
    }

    void protectingAFolder()
    {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QStringList, protectedPaths);
        // Set up before the click so that it can catch the request, and declared before the editor
        // so that it outlives it.
        TestSupport::ScriptedChooser chooser;
        Editing editing(project());
        QPushButton* add = TestSupport::buttonNamed(editing.editor.get(), QStringLiteral("Ordner schützen …"));
        QVERIFY(add);
        add->click();
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.title, QStringLiteral("Welcher Ordner soll geschützt werden?"));
        QCOMPARE(chooser.prompt, QStringLiteral("Schützen"));
        QCOMPARE(chooser.start, QStringLiteral("/a/proj"));
        chooser.answer(chosen);
        QTRY_COMPARE(paths(editing.editor->profile()), protectedPaths);
        // In the rejected rows the list already matches before the answer has been handled, so the
        // wait above ends at once. Only after the queue is drained does the second comparison show
        // that nothing was added.
        TestSupport::drainQueue();
        QCOMPARE(paths(editing.editor->profile()), protectedPaths);
        QCOMPARE(editing.editor->protectedHeader()->text(),
                 QStringLiteral("Geschützt (%1)").arg(protectedPaths.size()));
        const ProtectedEntry& last = editing.editor->profile().protectedEntries.last();
        // With a single path nothing was added, and the last entry is the sample one with its own
        // reason.
        if (protectedPaths.size() > 1)
            QCOMPARE(last.reason, QStringLiteral("Von dir geschützt"));
        // Changing the protected entries is not a report.
        QCOMPARE(editing.reports, 0);
    }

    // The editor is destroyed while the choice is still open. There is nothing left to compare;
    // the test passes if handling the late answer does not touch the destroyed editor.
    void aLateChoiceChangesNothing()
    {
        TestSupport::ScriptedChooser chooser;
        auto editing = std::make_unique<Editing>(project());
        editing->editor->addProtected();
        editing.reset();
        chooser.answer(QStringLiteral("/a/proj/src"));
        // Runs what the answer may have queued while this test is still the one to fail.
        TestSupport::drainQueue();
    }

    void removingAnEntry()
    {
        FolderProfile profile = project();
        // A second entry, so that the result shows which one was removed and not only that the
        // list got shorter.
        profile.protectedEntries.append(ProtectedEntry{QUuid::createUuid(), QStringLiteral("deploy.sh"),
                                                       QStringLiteral("Skript")});
        Editing editing(profile);
        const QList<QToolButton*> removes = editing.editor->findChildren<QToolButton*>();
        QToolButton* first = nullptr;
        // The buttons are told apart by their tooltip, as the search returns every tool button in
        // the editor. The first match is expected to belong to the first entry, "public".
        for (QToolButton* button : removes)
            if (button->toolTip() == QStringLiteral("Schutz aufheben") && !first)
                first = button;
        QVERIFY(first);
        first->click();
        QCOMPARE(paths(editing.editor->profile()), QStringList{QStringLiteral("deploy.sh")});
        QCOMPARE(editing.editor->protectedHeader()->text(), QStringLiteral("Geschützt (1)"));
    }

    // Withdrawing hides the editor without calling back, unlike Escape, which reports an empty
    // result.
    void withdrawnEditorReportsNothing()
    {
        Editing editing(project(), true);
        editing.editor->withdraw();
        QVERIFY(!editing.editor->isVisible());
        QCOMPARE(editing.reports, 0);
    }
};

// The .moc include below belongs to this: a class with Q_OBJECT defined in a .cpp needs its
// generated code included there.
ORVALIS_TEST_MAIN(tst_ProfileEditor)
#include "tst_ProfileEditor.moc"
