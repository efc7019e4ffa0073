/*
 * Runs a FileArea over a BrowserModel on a freshly made folder and checks what the area shows and
 * what mouse, key and drag events do to the selection and the drop target. The model holds the
 * view mode, the selection and the displayed items, and the area shows them in a details view or
 * an icons view. Tests that send input wait until the area is exposed, because the points they use
 * are computed from the places of rows and tiles. Selections are compared as sets of paths, so
 * both views can be held to the same result.
 */
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "platform/Paths.h"
#include "support/PaneMouse.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QRubberBand>
#include <QScrollBar>
#include <QUrl>

class tst_FileArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyStateTexts_data()
    {
        // The searching column matters only in rows with a search text; the test body does not
        // look at it in the others.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leerer Ordner") << QStringList{} << QString() << false << QStringLiteral("Dieser Ordner ist leer.");
        QTest::newRow("Ordner mit Einträgen") << QStringList{QStringLiteral("a.txt")} << QString() << false << QString();
        QTest::newRow("Suche läuft") << QStringList{} << QStringLiteral("x") << true << QStringLiteral("Suche …");
        QTest::newRow("Suche ohne Treffer") << QStringList{} << QStringLiteral("x") << false
                                            << QStringLiteral("Keine Treffer.");
    }
    void emptyStateTexts()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, search);
        QFETCH(bool, searching);
        QFETCH(QString, expected);
        const QString root = TestSupport::makeFolder(QStringLiteral("leer"));
        TestSupport::makeTree(root, entries);
        BrowserModel model(root);
        FileArea area(model);
        area.resize(600, 400);
        area.show();
        if (!search.isEmpty()) {
            model.setSearchText(search);
            // The real search has to end first. If it were still running, its end could reset the
            // flag that is set by hand next, and the text for a running search would be gone
            // before it is compared.
            QTRY_VERIFY(!model.searching());
            model.setSearching(searching); // as while a search still runs
        }
        // The static function and the text on screen are checked apart, so an area that missed a
        // change in the model fails even if the function is right.
        QCOMPARE(FileArea::emptyText(model), expected);
        QCOMPARE(area.shownEmptyText(), expected);
    }

    void aTagViewWithoutHitsSaysTheFolderIsEmpty()
    {
        BrowserModel model(TestSupport::makeFolder(QStringLiteral("markiert")));
        FileArea area(model);
        model.showTag(QStringLiteral("Niemand hat diese Markierung"));
        // Checked before the wait as well: while the tag is being looked up, the text must not
        // switch to the one of a running search.
        QCOMPARE(area.shownEmptyText(), QStringLiteral("Dieser Ordner ist leer."));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(area.shownEmptyText(), QStringLiteral("Dieser Ordner ist leer."));
    }

    void aFilterThatHidesEverythingShowsNoText()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("gefiltert"));
        TestSupport::makeTree(root, {QStringLiteral("a.txt")});
        BrowserModel model(root);
        // The folder has an entry, only the filter hides it. The text depends on what the folder
        // holds and not on what is displayed, as it would be wrong to call this folder empty.
        model.setItemFilter([](const FileItem&) { return false; });
        FileArea area(model);
        QVERIFY(model.displayedItems().isEmpty());
        QCOMPARE(area.shownEmptyText(), QString());
    }

    // After "Alles auswählen", a Ctrl+click or Ctrl+Leertaste on an entry hands the
    // pane the rows the view shows, that one taken out, in either view: the same
    // selection whichever view the user works in. The pane filters as the folder
    // chooser does, so "Alles auswählen" also took the files it does not show.
    void ctrlTogglesTheShownRowsAfterSelectingAll_data()
    {
        QTest::addColumn<bool>("icons");
        QTest::addColumn<bool>("key");
        QTest::newRow("Details, Strg+Klick") << false << false;
        QTest::newRow("Details, Strg+Leertaste") << false << true;
        QTest::newRow("Symbole, Strg+Klick") << true << false;
        QTest::newRow("Symbole, Strg+Leertaste") << true << true;
    }
    void ctrlTogglesTheShownRowsAfterSelectingAll()
    {
        QFETCH(bool, icons);
        QFETCH(bool, key);
        const QString root = TestSupport::makeFolder(QStringLiteral("umschalten"));
        TestSupport::makeTree(root, {QStringLiteral("Ordner 1/"), QStringLiteral("Ordner 2/"), QStringLiteral("Ordner 3/"),
                                     QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        BrowserModel model(root);
        // Of the five entries only the three folders are shown, which opens the gap between
        // "selected" and "visible" that this test is about.
        model.setItemFilter([](const FileItem& item) { return item.isFolder; });
        model.setViewMode(icons ? ViewMode::icons : ViewMode::details);
        FileArea area(model);
        area.resize(700, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(model.displayedItems().size(), 3);
        QWidget* view = area.currentView();
        view->setFocus();
        model.selectAll();
        // All five are selected, including the two hidden files. Toggling the second row must
        // leave the shown rows without it, so two paths remain and not four.
        QCOMPARE(model.selectionCount(), 5);

        // The second row: "Ordner 2".
        if (key) {
            // Ctrl with an arrow moves the current entry without touching the selection, one step
            // from the first to the second. Tiles run from left to right, hence another key in the
            // icons view.
            QTest::keyClick(view, icons ? Qt::Key_Right : Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        } else if (icons) {
            // Sent to the viewport because tileRect(), like visualRect() below, gives its position
            // in viewport coordinates.
            QTest::mouseClick(area.iconsView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              area.iconsView()->tileRect(1).center());
        } else {
            DetailsView* details = area.detailsView();
            QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              details->visualRect(details->model()->index(1, 0)).center());
        }
        QCOMPARE(model.selection(), (QSet<QString>{Paths::appending(root, QStringLiteral("Ordner 1")),
                                                   Paths::appending(root, QStringLiteral("Ordner 3"))}));
    }

    // A frame whose pointer goes past the top or bottom of either view scrolls the
    // entries, and the frame grows with them up to the first or last entry.
    void framesScrollAtTheEdges_data()
    {
        QTest::addColumn<bool>("icons");
        QTest::addColumn<bool>("down");
        QTest::newRow("Details, nach unten") << false << true;
        QTest::newRow("Details, nach oben") << false << false;
        QTest::newRow("Symbole, nach unten") << true << true;
        QTest::newRow("Symbole, nach oben") << true << false;
    }
    void framesScrollAtTheEdges()
    {
        QFETCH(bool, icons);
        QFETCH(bool, down);
        const QString root = TestSupport::makeFolder(QStringLiteral("blaettern"));
        QStringList names;
        // Far more entries than a height of 300 can hold in either view; the check on the bar's
        // maximum confirms that there is something to scroll.
        for (int i = 0; i < 150; ++i)
            names.append(QStringLiteral("Datei %1.txt").arg(i));
        TestSupport::makeTree(root, names);
        BrowserModel model(root);
        model.setViewMode(icons ? ViewMode::icons : ViewMode::details);
        FileArea area(model);
        area.resize(600, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_COMPARE(model.displayedItems().size(), 150);
        auto* view = static_cast<QAbstractScrollArea*>(area.currentView());
        QWidget* viewport = view->viewport();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // An upward frame needs room above it, so it starts from the very end.
        if (!down)
            bar->setValue(bar->maximum());
        const int count = int(model.displayedItems().size());
        // The frame starts on the first or last entry in view, beside it: in the details
        // view in the kind column, in the icons view left of the tiles; the pointer goes
        // past the edge, over the first column of tiles.
        QPoint from;
        QPoint pointer;
        int startRow = -1;
        if (icons) {
            IconsView* grid = area.iconsView();
            const int tile = down ? 0 : count - 1;
            // Half the inset lies left of the first tile. The next check makes sure no tile is
            // hit, since a press on one would not start a frame.
            from = QPoint(IconsView::kInset / 2, grid->tileRect(tile).center().y());
            QCOMPARE(grid->tileAt(from), -1);
            pointer = QPoint(grid->tileRect(0).center().x(), down ? viewport->height() + 60 : -60);
            startRow = tile;
        } else {
            DetailsView* table = area.detailsView();
            // One row in from the edge, as the outermost visible row may be cut off and its centre
            // could lie outside the viewport.
            startRow = down ? table->rowAt(0) + 1 : table->rowAt(viewport->height() - 1) - 1;
            from = table->visualRect(table->model()->index(startRow, FileTableModel::KindColumn)).center();
            pointer = QPoint(from.x(), down ? viewport->height() + 60 : -60);
        }
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // The pointer is held 60 pixels outside the viewport. The test sends no further move, so
        // the scrolling has to carry on by itself until the bar reaches its end.
        TestSupport::moveHeld(viewport, pointer);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), down ? bar->maximum() : 0, TestSupport::kPatience);

        // Every row from the start to the end, or every tile of the first column.
        QSet<QString> expected;
        const QList<FileItem> items = model.displayedItems();
        // Downwards the frame covers the start row to the last one, index 149; upwards it covers
        // index 0 to the start row.
        const int first = down ? startRow : 0;
        const int last = down ? count - 1 : startRow;
        for (int index = first; index <= last; ++index) {
            // In the icons view the frame is only as wide as from the left inset to the middle of
            // the first column, so just the tiles that share the first tile's left edge count. In
            // the details view each row in the range does.
            if (!icons || area.iconsView()->tileRect(index).left() == area.iconsView()->tileRect(0).left())
                expected.insert(items.at(index).url());
        }
        // Awaited because the selection may catch up only after the bar has reached its end.
        QTRY_COMPARE(model.selection(), expected);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointer);
        const auto* band = viewport->findChild<QRubberBand*>();
        // The band may stay alive as a child of the viewport after the release, but it must be
        // hidden.
        QVERIFY(band && !band->isVisible());

        // The other view shows the same selection once it is switched to.
        model.setViewMode(icons ? ViewMode::details : ViewMode::icons);
        // Only the details view has a selection model to read back. In the other direction, the
        // check after this block makes sure that the switch left the model's selection alone.
        if (icons) {
            DetailsView* table = area.detailsView();
            QSet<QString> shown;
            for (const QModelIndex& row : table->selectionModel()->selectedRows())
                shown.insert(items.at(row.row()).url());
            QCOMPARE(shown, expected);
        }
        QCOMPARE(model.selection(), expected);
    }

    void viewModeChoosesTheView()
    {
        BrowserModel model(TestSupport::makeFolder(QStringLiteral("ansicht")));
        FileArea area(model);
        model.setViewMode(ViewMode::details);
        // QCOMPARE wants the same type on both sides, hence the cast to QWidget.
        QCOMPARE(area.currentView(), static_cast<QWidget*>(area.detailsView()));
        model.setViewMode(ViewMode::icons);
        QCOMPARE(area.currentView(), static_cast<QWidget*>(area.iconsView()));
    }

    void switchingToIconsMakesThumbnails()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("umschalten"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString file = Paths::appending(root, QStringLiteral("Bild.png"));
        QVERIFY(picture.save(file));
        BrowserModel model(root);
        // Starting in the details view means that the icons view is hidden when the folder is
        // loaded, so the thumbnail has to come from the switch.
        model.setViewMode(ViewMode::details);
        FileArea area(model);
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        model.setViewMode(ViewMode::icons);
        // Awaited, as the thumbnail need not be ready when the switch returns.
        QTRY_VERIFY(area.iconsView()->hasThumbnail(file));
    }

    void aDragOverARowOutlinesTheArea()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("ziehen"));
        TestSupport::makeTree(root, {QStringLiteral("Ordner/"), QStringLiteral("datei.txt")});
        BrowserModel model(root);
        model.setViewMode(ViewMode::details);
        FileArea area(model);
        area.resize(700, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        DetailsView* view = area.detailsView();
        QMimeData data;
        // The dragged file comes from another folder, so dropping it here would be a real
        // transfer.
        data.setUrls({QUrl::fromLocalFile(TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/x.txt")))});
        const auto rowPoint = [view](int row, int column) {
            return view->visualRect(view->model()->index(row, column)).center();
        };
        // The name of the folder row takes the drop itself; its date cell does not.
        QDragEnterEvent onFolder(rowPoint(0, 0), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &onFolder);
        QVERIFY(onFolder.isAccepted());
        QCOMPARE(view->dropRow(), 0);
        // Row and area are never marked together here: while the folder's name is the target, the
        // area has no outline.
        QVERIFY(!area.isDropTargeted());
        QDragMoveEvent onDate(rowPoint(0, 1), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &onDate);
        // Moving on to the date cell must release the row again and hand the mark to the area.
        QCOMPARE(view->dropRow(), -1);
        QVERIFY(area.isDropTargeted());
        // The name column of a file: unlike a folder it can't take the drop, so the area stays the
        // target.
        QDragMoveEvent onFile(rowPoint(1, 0), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &onFile);
        QVERIFY(area.isDropTargeted());
        // A drag that leaves without dropping must remove the outline, or it would stay on screen.
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
        QVERIFY(!area.isDropTargeted());
    }
};

ORVALIS_TEST_MAIN(tst_FileArea)
#include "tst_FileArea.moc"
