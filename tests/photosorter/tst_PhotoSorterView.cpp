/*
 * Drives the photo sorting screen through its widgets and checks both what is shown and what the
 * sorter holds afterwards. A typical case builds a Fixture, hands groups to the sorter with
 * setGroups(), acts through clicks, keys or the view's methods, and then compares the sorter's
 * groups with the rows, texts and ticks. Rows, pictures, alerts and runs can arrive through the
 * event loop, so such results are polled with the QTRY macros, while plain checks assert what must
 * hold at once. The folder chooser, geocoder, language model, mount table and shared defaults are
 * process-wide, so a case that replaces one puts it back. Except for Chooser and Fixture, the
 * helpers keep no state.
 */
#include "agent/CleanupAgent.h"
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotosModel.h"
#include "photosorter/GroupRow.h"
#include "photosorter/PhotoLightbox.h"
#include "photosorter/PhotoSorter.h"
#include "photosorter/PhotoSorterView.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/ImageClassifier.h"
#include "platform/Paths.h"
#include "platform/SegmentedControl.h"
#include "platform/Thumbnailer.h"
#include "recipes/RecipeBook.h"
#include "recipes/RecipeBrowser.h"
#include "support/ScriptedGeocoder.h"
#include "support/ScriptedLanguageModel.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

// Paints a one-colour image and returns its path, or an empty string when saving fails.
// QImage::save() takes the format from the suffix of name, so "a.png" becomes a PNG and "a.jpg" a
// JPEG. The folder must exist already.
QString picture(const QString& folder, const QString& name, QColor colour = Qt::darkCyan, QSize size = {40, 30})
{
    // The constructor leaves the pixels uninitialised, so the fill below is what makes the content
    // the same on each run.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = Paths::appending(folder, name);
    return image.save(path) ? path : QString();
}

// Makes items from paths alone and writes nothing to disk: files("/x", 2) gives /x/bild0.jpg and
// /x/bild1.jpg. That is enough for counts, ticks and targets; a case that waits for a picture has
// to use picture() instead.
QList<MediaItem> files(const QString& folder, int count, const QString& stem = QStringLiteral("bild"))
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(MediaItem::file(Paths::appending(folder, QStringLiteral("%1%2.jpg").arg(stem).arg(i))));
    return items;
}

// Two calls with equal arguments give groups with different ids, which
// ticksOfGoneGroupsTickNothing relies on. The period text is the same for each group, so cases
// that need to tell groups apart do it by name, items or id.
PhotoGroup group(const QString& name, QList<MediaItem> items, GroupTarget target,
                 PhotoGroup::Kind kind = PhotoGroup::Kind::month)
{
    return PhotoGroup(name, kind, std::move(items), std::move(target), QStringLiteral("Juni 2024"));
}

// The folder chooser answers with the next folder queued (none: cancelled).
struct Chooser {
    // Read when a question is asked and not used up by it: a later question gets the same answer
    // until the test assigns another. Left unset, it stands for a cancelled dialog.
    std::optional<QString> answer;
    QStringList titles;
    Chooser()
    {
        // The handler captures this, so the Chooser has to stay where it is for as long as
        // questions can come. The titles are kept because they are how a test learns which
        // question was asked, and how often.
        FolderChooser::setHandler([this](const QString& title, const QString&, const std::optional<QString>&) {
            titles.append(title);
            // The future is finished before the caller gets it, so no dialog opens and nothing
            // waits for a user.
            return QtFuture::makeReadyFuture(answer);
        });
    }
    // The handler is process-wide; leaving it set would let a later question call into a destroyed
    // Chooser.
    ~Chooser() { FolderChooser::setHandler({}); }
};

// The screen over a sorter with its own settings, library, agent and recipe book.
struct Fixture {
    // Declared first because the agent and the sorter are built from a reference to it. Members
    // are destroyed in reverse order, so it also outlives them. It is a file of the fixture's own,
    // apart from Defaults::shared(), which the span picker uses.
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(
        TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
    FolderPhotoLibrary library{TestSupport::makeFolder(QStringLiteral("Mediathek"))};
    CleanupAgent agent{*defaults};
    RecipeBook book{TestSupport::makeFolder(QStringLiteral("Rezepte"))};
    PhotoSorter sorter{*defaults};
    BrowserModel model{TestSupport::makeFolder(QStringLiteral("ordner"))};
    // Counts the calls of the callback given to the view, so a test can tell "shown once" from
    // "not shown" and from "shown twice".
    int proposalsShown = 0;
    // Declared last so that it is destroyed first, while the model and the sorter it was built on
    // still exist. It is a pointer so that a test can also end the screen early with reset().
    std::unique_ptr<PhotoSorterView> view;

    // Hands the sorter its library, agent and recipe book before the view is created on top of it.
    // The view is sized but not shown: tests that need visibility, focus or picture loading call
    // show() themselves.
    Fixture()
    {
        sorter.setLibrary(library);
        sorter.setAgent(agent);
        sorter.setRecipeBook(book);
        // Answers with an empty classification for whatever picture comes in, so an analysis in
        // these tests does not depend on what the machine can recognise.
        sorter.setClassifier([](const QImage&, const std::optional<ImageMetadata::Facts>&, const ImageClassifier::Closer&) {
            return PhotoReading::Classification{};
        });
        // The callback holds this, so a Fixture must not move after construction; the tests keep
        // it as a local variable.
        view = std::make_unique<PhotoSorterView>(model, sorter, [this] { ++proposalsShown; });
        view->resize(1100, 800);
    }

    // Runs start and returns the summary carried by the applied signal, or nothing when no signal
    // comes within 60 seconds. The spy is connected before start() because a run can finish inside
    // that call, and its signal would otherwise be missed.
    std::optional<QString> apply(const std::function<void()>& start)
    {
        QSignalSpy applied(view.get(), &PhotoSorterView::applied);
        start();
        // A run with nothing slow to do ends before start() returns.
        if (applied.isEmpty() && !applied.wait(60000))
            return std::nullopt;
        return applied.first().first().toString();
    }
};

// Finds a button by its exact on-screen text and gives null when there is none. Hidden buttons are
// found as well, so a result says nothing about visibility; with several of the same text the
// first in findChildren() order wins.
QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* each : parent->findChildren<QPushButton*>())
        if (each->text() == text)
            return each;
    return nullptr;
}

// Walks up the parents, starting at the widget itself. It separates the screen's own buttons from
// those inside a group's row when both could carry the same text.
bool inRow(const QWidget* widget)
{
    for (const QWidget* each = widget; each; each = each->parentWidget())
        if (qobject_cast<const GroupRow*>(each))
            return true;
    return false;
}

// A click where the user would click: the window finds the widget under the pointer.
void clickOnScreen(QWidget* target)
{
    // The event goes to the native window and Qt's hit testing chooses the receiver, so a disabled
    // or covered widget is treated as it would be for a user. windowHandle() is null until the
    // window has been created, so the view must have been shown first.
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
}

// Keys typed as the user types them: to whatever has the focus.
void typeIntoFocus(const QString& text)
{
    // The null pointer leaves the choice of receiver to QTest. It is cast because a bare nullptr
    // would not say whether the QWidget or the QWindow overload is meant.
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
}

// Keeps the order of the targets, so index i in the result belongs to entry i of the list it came
// from.
QStringList labels(const GroupRow::Targets& targets)
{
    QStringList list;
    for (const auto& [label, target] : targets)
        list.append(label);
    return list;
}

} // namespace

// Qt Test calls the private slots one after another in one process. A slot whose name ends in
// _data supplies the rows for the slot of the same name without the ending, which then runs once
// per row with QFETCH reading the columns.
class tst_PhotoSorterView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One group without a target is enough to leave the empty state. The width is taken from
    // minimumSizeHint(), which the layouts can give without the window being shown, and the
    // message prints the actual width when the limit of 900 is passed.
    void emptyStateUntilGroups()
    {
        Fixture f;
        QVERIFY(f.view->showsEmptyState());
        QVERIFY(!f.view->applyButton()->isEnabled());
        f.sorter.setGroups({group(QStringLiteral("Juni 2024"), files(QStringLiteral("/x"), 2), GroupTarget::none())});
        QVERIFY(!f.view->showsEmptyState());
        QCOMPARE(f.view->rows().size(), 1);
        // The screen fits a window of ordinary width, for a folder and for the library.
        QVERIFY2(f.view->minimumSizeHint().width() <= 900, qPrintable(QString::number(f.view->minimumSizeHint().width())));
        f.sorter.setSourceIsLibrary(true);
        QVERIFY2(f.view->minimumSizeHint().width() <= 900, qPrintable(QString::number(f.view->minimumSizeHint().width())));
    }

    // The screen promises what this machine recognises: no product photos without a
    // classifier that sees things.
    void textsFollowWhatThisMachineSees()
    {
        // The expected texts depend on ImageClassifier::seesThings(), so the same checks hold on
        // machines with and without recognition. A label that is not found leaves its variable at
        // the starting value: an empty description then fails the first contains() check.
        Fixture f;
        // isVisible() is true only when the window itself is on screen, so the view must be shown
        // before the product row's label is examined.
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        const bool things = ImageClassifier::seesThings();
        QString description;
        bool productRowShown = false;
        for (const QLabel* label : f.view->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Wähle einen Ordner")))
                description = label->text();
            if (label->text() == QStringLiteral("Produktfotos nach:"))
                productRowShown = label->isVisible();
        }
        QVERIFY(description.contains(QStringLiteral("Rezepte am Text")));
        // Compared for equality and not just verified: where nothing is recognised, the word must
        // be missing from the description.
        QCOMPARE(description.contains(QStringLiteral("Produktfotos")), things);
        QCOMPARE(productRowShown, things);
        // No server is promised where none is set up: targets on a network drive are
        // offered only while one is connected, and copies to another drive are checked.
        QVERIFY2(!description.contains(QStringLiteral("Server")), qPrintable(description));
        QVERIFY(description.contains(QStringLiteral("verbundenen Netzlaufwerk")));
        PhotoGroup g = group(QStringLiteral("Rom"), files(QStringLiteral("/r"), 2), GroupTarget::none());
        f.sorter.setGroups({g});
        // Found by how it starts and then compared in full, so a changed ending is reported as a
        // text difference and not as a missing label.
        const QLabel* note = nullptr;
        for (const QLabel* label : f.view->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Ordner: Es entstehen Vorschläge")))
                note = label;
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("Ordner: Es entstehen Vorschläge zum Abhaken – mit Rückgängig. Auf ein "
                                              "anderes Laufwerk wird geprüft kopiert."));
        // The product folder is a target only where its row can be seen and changed.
        QCOMPARE(labels(PhotoSorterView::targets(g, f.sorter)).contains(QStringLiteral("Produktfotos-Ordner")), things);
    }

    // --- Selection ---

    void selectionCount()
    {
        // Shows how the count is made up: a ticked group without a target adds 0, and one with a
        // target adds its items less the excluded ones. Here that is 0 for the four items of the
        // first group and 10 - 3 = 7 for the second.
        Fixture f;
        PhotoGroup nowhere = group(QStringLiteral("Nirgends"), files(QStringLiteral("/a"), 4), GroupTarget::none());
        PhotoGroup ten = group(QStringLiteral("Rom"), files(QStringLiteral("/b"), 10), GroupTarget::folder(QStringLiteral("/ziel")));
        ten.excluded = {ten.items.at(0).id(), ten.items.at(1).id(), ten.items.at(2).id()};
        f.sorter.setGroups({nowhere, ten});
        QCOMPARE(f.view->selectionText(), QStringLiteral("Haken setzen bei den Gruppen, die übernommen werden sollen"));

        f.view->setChosen(nowhere.id, true);
        // The count is 0 and the button is enabled all the same: it follows the ticks, not the
        // number of pictures that would move.
        QCOMPARE(f.view->selectionText(), QStringLiteral("0 Fotos/Videos ausgewählt"));
        QVERIFY(f.view->applyButton()->isEnabled());
        f.view->setChosen(ten.id, true);
        QCOMPARE(f.view->selectionCount(), 7);
        QCOMPARE(f.view->row(ten.id)->findChildren<QLabel*>().size() > 0, true);

        f.view->chooseNone();
        QVERIFY(f.view->chosen().isEmpty());
        // "Alle" ticks the group without a target too, so the chosen set has two ids while the
        // count remains 7.
        QTest::mouseClick(button(f.view.get(), QStringLiteral("Alle")), Qt::LeftButton);
        QCOMPARE(f.view->chosen(), (QSet<QUuid>{nowhere.id, ten.id}));
        QCOMPARE(f.view->selectionText(), QStringLiteral("7 Fotos/Videos ausgewählt"));
    }

    // Groups built anew (a home-town change gives new ids) leave nothing ticked on
    // screen, whatever ids the ticks still hold.
    void ticksOfGoneGroupsTickNothing()
    {
        // The set of ticks may still hold the id of a group that is gone. The button and the text
        // must therefore go by the ids that belong to current groups, not by whether the set is
        // empty.
        Fixture f;
        const PhotoGroup rome = group(QStringLiteral("Rom"), files(QStringLiteral("/b"), 3), GroupTarget::folder(QStringLiteral("/ziel")));
        f.sorter.setGroups({rome});
        f.view->setChosen(rome.id, true);
        QVERIFY(f.view->applyButton()->isEnabled());
        // Same name, items and target, but a new id. Only the id can make the old tick stop
        // counting here.
        const PhotoGroup again = group(QStringLiteral("Rom"), rome.items, GroupTarget::folder(QStringLiteral("/ziel")));
        f.sorter.setGroups({again});
        QVERIFY(!f.view->applyButton()->isEnabled());
        QCOMPARE(f.view->selectionText(), QStringLiteral("Haken setzen bei den Gruppen, die übernommen werden sollen"));
        // Ticked through the row's own box this time, so the path from the widget to the chosen
        // set is covered as well as setChosen().
        f.view->row(again.id)->findChild<QCheckBox*>()->click();
        QVERIFY(f.view->applyButton()->isEnabled());
        QCOMPARE(f.view->selectionText(), QStringLiteral("3 Fotos/Videos ausgewählt"));
        f.sorter.setGroups({});
        QVERIFY(!f.view->applyButton()->isEnabled());
    }

    // Rows follow the groups by id: a row keeps its own state across changes.
    void rowsKeepTheirState()
    {
        // The sizes sit on both sides of the limit of 120 pictures: with 120 items the grid shows
        // all of them and the link is hidden, with 121 it shows 120 and offers the rest.
        Fixture f;
        PhotoGroup big = group(QStringLiteral("Groß"), files(QStringLiteral("/g"), 121), GroupTarget::none());
        PhotoGroup small = group(QStringLiteral("Klein"), files(QStringLiteral("/k"), 120), GroupTarget::none());
        f.sorter.setGroups({small, big});
        GroupRow* bigRow = f.view->row(big.id);
        QCOMPARE(f.view->row(small.id)->grid()->items().size(), 120);
        // The view is not shown, so isVisible() would be false for anything. isVisibleTo() asks
        // whether the button would be seen if its row were.
        QVERIFY(!button(f.view->row(small.id), QStringLiteral("120 von 120 sichtbar – alle zeigen"))->isVisibleTo(f.view->row(small.id)));
        QCOMPARE(bigRow->grid()->items().size(), 120);
        QPushButton* link = button(bigRow, QStringLiteral("120 von 121 sichtbar – alle zeigen"));
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(bigRow->grid()->items().size(), 121);
        // The same button serves both directions, so the pointer found under its old text stays
        // valid and only the text changes.
        QCOMPARE(link->text(), QStringLiteral("Weniger zeigen"));

        // The order changes and one group goes, but the remaining id is the same. The row must be
        // the very same object and still show all 121 items; a rebuilt row would have folded up
        // again.
        f.sorter.setGroups({big});
        QCOMPARE(f.view->row(big.id), bigRow);
        QVERIFY(bigRow->showAll());
        QCOMPARE(f.view->rows().size(), 1);
    }

    // Dozens of groups get their rows a batch at a time, the first groups first, in the
    // groups' order; groups that change meanwhile are followed.
    void manyGroupsGetTheirRowsInBatches()
    {
        // Thirty groups are more than one batch. The checks directly after setGroups() run before
        // the event loop does, so they see the first batch alone: some rows, but fewer than 30.
        Fixture f;
        QList<PhotoGroup> groups;
        for (int i = 0; i < 30; ++i)
            groups.append(group(QStringLiteral("Gruppe %1").arg(i), files(QStringLiteral("/m%1").arg(i), 3),
                                GroupTarget::none()));
        f.sorter.setGroups(groups);
        QVERIFY(!f.view->rows().isEmpty());
        QVERIFY(f.view->rows().size() < groups.size());
        QCOMPARE(f.view->rows().first(), f.view->row(groups.first().id));
        // The remaining batches come through the event loop, so this waits until the row count has
        // caught up.
        QTRY_COMPARE(f.view->rows().size(), groups.size());
        for (int i = 0; i < groups.size(); ++i) {
            GroupRow* row = f.view->row(groups.at(i).id);
            // Compares the position in the layout with the position in the list. Equality for each
            // i also means that nothing else stands before or between the rows in that layout.
            QCOMPARE(row->parentWidget()->layout()->indexOf(row), i);
        }

        // A new analysis while rows are still coming: only its groups keep rows.
        QList<PhotoGroup> next;
        for (int i = 0; i < 20; ++i)
            next.append(group(QStringLiteral("Neu %1").arg(i), files(QStringLiteral("/n%1").arg(i), 2),
                              GroupTarget::none()));
        // Two changes follow each other without the event loop running in between, so batches
        // begun for the first list must not add rows for groups the second one dropped. mid(5)
        // leaves 15 of the 20, which is why row i belongs to next.at(i + 5).
        f.sorter.setGroups(next);
        f.sorter.setGroups(next.mid(5));
        QTRY_COMPARE(f.view->rows().size(), 15);
        for (int i = 0; i < 15; ++i) {
            GroupRow* row = f.view->row(next.at(i + 5).id);
            QCOMPARE(row->parentWidget()->layout()->indexOf(row), i);
        }
        // row() gives null for an id without a row. One id is from the dropped part of the new
        // list and one from the list before it.
        QVERIFY(!f.view->row(next.first().id));
        QVERIFY(!f.view->row(groups.first().id));
    }

    // An analysis run again hands back the same groups under new ids: the rows on show
    // serve them at once, unticked; rows of other gone groups serve the new groups.
    void rowsServeTheGroupsThatFollow()
    {
        // Row objects are compared by address, which shows that they are taken over and not built
        // again. Rebinding must still replace what belonged to the old group: the tick, the name,
        // the items and the place in the layout.
        Fixture f;
        f.view->show();
        QList<PhotoGroup> groups;
        for (int i = 0; i < 20; ++i)
            groups.append(group(QStringLiteral("Gruppe %1").arg(i), files(QStringLiteral("/m%1").arg(i), 3),
                                GroupTarget::none()));
        f.sorter.setGroups(groups);
        QTRY_COMPARE(f.view->rows().size(), groups.size());
        f.view->setChosen(groups.first().id, true);
        const QList<GroupRow*> shown = f.view->rows();

        QList<PhotoGroup> again = groups;
        // Only the ids change, as after a repeated analysis. Names and items stay, and they are
        // what a row can be matched by.
        for (PhotoGroup& each : again)
            each.id = QUuid::createUuid();
        f.sorter.setGroups(again);
        // No waiting here: the same rows in the same order must serve the new ids as soon as
        // setGroups() returns, without going through batches.
        QCOMPARE(f.view->rows(), shown);
        // The tick was set for the old id, so the row that now stands for the new id must not
        // carry it on.
        QVERIFY(!shown.first()->findChild<QCheckBox*>()->isChecked());

        // Other groups: the rows show them, in their order, and those left over go.
        QList<PhotoGroup> other;
        // The item counts run 2, 3, 4, 2 and so on, while the earlier groups had three each, so
        // reused grids have to shrink, grow or stay the same size.
        for (int i = 0; i < 12; ++i)
            other.append(group(QStringLiteral("Andere %1").arg(i), files(QStringLiteral("/o%1").arg(i), 2 + i % 3),
                               GroupTarget::none()));
        // A QPointer turns null when its object is deleted. Twelve groups need only 12 of the 20
        // rows, and waiting on the last one proves that surplus rows are destroyed and not just
        // hidden.
        const QPointer<GroupRow> last = shown.last();
        f.sorter.setGroups(other);
        QTRY_COMPARE(f.view->rows().size(), other.size());
        QTRY_VERIFY(!last);
        for (int i = 0; i < other.size(); ++i) {
            GroupRow* row = f.view->row(other.at(i).id);
            QCOMPARE(row->parentWidget()->layout()->indexOf(row), i);
            QVERIFY(row->isVisible());
            QCOMPARE(row->findChild<QLineEdit*>()->text(), other.at(i).name);
            QCOMPARE(row->grid()->items(), other.at(i).items);
        }
    }

    void counterAndMarks()
    {
        Fixture f;
        QList<MediaItem> videos;
        // The last argument marks the item as a video, which is why the counter says "Videos"
        // although no such files exist.
        for (int i = 0; i < 10; ++i)
            videos.append(MediaItem::file(QStringLiteral("/v/%1.mp4").arg(i), std::nullopt, std::nullopt, true));
        PhotoGroup g = group(QStringLiteral("Videos"), videos, GroupTarget::none());
        f.sorter.setGroups({g});
        f.view->show();
        GroupRow* row = f.view->row(g.id);
        // Looks the label up anew on each call by the "10" that occurs in both forms, "10 Videos"
        // and "9 von 10 ausgewählt". Neither the group's name nor "Juni 2024" contains it, so they
        // cannot be mistaken for the counter.
        auto counter = [&] {
            for (QLabel* label : row->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral("10")))
                    return label->text();
            return QString();
        };
        QCOMPARE(counter(), QStringLiteral("10 Videos"));
        QVERIFY(!button(row, QStringLiteral("Abgewählte auf dem Gerät lassen"))->isVisibleTo(row));
        // The mark toggles that picture only; the rest of the cell opens the lightbox.
        QTest::mouseClick(row->grid(), Qt::LeftButton, {}, row->grid()->markRect(2).center());
        // Compares the whole set, so a click on one mark that also excluded a neighbour would be
        // noticed.
        QCOMPARE(f.sorter.groups().first().excluded, QSet<QString>{videos.at(2).id()});
        QCOMPARE(counter(), QStringLiteral("9 von 10 ausgewählt"));
        QVERIFY(button(row, QStringLiteral("Abgewählte auf dem Gerät lassen"))->isVisibleTo(row));
        // The point lies 20 pixels left of and below the middle of cell 3: inside the cell but off
        // its mark. It opens the lightbox at index 3 and leaves the exclusions as they are.
        QTest::mouseClick(row->grid(), Qt::LeftButton, {}, row->grid()->cellRect(3).center() + QPoint(-20, 20));
        QTRY_VERIFY(f.view->lightbox());
        QCOMPARE(f.view->lightbox()->index(), 3);
        f.view->lightbox()->close();

        // Keeping the unticked pictures on the device unticks the whole group.
        f.view->setChosen(g.id, true);
        // The unticked item leaves the group, 10 - 1 = 9, and its id joins the sorter's ignored
        // ones. The tick set just before is there to show that it is taken away as well.
        QTest::mouseClick(button(row, QStringLiteral("Abgewählte auf dem Gerät lassen")), Qt::LeftButton);
        QVERIFY(f.view->chosen().isEmpty());
        QCOMPARE(f.sorter.groups().first().items.size(), 9);
        QVERIFY(f.sorter.ignored().contains(videos.at(2).id()));
    }

    // While a run runs, the source and settings rows and the list are off; "Alle",
    // "Keine" and the delete toggle stay usable, and the apply button waits.
    void runningKeepsTheBottomBarUsable()
    {
        // setRunning(true) only puts the sorter into its running state; nothing is being copied,
        // so the state lasts exactly until the test ends it. That leaves time to try each control
        // while the screen believes a run is going on.
        Fixture f;
        // The toggle for deleting after the copy belongs to work with the library, so the source
        // is set before it is looked for.
        f.sorter.setSourceIsLibrary(true);
        PhotoGroup a = group(QStringLiteral("Rom"), files(QStringLiteral("/a"), 2), GroupTarget::album());
        PhotoGroup b = group(QStringLiteral("Paris"), files(QStringLiteral("/b"), 3), GroupTarget::none());
        f.sorter.setGroups({a, b});
        f.view->show();
        f.sorter.setRunning(true);

        // The rows are left out by inRow(), since these checks concern the source and settings
        // rows of the screen. The rows' own blocking is tried with real clicks further down.
        for (const QString& text : {QStringLiteral("Ordner wählen …"), QStringLiteral("Mediathek analysieren"),
                                    QStringLiteral("Ändern …"), QStringLiteral("Rezepte")})
            for (QPushButton* each : f.view->findChildren<QPushButton*>())
                if (each->text() == text && !inRow(each))
                    QVERIFY2(!each->isEnabled(), qPrintable(text));
        // findChild() gives the first line edit below the view, which is the home town field that
        // submitHome() also uses.
        QVERIFY(!f.view->findChild<QLineEdit*>()->isEnabled());
        QCOMPARE(f.view->applyButton()->text(), QStringLiteral("Läuft …"));

        // The rows take no clicks and no keys: not the tick, not the name.
        GroupRow* row = f.view->row(a.id);
        auto* tick = row->findChild<QCheckBox*>();
        auto* name = row->findChild<QLineEdit*>();
        // Sent through the window so that the blocking takes effect. click() or an event aimed at
        // the box itself would take a different path from a user's click.
        clickOnScreen(tick);
        QVERIFY(!tick->isChecked());
        QVERIFY(f.view->chosen().isEmpty());
        clickOnScreen(name);
        QVERIFY(!name->hasFocus());
        typeIntoFocus(QStringLiteral("xy"));
        QCOMPARE(f.sorter.groups().first().name, QStringLiteral("Rom"));
        QVERIFY(!f.view->applyButton()->isEnabled());

        QTest::mouseClick(button(f.view.get(), QStringLiteral("Alle")), Qt::LeftButton);
        QCOMPARE(f.view->chosen(), (QSet<QUuid>{a.id, b.id}));
        // Both groups are ticked, but only the one with the album as target counts: 2 + 0 = 2. The
        // button stays disabled although something is chosen, because the run has priority.
        QCOMPARE(f.view->selectionText(), QStringLiteral("2 Fotos/Videos ausgewählt"));
        QVERIFY(!f.view->applyButton()->isEnabled());
        QCheckBox* toggle = nullptr;
        for (QCheckBox* each : f.view->findChildren<QCheckBox*>())
            if (each->text() == QStringLiteral("Nach geprüfter Kopie aus Fotos löschen (verschieben)"))
                toggle = each;
        QVERIFY(toggle && toggle->isVisible() && toggle->isEnabled());
        // The setting reaches the sorter at once, even in the middle of a run.
        toggle->click();
        QVERIFY(f.sorter.deleteFromLibraryAfterCopy());
        QTest::mouseClick(button(f.view.get(), QStringLiteral("Keine")), Qt::LeftButton);
        QVERIFY(f.view->chosen().isEmpty());
        // Clearing from the bottom bar must also reach the boxes in the blocked rows, or the ticks
        // on screen and the chosen set would drift apart.
        QVERIFY(!f.view->row(a.id)->findChild<QCheckBox*>()->isChecked());

        f.sorter.setRunning(false);
        QCOMPARE(f.view->applyButton()->text(), QStringLiteral("Ausgewählte übernehmen"));
        // The same click that had no effect during the run now ticks the row, which shows that the
        // earlier result came from the blocking and not from a badly aimed click.
        clickOnScreen(tick);
        QVERIFY(tick->isChecked());
        QCOMPARE(f.view->chosen(), QSet<QUuid>{a.id});
    }

    // A run that starts while a row's name is being typed takes the keys away from it,
    // and Tab from the bottom bar goes past the rows while the run goes on.
    void runningTakesTheKeysFromTheRows()
    {
        Fixture f;
        PhotoGroup a = group(QStringLiteral("Rom"), files(QStringLiteral("/a"), 2), GroupTarget::album());
        f.sorter.setGroups({a});
        f.view->show();
        // Keyboard focus exists only in the active window, so this comes before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        auto* name = f.view->row(a.id)->findChild<QLineEdit*>();
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        f.sorter.setRunning(true);
        // Checked without waiting: the name field must lose the focus within setRunning() itself,
        // or keys already on their way could still change the name.
        QVERIFY(!name->hasFocus());
        typeIntoFocus(QStringLiteral("xy"));
        QCOMPARE(f.sorter.groups().first().name, QStringLiteral("Rom"));

        QPushButton* none = button(f.view.get(), QStringLiteral("Keine"));
        // Even steps press Tab and odd ones Backtab, so from each of the two buttons the focus
        // leaves in one direction and returns in the other, six times over. After each step it may
        // be nowhere, but not inside the row.
        for (QPushButton* from : {button(f.view.get(), QStringLiteral("Alle")), none}) {
            from->setFocus();
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(static_cast<QWidget*>(nullptr), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                QVERIFY(!focus || !f.view->row(a.id)->isAncestorOf(focus));
            }
        }

        f.sorter.setRunning(false);
        clickOnScreen(name);
        QTRY_VERIFY(name->hasFocus());
        // The click put the cursor wherever it landed in the text. Moving it to the end, without
        // selecting, is what makes the typed letters come out as "Romxy".
        name->end(false);
        typeIntoFocus(QStringLiteral("xy"));
        QCOMPARE(f.sorter.groups().first().name, QStringLiteral("Romxy"));
    }

    // The span picker: one segment chosen, a stored span of no segment shows none.
    void libraryDaysPicker()
    {
        // The picker reads and writes Defaults::shared(), not the fixture's settings, so the key
        // is removed before the view is built. Otherwise a value left from elsewhere would replace
        // the expected default of 365.
        const QString key = QStringLiteral("photoLibraryDays");
        Defaults::shared().remove(key);
        Fixture f;
        SegmentedControl* days = f.view->daysControl();
        QCOMPARE(days->value(), std::optional<int>(365));
        QTest::mouseClick(days->segment(0), Qt::LeftButton);
        QCOMPARE(f.view->libraryDays(), 30);
        QCOMPARE(Defaults::shared().integer(key), std::optional<qint64>(30));
        // A click on the chosen segment keeps it chosen.
        QTest::mouseClick(days->segment(0), Qt::LeftButton);
        QCOMPARE(days->value(), std::optional<int>(30));
        QVERIFY(days->segment(0)->isChecked() && !days->segment(1)->isChecked());
        // Right goes from 30 to the next segment, 90. The two Lefts that follow go back to 30 and
        // then stay there: the keys stop at the first segment and do not wrap round.
        QTest::keyClick(days, Qt::Key_Right);
        QCOMPARE(f.view->libraryDays(), 90);
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Left);
        QCOMPARE(f.view->libraryDays(), 30);
        // Another window stores a span of its own: the picker follows.
        Defaults::shared().setValue(key, 36500);
        QCOMPARE(days->value(), std::optional<int>(36500));
        Defaults::shared().setValue(key, 45);
        // 45 days match no segment, so the control has no value, yet libraryDays() still reports
        // the stored 45. The stored number decides; the segments only display it.
        QCOMPARE(days->value(), std::nullopt);
        QCOMPARE(f.view->libraryDays(), 45);
        // Leaves the shared settings without this key, so later cases start from the default
        // again.
        Defaults::shared().remove(key);
    }

    void ignoredItemsButton()
    {
        Fixture f;
        f.view->show();
        QVERIFY(!f.view->ignoredButton()->isVisible());
        // Ids are enough here; no group has to contain them. The button appears at once with their
        // number and the ids are written to the fixture's settings.
        f.sorter.ignore({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QVERIFY(f.view->ignoredButton()->isVisible());
        QCOMPARE(f.view->ignoredButton()->text(), QStringLiteral("3 ausgeblendet"));
        QVERIFY(f.defaults->contains(QStringLiteral("photoIgnored")));
        QTest::mouseClick(f.view->ignoredButton(), Qt::LeftButton);
        QVERIFY(!f.view->ignoredButton()->isVisible());
        QVERIFY(f.sorter.ignored().isEmpty());
        // Bringing the pictures back removes the key altogether and does not store an empty list
        // under it.
        QVERIFY(!f.defaults->contains(QStringLiteral("photoIgnored")));
    }

    // Whatever is typed is expected to reach the geocoder as exactly one request; found only
    // decides what it answers. In the last row the text is in lower case, while the answer spells
    // the name with a capital.
    void submitHome_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("leer") << QString() << false;
        QTest::newRow("nicht gefunden") << QStringLiteral("Atlantis") << false;
        QTest::newRow("gefunden") << QStringLiteral("bozen") << true;
    }

    void submitHome()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        Fixture f;
        // Shared between the test and the program's current geocoder, so the test can still read
        // the recorded requests after handing it over.
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        // found is captured by value because the script is called later, when the request is made,
        // possibly from another thread.
        geocoder->setScript([found](const ScriptedGeocoder::Request&) -> Geocoder::Answer {
            if (!found)
                return QList<Placemark>();
            return QList<Placemark>{Placemark{QStringLiteral("Bozen"), std::nullopt, std::nullopt,
                                              QStringLiteral("Italien"), GeoPosition{46.5, 11.35}}};
        });
        Geocoder::setCurrent(geocoder);
        f.view->show();
        auto* field = f.view->findChild<QLineEdit*>();
        QCOMPARE(field->placeholderText(), QStringLiteral("wird erkannt"));
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(geocoder->requests().size(), 1);
        QCOMPARE(geocoder->requests().first(), ScriptedGeocoder::Request(typed));
        if (found) {
            // On success the field is emptied and the name from the answer becomes its
            // placeholder: "bozen" goes in and "Bozen" is shown and stored as the home name.
            QTRY_VERIFY(field->text().isEmpty());
            QCOMPARE(field->placeholderText(), QStringLiteral("Bozen"));
            QCOMPARE(f.sorter.homeName(), QStringLiteral("Bozen"));
        } else {
            // The answer comes back through the pool: wait for it, then for its handback.
            Background::pool().waitForDone();
            // Lets the answer that the pool posted back be handled. Only after that do the
            // unchanged text and placeholder mean that a failed search keeps what the user typed.
            QCoreApplication::processEvents();
            QCOMPARE(field->text(), typed);
            QCOMPARE(field->placeholderText(), QStringLiteral("wird erkannt"));
            QVERIFY(f.sorter.homeName().isEmpty());
        }
        // Removes the scripted geocoder, which is a process-wide setting, so that later cases do
        // not get its answers.
        Geocoder::setCurrent(nullptr);
    }

    // which is the position among the two "Ändern …" buttons: 0 for product photos, 1 for recipes.
    // Each is tried with a cancelled and with an answered dialog.
    void changeFolder_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("Produktfotos, abgebrochen") << 0 << true;
        QTest::newRow("Produktfotos, gewählt") << 0 << false;
        QTest::newRow("Rezepte, abgebrochen") << 1 << true;
        QTest::newRow("Rezepte, gewählt") << 1 << false;
    }

    void changeFolder()
    {
        QFETCH(int, which);
        QFETCH(bool, cancelled);
        Fixture f;
        Chooser chooser;
        const QString chosen = TestSupport::makeFolder(QStringLiteral("gewaehlt"));
        if (!cancelled)
            chooser.answer = chosen;
        // Both folders are remembered up front, because a change of one must leave the other as it
        // was, and a cancelled dialog must leave both.
        const QString product = f.sorter.productFolder();
        const QString recipes = f.book.folder();
        QList<QPushButton*> change;
        for (QPushButton* each : f.view->findChildren<QPushButton*>())
            if (each->text() == QStringLiteral("Ändern …"))
                change.append(each);
        QCOMPARE(change.size(), 2);
        QTest::mouseClick(change.at(which), Qt::LeftButton);
        // The title shows that the button at this position asks for the folder the row means,
        // before any result is compared.
        QTRY_COMPARE(chooser.titles, QStringList{which == 0 ? QStringLiteral("Ordner für Produktfotos")
                                                            : QStringLiteral("Ordner für Rezepte")});
        // After a cancelled dialog there is no change to wait for, so the pending events are run
        // once before checking that nothing happened.
        QCoreApplication::processEvents();
        QCOMPARE(f.sorter.productFolder(), which == 0 && !cancelled ? chosen : product);
        QCOMPARE(f.book.folder(), which == 1 && !cancelled ? chosen : recipes);
    }

    // The recipe folder changed after the analysis is where the recipes are filed, and
    // so is one changed while the targets are worked out; a recipe group the user sent
    // elsewhere keeps its target.
    void recipeFolderChosenBeforeCarryingOut()
    {
        // Follows one recipe folder through a whole course: proposed, changed in the screen, used
        // when filing, and changed again during the next proposal. The second group is sent
        // elsewhere by hand and acts as the control that must not follow.
        Fixture f;
        Chooser chooser;
        const QString photos = TestSupport::makeFolder(QStringLiteral("rezeptfotos"));
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("anderswo"));
        // Sets kind and text directly, as an analysis would have left them, so no text recognition
        // is involved. Name and colour differ per recipe, which gives each its own file and its
        // own title in the first line of the text.
        const auto recipe = [&](const QString& name, QColor colour) {
            MediaItem item = MediaItem::file(picture(photos, name + QStringLiteral(".png"), colour, {300, 200}));
            item.kind = MediaItem::Kind::recipe;
            item.text = name + QStringLiteral("\nZutaten\n250 g Mehl\n2 Eier\n1 Prise Salz\nAlles verrühren und "
                                              "im Backofen 50 Minuten backen.");
            return item;
        };
        std::optional<QList<PhotoGroup>> proposed;
        // The groups go in without a target and come back through the callback with the recipe
        // folder filled in. The result is kept in an optional, so an empty optional means "not
        // answered yet".
        f.sorter.proposeTargets({group(QStringLiteral("Rezepte"), {recipe(QStringLiteral("Kuchen"), Qt::darkRed)},
                                       GroupTarget::none(), PhotoGroup::Kind::recipe),
                                 group(QStringLiteral("Rezepte"), {recipe(QStringLiteral("Suppe"), Qt::darkGreen)},
                                       GroupTarget::none(), PhotoGroup::Kind::recipe)},
                                [&](QList<PhotoGroup> groups) { proposed = groups; });
        QTRY_VERIFY(proposed);
        const QString analysed = f.book.folder();
        QCOMPARE(proposed->at(0).target, GroupTarget::folder(analysed));
        (*proposed)[1].target = GroupTarget::folder(elsewhere);
        f.sorter.setGroups(*proposed);

        const QString cookbook = TestSupport::makeFolder(QStringLiteral("Dokumente/Kochbuch"));
        chooser.answer = cookbook;
        QPushButton* change = nullptr;
        // There is no break, so the last match remains, which is the button for the recipe folder.
        for (QPushButton* each : f.view->findChildren<QPushButton*>())
            if (each->text() == QStringLiteral("Ändern …"))
                change = each; // the second: "Rezepte nach:"
        QVERIFY(change);
        QTest::mouseClick(change, Qt::LeftButton);
        QTRY_COMPARE(f.book.folder(), cookbook);
        // The first group still pointed to the old recipe folder and moves along to the new one.
        // The second points to another folder, so it counts as the user's choice and stays.
        QCOMPARE(f.sorter.groups().at(0).target, GroupTarget::folder(cookbook));
        QCOMPARE(f.sorter.groups().at(1).target, GroupTarget::folder(elsewhere));

        QSet<QUuid> ticked;
        for (const PhotoGroup& each : f.sorter.groups())
            ticked.insert(each.id);
        std::optional<QString> summary;
        // Called on the sorter directly, with the ids of both groups, since the view's ticks and
        // its question play no part here.
        f.sorter.apply(ticked, [&](const QString& text) { summary = text; });
        QTRY_VERIFY_WITH_TIMEOUT(summary, 120000);
        QCOMPARE(*summary, QStringLiteral("2 Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)"));
        // Each recipe ends up as a picture and a text file with the same base name: the PNG
        // "Kuchen" becomes Kuchen.jpg and Kuchen.md. The lists are exact, so a recipe filed into
        // the wrong one of the two folders would show in both comparisons.
        QCOMPARE(QDir(Paths::appending(cookbook, QStringLiteral("Sonstiges"))).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("Kuchen.jpg"), QStringLiteral("Kuchen.md")}));
        QCOMPARE(QDir(Paths::appending(elsewhere, QStringLiteral("Sonstiges"))).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("Suppe.jpg"), QStringLiteral("Suppe.md")}));
        QVERIFY(!QDir(Paths::appending(analysed, QStringLiteral("Sonstiges"))).exists());
        // The summary counted two recipes, but the book counts only what lies in its own folder,
        // and "Suppe" was filed elsewhere.
        QCOMPARE(f.book.status(), QStringLiteral("1 Rezepte"));

        // Chosen while the next analysis works out its targets: that folder too.
        const QString later = TestSupport::makeFolder(QStringLiteral("Dokumente/Rezeptsammlung"));
        // Emptied first; otherwise the wait below would be satisfied by the result of the first
        // proposal.
        proposed.reset();
        f.sorter.proposeTargets({group(QStringLiteral("Rezepte"), {recipe(QStringLiteral("Brot"), Qt::darkBlue)},
                                       GroupTarget::none(), PhotoGroup::Kind::recipe)},
                                [&](QList<PhotoGroup> groups) { proposed = groups; });
        // Comes directly after the proposal was started, before its callback has been waited for.
        // The groups handed back must name this folder and not the one that was current at the
        // start.
        f.sorter.setRecipeFolder(later);
        QTRY_VERIFY(proposed);
        QCOMPARE(proposed->at(0).target, GroupTarget::folder(later));
    }

    // A name typed in one row rebuilds that row's menu and no other.
    void typingANameRefreshesOnlyItsRow()
    {
        // A combo box that is filled anew inserts rows into its model, so counting rowsInserted
        // reveals a rebuild even when the texts come out the same.
        Fixture f;
        const QString product = f.sorter.productFolder();
        PhotoGroup a = group(QStringLiteral("Rom"), files(QStringLiteral("/a"), 2), GroupTarget::none());
        PhotoGroup b = group(QStringLiteral("Paris"), files(QStringLiteral("/b"), 2), GroupTarget::folder(product));
        f.sorter.setGroups({a, b});
        f.view->show();
        QComboBox* menuA = f.view->row(a.id)->targetMenu();
        QComboBox* menuB = f.view->row(b.id)->targetMenu();
        QSignalSpy rebuiltA(menuA->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy rebuiltB(menuB->model(), &QAbstractItemModel::rowsInserted);
        // Typed straight into the field with the view shown. Each key changes the group's name in
        // the sorter, and the entry "Bilder › Urlaub › …" of the same row must follow it.
        QTest::keyClicks(f.view->row(a.id)->findChild<QLineEdit*>(), QStringLiteral(" 2024"));
        QCOMPARE(f.sorter.groups().first().name, QStringLiteral("Rom 2024"));
        QCOMPARE(menuA->itemText(1), QStringLiteral("Bilder › Urlaub › Rom 2024"));
        QVERIFY(!rebuiltA.isEmpty());
        // Zero insertions in the other row: a rebuild there would cost time per key press, and
        // more with each further group.
        QCOMPARE(rebuiltB.size(), 0);
        // Where no product photos are recognised, the product folder is no entry of its
        // own: a group sent there shows it under its path.
        const QString productShown = Paths::shortenedHome(product, KnownFolders::home());
        QCOMPARE(menuB->currentText(),
                 ImageClassifier::seesThings() ? QStringLiteral("Produktfotos-Ordner") : productShown);

        // Another product folder: the target proposed stays, under its path.
        const QString other = TestSupport::makeFolder(QStringLiteral("produkte"));
        // Unlike a changed recipe folder, a changed product folder does not pull the groups along.
        // The second group keeps the old path, which is no longer the product folder and is
        // therefore displayed as a path.
        f.sorter.setProductFolder(other);
        QCOMPARE(f.sorter.groups().at(1).target, GroupTarget::folder(product));
        QCOMPARE(menuB->currentText(), productShown);
    }

    // --- Apply ---

    void applyAfterFolderShowsProposals()
    {
        // Uses a real picture and real folders, because the run has to turn the file into a
        // proposed move. After it, the callback has been called once and the ticks are cleared, so
        // the same groups are not applied again by accident.
        Fixture f;
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        PhotoGroup g = group(QStringLiteral("Rom"), {MediaItem::file(picture(source, QStringLiteral("a.jpg")))},
                             GroupTarget::folder(target));
        f.sorter.setSourceFolder(source);
        f.sorter.setGroups({g});
        f.view->setChosen(g.id, true);
        // applyChosen() is started inside the fixture's apply(), which has the spy in place before
        // the run can finish.
        const std::optional<QString> summary = f.apply([&] { f.view->applyChosen(); });
        QVERIFY(summary);
        QVERIFY2(summary->contains(QStringLiteral("Verschiebungen")), qPrintable(*summary));
        QCOMPARE(f.proposalsShown, 1);
        QVERIFY(f.view->chosen().isEmpty());
    }

    void applyAfterLibraryNeverShowsProposals()
    {
        Fixture f;
        f.sorter.setSourceIsLibrary(true);
        // The id belongs to no picture in the fixture's empty library and there is no target, so
        // the run has nothing to move. It must report its end all the same, and the library as
        // source must not bring up the proposals.
        PhotoGroup g = group(QStringLiteral("Rom"), {MediaItem::asset(QStringLiteral("fehlt"))}, GroupTarget::none());
        f.sorter.setGroups({g});
        f.view->setChosen(g.id, true);
        QVERIFY(f.apply([&] { f.view->applyChosen(); }));
        QCOMPARE(f.proposalsShown, 0);
    }

    // deleteWhenRun is the setting expected when the run starts. It plays no part in the row that
    // cancels, where no run begins.
    void deleteConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("deleteWhenRun");
        QTest::newRow("kopieren und löschen") << QStringLiteral("Kopieren und danach aus Fotos löschen") << true << true;
        QTest::newRow("nur kopieren") << QStringLiteral("Nur kopieren") << true << false;
        QTest::newRow("abbrechen") << QStringLiteral("Abbrechen") << false << true;
    }

    void deleteConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(bool, runs);
        QFETCH(bool, deleteWhenRun);
        Fixture f;
        f.sorter.setSourceIsLibrary(true);
        PhotoGroup g = group(QStringLiteral("Rom"), {MediaItem::asset(QStringLiteral("fehlt"))}, GroupTarget::none());
        f.sorter.setGroups({g});
        f.view->setChosen(g.id, true);
        f.sorter.setDeleteFromLibraryAfterCopy(true);
        // Records the setting at the first moment the sorter reports running. Reading it after the
        // run would not show what the run began with, and the check for an empty optional keeps
        // later changes from overwriting it.
        std::optional<bool> deleteAtStart;
        connect(&f.sorter, &PhotoSorter::runningChanged, &f.sorter, [&] {
            if (f.sorter.running() && !deleteAtStart)
                deleteAtStart = f.sorter.deleteFromLibraryAfterCopy();
        });
        QSignalSpy applied(f.view.get(), &PhotoSorterView::applied);
        // With deletion switched on this opens a question and starts nothing yet. In
        // applyAfterLibraryNeverShowsProposals the setting is left alone and the run begins
        // without a question.
        f.view->applyChosen();
        QMessageBox* alert = f.view->confirmation();
        QVERIFY(alert);
        QCOMPARE(alert->buttons().size(), 3);
        QTest::mouseClick(button(alert, answer), Qt::LeftButton);
        if (runs) {
            // The run may have ended during the click on the button, in which case the spy already
            // has its signal and waiting would run into the timeout.
            QVERIFY(!applied.isEmpty() || applied.wait(60000));
            QCOMPARE(deleteAtStart, std::optional<bool>(deleteWhenRun));
            QVERIFY(f.view->chosen().isEmpty());
        } else {
            // Cancelling leaves things as they were before the button was pressed: no run, the
            // tick still set and the deletion setting still on.
            QVERIFY(!deleteAtStart);
            QCOMPARE(f.view->chosen(), QSet<QUuid>{g.id});
            QCOMPARE(f.sorter.deleteFromLibraryAfterCopy(), true);
        }
    }

    // The library's own question before deleting is asked on screen and answered.
    void deletionQuestionAnswered_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("in den Papierkorb") << QStringLiteral("In den Papierkorb") << true;
        QTest::newRow("abbrechen") << QStringLiteral("Abbrechen") << false;
    }

    void deletionQuestionAnswered()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        Fixture f;
        std::optional<bool> answered;
        // confirmation() returns the function through which the sorter is asked before pictures
        // are deleted: it takes their number and a callback for the answer. Calling it by hand
        // avoids a real deletion.
        f.sorter.confirmation()(3, [&](bool yes) { answered = yes; });
        QTRY_VERIFY(f.view->deletionAlert());
        // The alert's text is the sorter's current question, so screen and sorter cannot disagree
        // about what is being asked.
        QCOMPARE(f.view->deletionAlert()->text(), *f.sorter.deletionQuestion());
        QTest::mouseClick(button(f.view->deletionAlert(), answer), Qt::LeftButton);
        QCOMPARE(answered, std::optional<bool>(accepted));
        // The question is cleared as soon as the answer is given, while the alert itself may take
        // a turn of the event loop to go.
        QVERIFY(!f.sorter.deletionQuestion());
        QTRY_VERIFY(!f.view->deletionAlert());
    }

    // A new question replaces the open one without answering it; a screen that goes
    // while its alert is open answers no.
    void deletionQuestionReplacedOrLeftOpen()
    {
        // Each question has a callback that must be answered, or its asker would wait without end.
        // The two ways to lose a question are tried here: a newer one takes its place, and the
        // screen is destroyed.
        Fixture f;
        std::optional<bool> first;
        std::optional<bool> second;
        f.sorter.confirmation()(2, [&](bool yes) { first = yes; });
        QTRY_VERIFY(f.view->deletionAlert());
        f.sorter.confirmation()(5, [&](bool yes) { second = yes; });
        // The first callback receives false at the moment the second question is put, before any
        // event has been handled.
        QCOMPARE(first, std::optional<bool>(false));
        // The old alert can still be up for a moment, so the wait is for an alert with the new
        // text and not for just any alert.
        QTRY_VERIFY(f.view->deletionAlert() && f.view->deletionAlert()->text() == *f.sorter.deletionQuestion());
        QCOMPARE(f.view->deletionAlert()->text(), PhotosModel::trashQuestion(5));
        QCoreApplication::processEvents();
        // Closing the first alert must not be taken as an answer to the second question. Pending
        // events have been run by now, so a late close would have shown.
        QVERIFY(!second);
        // Destroys the screen with its alert open. The callback must get its no during that, which
        // is why the comparison follows without waiting.
        f.view.reset();
        QCOMPARE(second, std::optional<bool>(false));
        QVERIFY(!f.sorter.deletionQuestion());
    }

    // --- Target menu ---

    void targetsOfALibraryRecipeGroup()
    {
        // Builds a pretend network drive out of a temporary folder: a mount table that lists it as
        // nfs4, and a volume source that names it. The existing subfolder Fotos/Urlaub is what the
        // sorter is expected to offer as a base on it.
        Fixture f;
        const QString nas = TestSupport::makeFolder(QStringLiteral("NAS"));
        QVERIFY(QDir(nas).mkpath(QStringLiteral("Fotos/Urlaub")));
        const QString table = QStringLiteral("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:2 / %1 rw - nfs4 nas:/export rw\n").arg(nas);
        Volumes::setMountTableFile(TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("tabelle")) + QStringLiteral("/mountinfo"), table.toUtf8()));
        f.sorter.setVolumeSource([nas] { return QStringList{nas}; });
        PhotoGroup recipes = group(QStringLiteral("Kuchen"), {MediaItem::asset(QStringLiteral("a"))}, GroupTarget::none(),
                                   PhotoGroup::Kind::recipe);
        bool proposed = false;
        // The returned groups are not used. The call is made because working out targets is when
        // the sorter looks for folders on network drives; serverBases() is filled afterwards.
        f.sorter.proposeTargets({recipes}, [&](QList<PhotoGroup>) { proposed = true; });
        QTRY_VERIFY(proposed);
        QCOMPARE(f.sorter.serverBases().size(), 1);
        f.sorter.setSourceIsLibrary(true);
        const GroupRow::Targets list = PhotoSorterView::targets(recipes, f.sorter);
        const QStringList shown = labels(list);
        // This machine reads no categories and sees no products: the recipe folder
        // promises no sorting, and the product folder is no target.
        QVERIFY(!RecipeBook::sortsByCategory());
        QVERIFY(!ImageClassifier::seesThings());
        // Number and order are both fixed, since the positions below rely on them: no move first,
        // the special folders next, then the folders by name, and choosing another folder last.
        QCOMPARE(shown.size(), 7);
        QCOMPARE(shown.at(0), QStringLiteral("Nicht verschieben"));
        QCOMPARE(shown.at(1), QStringLiteral("Rezepte-Ordner (durchsuchbar)"));
        QCOMPARE(list.at(1).second, GroupTarget::folder(f.book.folder()));
        QCOMPARE(shown.at(2), QStringLiteral("Als Album in Fotos"));
        QCOMPARE(shown.at(3), QStringLiteral("Bilder › Urlaub › Kuchen"));
        QCOMPARE(shown.at(4), QStringLiteral("Bilder › Kuchen"));
        QCOMPARE(shown.at(5), QStringLiteral("Server: ") + Paths::fileName(nas) + QStringLiteral(" › Fotos › Urlaub › Kuchen"));
        // Label and target must describe the same place: the group's name is the last part of
        // both.
        QCOMPARE(list.at(5).second, GroupTarget::folder(nas + QStringLiteral("/Fotos/Urlaub/Kuchen")));
        QCOMPARE(shown.at(6), QStringLiteral("Anderer Ordner …"));
        // The last entry holds a marker in place of a real folder. The row has to catch it and ask
        // for a folder, which otherFolder() follows up.
        QCOMPARE(list.at(6).second, GroupTarget::folder(GroupRow::chooseMarker));
        // Ends the use of the made-up mount table, which is process-wide.
        Volumes::setMountTableFile(QString());

        // With a language model that reads categories the recipe folder sorts by them.
        const auto model = std::make_shared<ScriptedLanguageModel>();
        LanguageModel::setCurrent(model);
        // A failing comparison returns from the function early, so the language model is taken out
        // by a guard and not by a line at the end.
        const auto restore = qScopeGuard([] { LanguageModel::setCurrent(nullptr); });
        QCOMPARE(labels(PhotoSorterView::targets(recipes, f.sorter)).at(1),
                 QStringLiteral("Rezepte-Ordner (nach Kategorie, durchsuchbar)"));
    }

    // The label names the drive and then the path on it. For a base that lies on no drive of its
    // own, only under "/", it starts after /mnt; for the mount point itself, just the drive's
    // folder name and the group's name remain.
    void serverLabel_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("label");
        QTest::newRow("außerhalb aller Laufwerke") << QStringLiteral("/mnt/Familien-NAS/Fotos/Urlaub")
                                                   << QStringLiteral("Server: Familien-NAS › Fotos › Urlaub › Rom 2024");
        QTest::newRow("Wurzel eines Laufwerks") << QStringLiteral("/media/alice/NAS")
                                                << QStringLiteral("Server: NAS › Rom 2024");
        QTest::newRow("unter einem Laufwerk") << QStringLiteral("/media/alice/NAS/Fotos/Urlaub")
                                              << QStringLiteral("Server: NAS › Fotos › Urlaub › Rom 2024");
    }

    void serverLabel()
    {
        QFETCH(QString, base);
        QFETCH(QString, label);
        // The mounts are passed in by hand, so the result does not depend on the drives of the
        // machine. "/" contains any path, so the closer mount has to win for a base below
        // /media/alice/NAS.
        MountTable::Mount root{QStringLiteral("/"), QStringLiteral("ext4"), {}, false, 1, {}};
        MountTable::Mount nas{QStringLiteral("/media/alice/NAS"), QStringLiteral("nfs4"), {}, true, 2, {}};
        QCOMPARE(PhotoSorterView::serverLabel(base, QStringLiteral("Rom 2024"), {root, nas}), label);
    }

    void targetsAfterAFolderAnalysisAndARename()
    {
        Fixture f;
        f.sorter.setSourceFolder(TestSupport::makeFolder(QStringLiteral("quelle")));
        const QString pictures = KnownFolders::pictures();
        // The target equals the entry "Bilder › Rom", so it needs no line of its own. That leaves
        // four: no move, the two folders in Pictures and another folder.
        PhotoGroup g = group(QStringLiteral("Rom"), files(QStringLiteral("/r"), 2),
                             GroupTarget::folder(pictures + QStringLiteral("/Rom")));
        f.sorter.setGroups({g});
        QStringList shown = labels(PhotoSorterView::targets(g, f.sorter));
        // After analysing a folder an album is not offered, and a group of kind month is not
        // offered the recipe folder.
        QVERIFY(!shown.contains(QStringLiteral("Als Album in Fotos")));
        QVERIFY(!shown.contains(QStringLiteral("Rezepte-Ordner (durchsuchbar)")));
        QCOMPARE(shown.size(), 4);
        QComboBox* menu = f.view->row(g.id)->targetMenu();
        QCOMPARE(menu->currentText(), QStringLiteral("Bilder › Rom"));

        // A rename: the old folder is no entry of its own any more, so it is entry 8.
        g.name = QStringLiteral("Rom 2024");
        // Only the local copy was renamed and is passed in directly. Its target still ends in
        // /Rom, which no longer matches "Bilder › Rom 2024", so it becomes a line of its own at
        // index 3 and the list grows from 4 to 5.
        shown = labels(PhotoSorterView::targets(g, f.sorter));
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.at(3), Paths::shortenedHome(pictures + QStringLiteral("/Rom"), KnownFolders::home()));
        QVERIFY(shown.at(3).startsWith(QStringLiteral("~/")));
        QCOMPARE(shown.at(1), QStringLiteral("Bilder › Urlaub › Rom 2024"));
    }

    void otherFolder_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("abgebrochen") << true;
        QTest::newRow("gewählt") << false;
    }

    void otherFolder()
    {
        QFETCH(bool, cancelled);
        Fixture f;
        Chooser chooser;
        const QString chosen = TestSupport::makeFolder(QStringLiteral("anderswo"));
        if (!cancelled)
            chooser.answer = chosen;
        PhotoGroup g = group(QStringLiteral("Rom"), files(QStringLiteral("/r"), 2), GroupTarget::none());
        f.sorter.setGroups({g});
        QComboBox* menu = f.view->row(g.id)->targetMenu();
        const int other = menu->findText(QStringLiteral("Anderer Ordner …"));
        // Rules out both -1 for a missing entry and 0, which is the entry for not moving.
        QVERIFY(other > 0);
        menu->setCurrentIndex(other);
        // QComboBox emits activated only when a user picks an entry, not from setCurrentIndex(),
        // so the test sends the signal itself.
        Q_EMIT menu->activated(other);
        QTRY_COMPARE(chooser.titles, QStringList{QStringLiteral("Ziel für „Rom“")});
        // After a cancelled dialog the menu must go back to the target the group still has, and
        // not stay on the entry that opened the dialog.
        if (cancelled) {
            QCOMPARE(f.sorter.groups().first().target, GroupTarget::none());
            QVERIFY(f.view->chosen().isEmpty());
            QCOMPARE(menu->currentText(), QStringLiteral("Nicht verschieben"));
        } else {
            QTRY_COMPARE(f.sorter.groups().first().target, GroupTarget::folder(chosen));
            // Choosing a folder also ticks the group, since sending it somewhere means it is to be
            // carried out.
            QCOMPARE(f.view->chosen(), QSet<QUuid>{g.id});
            QCOMPARE(menu->currentText(), Paths::shortenedHome(chosen, KnownFolders::home()));
            // The chosen folder matches none of the fixed entries, so it is inserted just before
            // the last one, "Anderer Ordner …", at count - 2.
            QCOMPARE(menu->currentIndex(), menu->count() - 2);
        }
        // No entry ever leaves the marker as a target.
        QVERIFY(f.sorter.groups().first().target != GroupTarget::folder(GroupRow::chooseMarker));
    }

    // "Rezepte" opens the recipe browser itself as the sheet, not an empty sheet
    // around a browser that never shows; its "Fertig" closes it.
    void recipesButtonOpensTheBrowser()
    {
        Fixture f;
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        QPushButton* recipes = button(f.view.get(), QStringLiteral("Rezepte"));
        QVERIFY(recipes);
        recipes->click();
        RecipeBrowser* browser = nullptr;
        // The assignment is part of the polled condition, so it is repeated until the active modal
        // widget is a RecipeBrowser. A dialog that merely contained one would fail the cast and
        // run into the timeout.
        QTRY_VERIFY((browser = qobject_cast<RecipeBrowser*>(QApplication::activeModalWidget())) != nullptr);
        QVERIFY(browser->isVisible());
        QCOMPARE(browser->windowModality(), Qt::WindowModal);
        QVERIFY(browser->findChild<QListWidget*>(QStringLiteral("recipeList"))->isVisible());
        // No other window of the program stands open beside it.
        int shownDialogs = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            shownDialogs += qobject_cast<QDialog*>(window) && window->isVisible() ? 1 : 0;
        QCOMPARE(shownDialogs, 1);
        // Going away means being destroyed, not just hidden: the pointer becomes null only when
        // the browser has been deleted.
        QPointer<RecipeBrowser> watched(browser);
        QPushButton* done = button(browser, QStringLiteral("Fertig"));
        QVERIFY(done);
        done->click();
        QTRY_VERIFY(!watched);
    }

    // --- Lightbox ---

    void lightboxKeysAtBothEnds()
    {
        // Walks three pictures from end to end with the keys. Only the first has a date, and only
        // the last is excluded, so the date label and the switch must change along the way.
        Fixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("bilder"));
        QList<MediaItem> items{MediaItem::file(picture(folder, QStringLiteral("a.png")), QDateTime(QDate(2024, 3, 3), QTime(14, 5))),
                               MediaItem::file(picture(folder, QStringLiteral("b.png"))),
                               MediaItem::file(picture(folder, QStringLiteral("c.png")))};
        PhotoGroup g = group(QStringLiteral("Rom"), items, GroupTarget::none());
        g.excluded = {items.at(2).id()};
        f.sorter.setGroups({g});
        f.view->open(g.id, items, 0);
        PhotoLightbox* box = f.view->lightbox();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(!box->leftButton()->isEnabled());
        QCOMPARE(box->dateLabel()->text(), QStringLiteral("3. März 2024, 14:05"));
        QTRY_VERIFY(!box->image().isNull());
        // At the first picture Left has no effect, just as Right has none at the last: the index
        // stays and does not wrap round.
        QTest::keyClick(box, Qt::Key_Left);
        QCOMPARE(box->index(), 0);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->index(), 1);
        // isHidden() is about the label's own state and so does not depend on whether the windows
        // around it are shown.
        QVERIFY(box->dateLabel()->isHidden());
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->index(), 2);
        QVERIFY(!box->rightButton()->isEnabled());
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->index(), 2);
        QVERIFY(!box->isOn());
        // The switch is the opposite of the excluded set: turning the picture on removes its id
        // from the group in the sorter, and turning it off puts it back.
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isOn());
        QVERIFY(f.sorter.groups().first().excluded.isEmpty());
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(f.sorter.groups().first().excluded, QSet<QString>{items.at(2).id()});
        // The group goes while the box is open: reads are empty, writes are dropped.
        f.sorter.setGroups({});
        // With the group gone the excluded set reads as empty, so the picture counts as on. The
        // Space that follows must not bring the group back or touch a deleted one.
        QVERIFY(box->isOn());
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(f.sorter.groups().isEmpty());
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!f.view->lightbox());
    }

    // An item the user left opens switched off with its badge; Space takes it again.
    void lightboxOpensOnALeftItem()
    {
        // The files do not exist, so this rests on the switch and the badge alone: both must be
        // right when the box opens, before any key is pressed, and also without a picture.
        Fixture f;
        const QList<MediaItem> items = files(QStringLiteral("/l"), 2);
        PhotoGroup g = group(QStringLiteral("Rom"), items, GroupTarget::none());
        g.excluded = {items.at(1).id()};
        f.sorter.setGroups({g});
        f.view->show();
        f.view->open(g.id, items, 1);
        PhotoLightbox* box = f.view->lightbox();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(!box->isOn());
        QVERIFY(!box->onSwitch()->isChecked());
        // The badge is on show exactly while the picture is left out; the same Space that sets the
        // switch hides it.
        QVERIFY(box->badge()->isVisibleTo(box));
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->onSwitch()->isChecked());
        QVERIFY(!box->badge()->isVisibleTo(box));
        QVERIFY(f.sorter.groups().first().excluded.isEmpty());
        box->close();
    }

    // The keys reach the box whichever of its controls has the focus, as when the
    // user just opened it: Space takes or leaves the item, the arrows step, Return
    // closes.
    void lightboxKeysThroughTheFocus()
    {
        Fixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("fokus"));
        const QList<MediaItem> items{MediaItem::file(picture(folder, QStringLiteral("a.png"))),
                                     MediaItem::file(picture(folder, QStringLiteral("b.png"))),
                                     MediaItem::file(picture(folder, QStringLiteral("c.png")))};
        const PhotoGroup g = group(QStringLiteral("Verona"), items, GroupTarget::none());
        f.sorter.setGroups({g});
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        f.view->open(g.id, items, 1);
        // A QPointer, because a key that wrongly closed the box could delete it. The check after
        // the first Space then fails cleanly and does not use a dangling pointer.
        QPointer<PhotoLightbox> box = f.view->lightbox();
        QVERIFY(box);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == box.data());
        // Sent to the focused control and not to the box. A button that has the focus would
        // normally take Space as a click on itself, so this shows that the box gets the key first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(box && box->isVisible());
        QVERIFY(!box->isOn());
        QCOMPARE(f.sorter.groups().first().excluded, QSet<QString>{items.at(1).id()});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(box->isOn());
        QVERIFY(f.sorter.groups().first().excluded.isEmpty());
        // From index 1 Right leads to 2, the two Lefts to 0, and a third Left stays at 0.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(box->index(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(box->index(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(box->index(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.view->lightbox());
    }

    // Puts a slow decode behind a fast one: the large picture is held back until the small one is
    // on screen, then finishes late. Its result belongs to a picture no longer shown and must be
    // dropped.
    void slowLargePictureOvertaken()
    {
        Fixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("gross"));
        QList<MediaItem> items{MediaItem::file(picture(folder, QStringLiteral("gross.png"), Qt::red, {1600, 1200})),
                               MediaItem::file(picture(folder, QStringLiteral("klein.png"), Qt::blue, {40, 30}))};
        // Semaphore and flag are shared with the decoder, which may still be running on another
        // thread when the function has returned. The flag is atomic for the same reason.
        auto release = std::make_shared<QSemaphore>();
        auto largeDone = std::make_shared<std::atomic<bool>>(false);
        // The held decode goes on also when a check fails, so the test ends.
        const auto releaseOnExit = qScopeGuard([release] { release->release(3); });
        // Built without the view: the two functions stand for reading and writing the excluded
        // set, and here they give an empty set and ignore writes.
        PhotoLightbox box(items, 0, {[] { return QSet<QString>(); }, [](const QSet<QString>&) {}}, f.library);
        box.setDecoder([release, largeDone](const QString& path, int edge) {
            QImageReader reader(path);
            if (path.endsWith(QStringLiteral("gross.png"))) {
                // Blocks the decoding thread until the test releases it, so the order of the two
                // results is fixed and does not depend on the speed of the machine.
                release->acquire();
                QImage image = reader.read();
                *largeDone = true;
                return image;
            }
            Q_UNUSED(edge);
            return reader.read();
        });
        // The first load began before the decoder was replaced: step away and back.
        box.step(1);
        // Back to the large picture, this time with the replaced decoder, which now waits at the
        // semaphore. The next step leaves it again while that decode is still held.
        box.step(-1);
        box.step(1);
        // The small picture must appear while the large one is still held, so a waiting decode may
        // not block the next one.
        QTRY_COMPARE(box.image().size(), QSize(40, 30));
        release->release(3);
        QTRY_VERIFY(largeDone->load());
        // The late result has been produced by now; handling the events gives it the chance to
        // arrive before the picture is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(box.index(), 1);
        QCOMPARE(box.image().size(), QSize(40, 30));
    }

    // --- Video frames ---

    void videoFrames_data()
    {
        // A small film keeps its size and a large one is reduced in proportion: 320 becomes 152,
        // so 240 becomes 240 × 152 / 320 = 114. The film of 0.3 seconds makes sure that a frame is
        // also found when there is nothing at the one-second mark.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("size");
        QTest::newRow("klein, nie vergrößert") << QStringLiteral("color=c=blue:s=64x48:d=3:r=10") << QSize(64, 48);
        QTest::newRow("groß, verkleinert") << QStringLiteral("color=c=blue:s=320x240:d=3:r=10") << QSize(152, 114);
        QTest::newRow("kürzer als eine Sekunde") << QStringLiteral("color=c=blue:s=64x48:d=0.3:r=10") << QSize(64, 48);
    }

    // A video file gets a frame near its start, in the thumbnailer and in its row.
    void videoFrames()
    {
        QFETCH(QString, source);
        QFETCH(QSize, size);
        const QString path = Paths::appending(TestSupport::makeFolder(QStringLiteral("filme")), QStringLiteral("film.mp4"));
        // ffmpeg makes the film from its own colour source, so no video has to be kept with the
        // tests. Where the tool or its encoder is not available the case is skipped, not failed.
        const auto made = TestSupport::runTool(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-c:v"), QStringLiteral("libx264"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
        if (!made)
            QSKIP("ffmpeg could not make the fixture video");
        const QImage frame = Thumbnailer::make(path, GroupRow::kPictureEdge);
        QCOMPARE(frame.size(), size);
        // Compression and the change of colour space shift the values a little, so the middle
        // pixel is checked against limits and not against pure blue.
        const QColor middle = frame.pixelColor(frame.rect().center());
        QVERIFY2(middle.blue() > 200 && middle.red() < 60 && middle.green() < 60, qPrintable(middle.name()));

        Fixture f;
        const MediaItem video = MediaItem::file(path, std::nullopt, std::nullopt, true);
        PhotoGroup g = group(QStringLiteral("Filme"), {video}, GroupTarget::none());
        f.sorter.setGroups({g});
        f.view->show();
        // The view was shown first because pictures are loaded for rows on screen. The frame then
        // arrives in the background.
        QTRY_VERIFY(f.view->row(g.id)->grid()->hasPicture(video.id()));
    }

    void brokenVideosHaveNoFrame_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("kein Film") << QByteArray("kein Film");
        QTest::newRow("leer") << QByteArray();
    }

    // Neither unreadable content, an empty file nor a folder with a film's name may yield a
    // picture: the thumbnailer answers with a null image in each case.
    void brokenVideosHaveNoFrame()
    {
        QFETCH(QByteArray, content);
        const QString path = TestSupport::writeFile(
            Paths::appending(TestSupport::makeFolder(QStringLiteral("kaputt")), QStringLiteral("film.mp4")), content);
        QVERIFY(Thumbnailer::make(path, GroupRow::kPictureEdge).isNull());
        QVERIFY(Thumbnailer::make(TestSupport::makeFolder(QStringLiteral("ordner.mp4")), GroupRow::kPictureEdge).isNull());
    }

    // --- The whole screen after analysing a folder ---

    void analysedFolderShowsThumbnails()
    {
        // Goes the whole way from the button to the thumbnails: the chooser answers with a folder
        // of five pictures, the view starts the analysis, and the sorter's groups become rows.
        Fixture f;
        Chooser chooser;
        const QString folder = TestSupport::makeFolder(QStringLiteral("urlaub"));
        const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta};
        for (int i = 0; i < 5; ++i)
            picture(folder, QStringLiteral("foto%1.png").arg(i), colours[i], {320, 240});
        chooser.answer = folder;
        f.view->show();
        QTest::mouseClick(button(f.view.get(), QStringLiteral("Ordner wählen …")), Qt::LeftButton);
        // Both conditions are needed: groups alone could be there before the run has ended, and
        // not running is also true before it has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!f.sorter.groups().isEmpty() && !f.sorter.running(), 60000);
        QVERIFY(!f.view->showsEmptyState());
        GroupRow* row = f.view->rows().first();
        QTRY_VERIFY(row->grid()->hasPicture(row->grid()->items().first().id()));
        // At least: no move, the two folders in Pictures, another folder.
        QVERIFY(row->targetMenu()->count() >= 4);
        // Runs only when the variable names a folder: the screen is then brought into several
        // states and saved as pictures there. Without it the test ends after the checks above.
        if (const QString shots = qEnvironmentVariable("ORVALIS_SHOT_DIR"); !shots.isEmpty()) {
            f.view->grab().save(shots + QStringLiteral("/fotos.png"));
            QTest::mouseClick(row->grid(), Qt::LeftButton, {}, row->grid()->cellRect(1).center());
            QTRY_VERIFY(f.view->lightbox() && !f.view->lightbox()->image().isNull());
            f.view->lightbox()->grab().save(shots + QStringLiteral("/lightbox.png"));
            f.view->lightbox()->close();
            // A few groups of every sort: ticked, partly left, a recipe, a long one.
            QList<PhotoGroup> groups = f.sorter.groups();
            QList<MediaItem> many;
            // 130 pictures are more than the 120 a row shows at first, so the saved screen
            // includes the link for showing the rest. The five colours repeat.
            for (int i = 0; i < 130; ++i)
                many.append(MediaItem::file(picture(folder, QStringLiteral("viele%1.png").arg(i), colours[i % 5], {80, 60})));
            PhotoGroup recipe = group(QStringLiteral("Rezepte"), many.mid(0, 3), GroupTarget::none(), PhotoGroup::Kind::recipe);
            PhotoGroup trip = group(QStringLiteral("Südtirol September 2026"), many, GroupTarget::folder(KnownFolders::pictures()
                                        + QStringLiteral("/Urlaub/Südtirol September 2026")), PhotoGroup::Kind::event);
            trip.excluded = {many.at(1).id(), many.at(4).id()};
            groups << recipe << trip;
            f.sorter.setGroups(groups);
            f.view->setChosen(trip.id, true);
            QTRY_VERIFY(f.view->row(trip.id)->grid()->hasPicture(many.first().id()));
            f.view->grab().save(shots + QStringLiteral("/gruppen.png"));
            f.sorter.setSourceIsLibrary(true);
            // Running, progress and status are set by hand, so the picture shows a run in the
            // middle without anything being copied.
            f.sorter.setRunning(true);
            f.sorter.setProgress(0.4);
            f.sorter.setStatus(QStringLiteral("Kopiere 4 von 10 …"));
            f.view->grab().save(shots + QStringLiteral("/laeuft.png"));
            f.sorter.setRunning(false);
        }
    }

    // --- What the screen holds ---

    // The screen keeps the pictures around the part of the list in view: a row
    // scrolled far away lets go of its pictures and asks again when it comes back, and
    // a row shown again for other groups keeps nothing of the pictures it showed.
    void picturesFollowTheView()
    {
        // Holds the screen to keeping only pictures near the visible part, by watching one picture
        // at the top and one at the bottom of a list of 20 × 24 = 480 files.
        Fixture f;
        const QString folder = TestSupport::makeFolder(QStringLiteral("viele"));
        // The stem goes into the file names, so a second call gives different files and ids while
        // the groups' names stay the same. Old pictures can then be told from new ones although
        // the rows look alike.
        const auto groupsOf = [&folder](const QString& stem) {
            QList<PhotoGroup> groups;
            for (int g = 0; g < 20; ++g) {
                QList<MediaItem> items;
                for (int i = 0; i < 24; ++i)
                    items.append(MediaItem::file(picture(folder, QStringLiteral("%1%2_%3.png").arg(stem).arg(g).arg(i))));
                groups.append(group(QStringLiteral("Gruppe %1").arg(g), items, GroupTarget::none()));
            }
            return groups;
        };
        const QList<PhotoGroup> groups = groupsOf(QStringLiteral("a"));
        // These refer into groups, which is const and lives to the end of the function, so they
        // stay valid after the sorter has been given other groups.
        const MediaItem& top = groups.first().items.first();
        const MediaItem& bottom = groups.last().items.last();
        f.sorter.setGroups(groups);
        f.view->show();
        QTRY_COMPARE(f.view->rows().size(), groups.size());
        QTRY_VERIFY_WITH_TIMEOUT(f.view->row(groups.first().id)->grid()->hasPicture(top.id()), 60000);
        QScrollArea* list = nullptr;
        // Picked by what it contains, as the view may hold other scroll areas: the one wanted is
        // an ancestor of the first row.
        for (QScrollArea* each : f.view->findChildren<QScrollArea*>())
            if (each->widget() && each->widget()->isAncestorOf(f.view->row(groups.first().id)))
                list = each;
        QVERIFY(list);
        QScrollBar* bar = list->verticalScrollBar();
        // Makes sure the list is more than four views longer than the screen, so its two ends are
        // too far apart to be kept at the same time.
        QTRY_VERIFY(bar->maximum() > 4 * f.view->height());

        // To the end of the list, also when rows laid out meanwhile make it longer.
        QTRY_VERIFY_WITH_TIMEOUT((bar->setValue(bar->maximum()),
                                  f.view->row(groups.last().id)->grid()->hasPicture(bottom.id())),
                                 60000);
        // The top picture is let go only some time after the scrolling, hence the wait. Going back
        // to 0 then checks the reverse: the top is loaded again and the bottom is released.
        QTRY_VERIFY(!f.view->row(groups.first().id)->grid()->hasPicture(top.id()));
        bar->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(f.view->row(groups.first().id)->grid()->hasPicture(top.id()), 60000);
        QTRY_VERIFY(!f.view->row(groups.last().id)->grid()->hasPicture(bottom.id()));

        const QList<PhotoGroup> others = groupsOf(QStringLiteral("b"));
        f.sorter.setGroups(others);
        // The first row may be there long before the last one, so both are waited for; only then
        // have the new groups been given their rows throughout.
        QTRY_VERIFY(f.view->row(others.first().id) && f.view->row(others.last().id));
        QTRY_VERIFY_WITH_TIMEOUT(f.view->row(others.first().id)->grid()->hasPicture(others.first().items.first().id()), 60000);
        // Goes through each row against the 480 earlier ids. A reused row that kept even one old
        // picture would hold memory for something no longer on screen.
        for (GroupRow* row : f.view->rows())
            for (const PhotoGroup& shown : groups)
                for (const MediaItem& item : shown.items)
                    QVERIFY(!row->grid()->hasPicture(item.id()));
    }
};

// Provides the program's entry point. The moc file has to be included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
ORVALIS_TEST_MAIN(tst_PhotoSorterView)
#include "tst_PhotoSorterView.moc"
