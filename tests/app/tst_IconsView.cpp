/*
 * Drives an IconsView with synthetic mouse and key events and compares the selection, current
 * tile, scroll position and thumbnails that result. init() gives each case a fresh folder, model
 * and shown view, so what one case selects or deletes does not reach the next. Tiles are found by
 * looking a name up in the model's displayed order and asking the view for the rectangle at that
 * index. Expected selections are sets of full paths, so their order does not matter. Two cases
 * need other folder contents and build a model and view of their own on the stack.
 */
#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/MenuCapture.h"
#include "support/PaneMouse.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRubberBand>
#include <QScrollBar>

#include <memory>

class tst_IconsView : public QObject {
    Q_OBJECT

    QString m_root;
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<IconsView> m_view;

    // The position in displayedItems() is also the number tileRect() and menuIndex() work with. A
    // name that is not displayed gives -1, and the helpers below pass that straight on to
    // tileRect(), so they need a name that is in the folder.
    int indexOf(const QString& name) const
    {
        const QList<FileItem> items = m_model->displayedItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).name == name)
                return i;
        }
        return -1;
    }
    QString url(const QString& name) const { return Paths::appending(m_root, name); }
    // The event goes to the viewport and not to the view, since a scroll area receives the mouse
    // events for its content there. tileRect() is in viewport coordinates too, so the tile's
    // centre needs no conversion.
    void click(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, m_view->tileRect(indexOf(name)).center());
    }
    // Three pixels in from the bottom right corner, (797, 597) in a viewport of 800 by 600. With
    // the fixture's single row of tiles this lies below and to the right of them, so a frame
    // pulled from here to a tile also takes in the tiles right of it.
    QPoint background() const { return {m_view->viewport()->width() - 3, m_view->viewport()->height() - 3}; }
    QPoint center(const QString& name) const { return m_view->tileRect(indexOf(name)).center(); }
    QSet<QString> urls(const QStringList& names) const
    {
        QSet<QString> result;
        for (const QString& name : names)
            result.insert(url(name));
        return result;
    }
    // Finds the frame through Qt's child tree. A band that does not exist and one that is hidden
    // both count as not shown, so the check holds whether the view creates the band on the first
    // drag or keeps a hidden one.
    bool frameShown() const
    {
        const auto* band = m_view->viewport()->findChild<QRubberBand*>();
        return band && band->isVisible();
    }

private Q_SLOTS:
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("symbole"));
        // The trailing slash makes a folder. The tiles come out in the order Ordner, a, b, c, d
        // with the indices 0 to 4, which the frame and key cases build on.
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                       QStringLiteral("c.txt"), QStringLiteral("d.txt")});
        m_model = std::make_unique<BrowserModel>(m_root);
        m_model->setViewMode(ViewMode::icons);
        m_model->setIconSize(72);
        m_view = std::make_unique<IconsView>(*m_model);
        m_view->resize(800, 600);
        m_view->show();
        // Tile positions depend on the size the shown window ends up with, and isVisible() in
        // frameShown() is true only while the band's parents are visible as well. A failure here
        // makes Qt Test skip the case.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view was built on a reference to the model, so it has to go first.
        m_view.reset();
        m_model.reset();
    }

    // The rows fit a gap of 8 between columns and a column width from icon size + 32 to icon size
    // + 60. For 1100 at size 72, nine columns need 9 * 104 + 8 * 8 = 1000 and a tenth would need
    // 1112. The nine then share the room: (1100 - 64) / 9 = 115, rounded down.
    void columnsAdaptToTheWidth_data()
    {
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("72, schmal") << 72.0 << 104 << 1 << 104;
        // 2 * 104 + 8 = 216 is the least width at which a second column fits.
        QTest::newRow("72, Platz für zwei") << 72.0 << 216 << 2 << 104;
        QTest::newRow("72, höchstens 132") << 72.0 << 250 << 2 << 121;
        QTest::newRow("72, breit") << 72.0 << 1100 << 9 << 115;
        // A single column does not take all 400: its width stops at 256 + 60 = 316.
        QTest::newRow("256, eine Spalte") << 256.0 << 400 << 1 << 316;
        QTest::newRow("256, zwei Spalten") << 256.0 << 584 << 2 << 288;
        // Narrower than one tile: the count stays at 1 instead of falling to 0, and the column
        // keeps its least width of 104, wider than the room given.
        QTest::newRow("zu schmal") << 72.0 << 50 << 1 << 104;
    }
    void columnsAdaptToTheWidth()
    {
        QFETCH(double, iconSize);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, columnWidth);
        QCOMPARE(IconsView::columnCount(width, iconSize), columns);
        QCOMPARE(IconsView::columnWidth(width, iconSize), columnWidth);
        // columnWidth is the expected value from the table, so this checks the rows themselves:
        // between 104 and 132 for size 72, between 288 and 316 for size 256.
        QVERIFY(columnWidth >= iconSize + 32 && columnWidth <= iconSize + 60);
    }

    void thumbnailSizeRoundsUp_data()
    {
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<int>("edge");
        QTest::newRow("40") << 40.0 << 72;
        QTest::newRow("64") << 64.0 << 72;
        // 64 still takes the edge 72, but 72 itself already takes 128, so the step to the next
        // edge lies above 64 and no higher than 72. At the top, 256 stays at 256.
        QTest::newRow("72") << 72.0 << 128;
        QTest::newRow("200") << 200.0 << 256;
        QTest::newRow("256") << 256.0 << 256;
    }
    void thumbnailSizeRoundsUp()
    {
        QFETCH(double, iconSize);
        QFETCH(int, edge);
        QCOMPARE(IconsView::thumbnailEdge(iconSize), edge);
    }

    // Each step starts from the selection the one before it left: {a}, then {a, c}, then {c}, then
    // {b}, then nothing.
    void clicksSelectAndCtrlClicksToggle()
    {
        click(QStringLiteral("a.txt"));
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("a.txt"))});
        click(QStringLiteral("c.txt"), Qt::ControlModifier);
        QCOMPARE(m_model->selection(), (QSet<QString>{url(QStringLiteral("a.txt")), url(QStringLiteral("c.txt"))}));
        click(QStringLiteral("a.txt"), Qt::ControlModifier);
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("c.txt"))});
        // Shift has no meaning of its own.
        click(QStringLiteral("b.txt"), Qt::ShiftModifier);
        // A range from c to b would hold both; the plain replacement leaves b alone.
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("b.txt"))});
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, background());
        QVERIFY(m_model->selection().isEmpty());
    }

    // A drag over the background draws a frame that selects the tiles it touches while
    // the button is held, in place of the selection before.
    void aFrameOnTheBackgroundSelectsTheTilesItTouches()
    {
        QWidget* viewport = m_view->viewport();
        // d has the last index, so if it shares the first tile's top, all five stand in one row.
        // Otherwise the frame from the bottom right corner would cross other tiles than the ones
        // listed below.
        QCOMPARE(m_view->tileRect(indexOf(QStringLiteral("d.txt"))).top(), m_view->tileRect(0).top()); // one row
        // a lies left of the frame, so its absence from the result shows that the old selection
        // was replaced and not added to.
        m_model->setSelection({url(QStringLiteral("a.txt"))});
        QTest::mousePress(viewport, Qt::LeftButton, {}, background());
        // The press alone draws nothing; the frame appears once the held mouse moves.
        QVERIFY(!frameShown());
        TestSupport::moveHeld(viewport, center(QStringLiteral("b.txt")));
        QVERIFY(frameShown());
        QCOMPARE(m_model->selection(), urls({QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
        // Out of b's tile again: b leaves the selection.
        const QRect c = m_view->tileRect(indexOf(QStringLiteral("c.txt")));
        // One pixel inside c's left edge: the frame still touches c but has left b's tile.
        TestSupport::moveHeld(viewport, QPoint(c.left() + 1, c.center().y()));
        QCOMPARE(m_model->selection(), urls({QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(c.left() + 1, c.center().y()));
        QVERIFY(!frameShown());
        QCOMPARE(m_model->selection(), urls({QStringLiteral("c.txt"), QStringLiteral("d.txt")}));

        // A frame that reaches below the tiles but touches none selects nothing.
        const QRect b = m_view->tileRect(indexOf(QStringLiteral("b.txt")));
        // bottom() is the last row of pixels inside the rectangle, so the frame's upper side runs
        // just beneath b and on below c and d. The result has to be empty although c and d were
        // still selected from the drag before.
        TestSupport::dragWithin(viewport, background(), QPoint(b.center().x(), b.bottom() + 2));
        QVERIFY(m_model->selection().isEmpty());
    }

    // A frame over several rows of tiles with names long and short selects exactly the
    // tiles it touches, wherever its sides pass: through the room a long name takes
    // beside its icon, or between the tiles.
    void aFrameOverManyRowsSelectsTheTilesItTouches_data()
    {
        QTest::addColumn<int>("left");  // how far into the first column's cell its left side passes, in eighths
        QTest::addColumn<int>("right"); // the same for the last column's cell
        // In a column 104 wide, seven eighths is 91, just past an icon of 72 centred in it, which
        // ends at 52 + 36 = 88. The side therefore meets a tile there only where a long name makes
        // it wide enough.
        QTest::newRow("durch die Namen") << 7 << 1;
        QTest::newRow("durch die Symbole") << 4 << 4;
        QTest::newRow("zwischen den Kacheln") << 8 << 0;
    }
    void aFrameOverManyRowsSelectsTheTilesItTouches()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        const QString root = TestSupport::makeFolder(QStringLiteral("gemischt"));
        QStringList names;
        // Every third name is long, so wide and narrow tiles stand side by side in the same row.
        for (int i = 0; i < 40; ++i) {
            names.append(i % 3 == 0 ? QStringLiteral("%1 ein ziemlich langer Name für eine Datei.txt").arg(i)
                                    : QStringLiteral("%1.txt").arg(i));
        }
        TestSupport::makeTree(root, names);
        BrowserModel model(root);
        model.setViewMode(ViewMode::icons);
        model.setIconSize(72);
        IconsView view(model);
        view.resize(800, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Indices up to 39 are used below, so all the files have to be listed first.
        QTRY_COMPARE(model.displayedItems().size(), 40);
        // From the first column's cell in the first row to the third column's cell in the
        // fifth; a cell is a tile's column and as wide as its widest name.
        const int columnWidth = view.tileRect(1).center().x() - view.tileRect(0).center().x() - IconsView::kSpacing;
        // Counts the tiles that share the first one's top, which is the number of columns. The
        // bound of 40 ends the search even if no tile wraps.
        const int columns = [&] {
            int n = 1;
            while (n < 40 && view.tileRect(n).top() == view.tileRect(0).top())
                ++n;
            return n;
        }();
        QVERIFY(columns >= 4);
        // Measured from the centre, because a tile with a short name is narrower than its cell and
        // its own left edge would be too far to the right.
        const auto cellLeft = [&](int index) { return view.tileRect(index).center().x() - columnWidth / 2; };
        const int top = view.tileRect(0).top() - 4;
        const int bottom = view.tileRect(4 * columns).center().y();
        // With left at 8 the product is the cell's right edge, and half the gap on top puts the
        // side midway between two columns. The end point does the same in mirror image when right
        // is 0.
        const QPoint from(cellLeft(0) + columnWidth * left / 8 + (left == 8 ? IconsView::kSpacing / 2 : 0), top);
        const QPoint to(cellLeft(2) + columnWidth * right / 8 - (right == 0 ? IconsView::kSpacing / 2 : 0), bottom);
        // A press on a tile would drag that tile instead of starting a frame, so the start point
        // has to be free.
        QCOMPARE(view.tileAt(from), -1);
        QVERIFY(view.viewport()->rect().contains(to));
        const QRect frame = QRect(from, to).normalized();
        // The expected set comes from testing each tile's rectangle against the frame one by one,
        // without asking the view which tiles it finds.
        QSet<QString> touched;
        for (int index = 0; index < 40; ++index) {
            if (view.tileRect(index).intersects(frame))
                touched.insert(model.displayedItems().at(index).url());
        }
        // With the sides between the columns, only the second column lies inside, one tile in each
        // of five rows. Five is thus the least any row of the table should give, and a smaller set
        // would mean the frame was measured wrongly.
        QVERIFY(touched.size() >= 5);

        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        TestSupport::moveHeld(view.viewport(), to);
        QCOMPARE(model.selection(), touched);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    }

    // With Ctrl the frame's tiles are toggled into the selection as it stood at the
    // press; a click on the background without a frame still clears it.
    void ctrlTogglesTheFramesTilesIntoTheSelection()
    {
        QWidget* viewport = m_view->viewport();
        click(QStringLiteral("a.txt"));
        TestSupport::dragWithin(viewport, background(), center(QStringLiteral("c.txt")), Qt::ControlModifier);
        QCOMPARE(m_model->selection(), urls({QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
        // This frame covers b, c and d while {a, c, d} is selected: c and d go out, b comes in and
        // a is left alone, which gives {a, b}. The frame passes d and c on its way to b, so
        // toggling against the current selection would flip them again with each move.
        TestSupport::dragWithin(viewport, background(), center(QStringLiteral("b.txt")), Qt::ControlModifier);
        QCOMPARE(m_model->selection(), urls({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, background());
        QVERIFY(m_model->selection().isEmpty());
    }

    // A press on a tile still drags it, and draws no frame.
    void aPressOnATileStillDragsIt()
    {
        QCOMPARE(TestSupport::draggedNames(m_view->viewport(), center(QStringLiteral("b.txt"))),
                 QStringList{QStringLiteral("b.txt")});
        QVERIFY(!frameShown());
    }

    void doubleClickOpensOnlyThatEntry()
    {
        QStringList opened;
        // The handler collects the opened paths. It holds a reference to the local list, so the
        // previous handler has to be back in place before that list goes out of scope.
        const Opener::Handler previous = Opener::setHandler([&opened](const QString& path) { opened.append(path); });
        m_model->setSelection({url(QStringLiteral("a.txt")), url(QStringLiteral("b.txt")), url(QStringLiteral("c.txt"))});
        const QPoint point = m_view->tileRect(indexOf(QStringLiteral("d.txt"))).center();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(opened, QStringList{url(QStringLiteral("d.txt"))});
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("d.txt"))});
        Opener::setHandler(previous);

        // For a folder the effect shows in the model, which moves into it.
        const QPoint folder = m_view->tileRect(indexOf(QStringLiteral("Ordner"))).center();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, folder);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, folder);
        QCOMPARE(m_model->current(), url(QStringLiteral("Ordner")));
    }

    void rightClickKeepsTheSelection()
    {
        const QSet<QString> selected{url(QStringLiteral("a.txt")), url(QStringLiteral("b.txt"))};
        m_model->setSelection(selected);
        const QPoint point = m_view->tileRect(indexOf(QStringLiteral("Ordner"))).center();
        // The right button's own press and release are sent as well, so a selection changed by
        // them and not by the menu would be noticed too.
        QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, point);
        QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, point);
        const QStringList texts = TestSupport::contextMenuTexts(m_view->viewport(), point);
        QVERIFY(texts.contains(QStringLiteral("An Schnellzugriff anheften")));
        QCOMPARE(m_model->selection(), selected);
    }

    void theMenusTileIsOutlinedMeanwhile()
    {
        m_model->setSelection({url(QStringLiteral("a.txt"))});
        // -2 is neither a tile's index nor the -1 that stands for no menu, so a callback that did
        // not run cannot pass for a result.
        int outlined = -2;
        const QPoint point = m_view->tileRect(indexOf(QStringLiteral("Ordner"))).center();
        TestSupport::whileContextMenuShown(m_view->viewport(), point, [&] { outlined = m_view->menuIndex(); });
        QCOMPARE(outlined, indexOf(QStringLiteral("Ordner")));
        QCOMPARE(m_view->menuIndex(), -1);
    }

    // In a grid two tiles wide: 0 1 / 2 3 / 4. The keys move the current tile as in
    // every file manager; Shift extends from where the selection started, Ctrl moves
    // the current tile only.
    void keysMoveTheCurrentTile_data()
    {
        QTest::addColumn<int>("start"); // -1: nothing selected
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selected");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Pfeil rechts") << 0 << int(Qt::Key_Right) << none << 1 << QList<int>{1};
        QTest::newRow("Pfeil links") << 1 << int(Qt::Key_Left) << none << 0 << QList<int>{0};
        QTest::newRow("Pfeil links am Anfang") << 0 << int(Qt::Key_Left) << none << 0 << QList<int>{0};
        QTest::newRow("Pfeil runter") << 1 << int(Qt::Key_Down) << none << 3 << QList<int>{3};
        // Below 3 there would be 5, which does not exist, so the key goes to the last tile instead
        // of staying where it is.
        QTest::newRow("Pfeil runter in die kurze Zeile") << 3 << int(Qt::Key_Down) << none << 4 << QList<int>{4};
        QTest::newRow("Pfeil hoch") << 4 << int(Qt::Key_Up) << none << 2 << QList<int>{2};
        // With no row above, the current tile stays at 1 and does not slip to the start of the
        // row.
        QTest::newRow("Pfeil hoch oben") << 1 << int(Qt::Key_Up) << none << 1 << QList<int>{1};
        QTest::newRow("Pos1") << 3 << int(Qt::Key_Home) << none << 0 << QList<int>{0};
        QTest::newRow("Ende") << 0 << int(Qt::Key_End) << none << 4 << QList<int>{4};
        QTest::newRow("Bild runter") << 0 << int(Qt::Key_PageDown) << none << 4 << QList<int>{4};
        QTest::newRow("Bild hoch") << 4 << int(Qt::Key_PageUp) << none << 0 << QList<int>{0};
        // With nothing selected the key lands on the first tile; moving down from it would have
        // given 2.
        QTest::newRow("ohne Auswahl") << -1 << int(Qt::Key_Down) << none << 0 << QList<int>{0};
        // Shift takes the whole run of indices from 0 to 2, so 1 is selected although it stands in
        // the other column.
        QTest::newRow("Umschalt+Pfeil runter") << 0 << int(Qt::Key_Down) << shift << 2 << QList<int>{0, 1, 2};
        QTest::newRow("Umschalt+Ende") << 2 << int(Qt::Key_End) << shift << 4 << QList<int>{2, 3, 4};
        QTest::newRow("Strg+Pfeil rechts") << 0 << int(Qt::Key_Right) << ctrl << 1 << QList<int>{0};
    }

    void keysMoveTheCurrentTile()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, current);
        QFETCH(QList<int>, selected);
        // Room for two columns of the least width at icon size 72, the gap between them and both
        // insets, with 20 to spare. A third column would need another 104 and a gap.
        m_view->resize(2 * IconsView::kInset + 2 * 104 + IconsView::kSpacing + 20, 600);
        QTRY_VERIFY(m_view->tileRect(1).top() == m_view->tileRect(0).top()
                    && m_view->tileRect(2).top() > m_view->tileRect(0).top());
        const QList<FileItem> items = m_model->displayedItems();
        QCOMPARE(items.size(), 5);
        // The click sets both the selection and the tile the key starts from.
        if (start >= 0)
            click(items.at(start).name);
        else
            m_model->setSelection({});
        m_view->setFocus();
        QTest::keyClick(m_view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_view->currentIndex(), current);
        QSet<QString> expected;
        for (const int index : selected)
            expected.insert(items.at(index).url());
        QCOMPARE(m_model->selection(), expected);
    }

    void ctrlSpaceTogglesTheCurrentTile()
    {
        click(QStringLiteral("a.txt"));
        m_view->setFocus();
        // Ctrl+Right moves the current tile from a to b and leaves {a} selected, so Ctrl+Space
        // then acts on b and adds it.
        QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(m_model->selection(), (QSet<QString>{url(QStringLiteral("a.txt")), url(QStringLiteral("b.txt"))}));
    }

    // The current tile scrolls into view; a folder the pane moves to starts at the
    // top, back and forward show it as it was left.
    void tilesScrollIntoViewAndFoldersStartAtTheTop()
    {
        const QString parent = TestSupport::makeFolder(QStringLiteral("viele"));
        QStringList entries{QStringLiteral("Unterordner/")};
        // Both folders get enough files to scroll in a view 300 high. If one of them fitted, its
        // bar would stay at 0 and the checks on it would say nothing.
        for (int i = 0; i < 120; ++i) {
            entries.append(QStringLiteral("Datei %1.txt").arg(i));
            entries.append(QStringLiteral("Unterordner/Datei %1.txt").arg(i));
        }
        TestSupport::makeTree(parent, entries);
        BrowserModel model(Paths::appending(parent, QStringLiteral("Unterordner")));
        model.setViewMode(ViewMode::icons);
        model.setIconSize(72);
        IconsView view(model);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_End);
        QVERIFY(bar->value() > 0);
        // tileRect() follows the scrolling, so lying inside the viewport means that the whole tile
        // can be seen.
        QVERIFY(view.viewport()->rect().contains(view.tileRect(view.currentIndex())));
        const int bottom = bar->value();
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        // Leaves the subfolder scrolled to its end: goUp() must not carry that position into the
        // parent, and goBack() has to bring exactly it back. The parent was left at the top, so
        // goForward() ends at 0 again.
        QTest::keyClick(&view, Qt::Key_End);

        model.goUp();
        QCOMPARE(bar->value(), 0);
        model.goBack();
        QCOMPARE(bar->value(), bottom);
        model.goForward();
        QCOMPARE(bar->value(), 0);
    }

    void deleteMovesTheSelectionToTheTrash()
    {
        click(QStringLiteral("c.txt"));
        click(QStringLiteral("d.txt"), Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        QVERIFY(!QFile::exists(url(QStringLiteral("c.txt"))));
        QVERIFY(!QFile::exists(url(QStringLiteral("d.txt"))));
        QVERIFY(QFile::exists(url(QStringLiteral("a.txt"))));
    }

    void thumbnailsAreMadeForVisibleTilesOnly()
    {
        const QString pictures = TestSupport::makeFolder(QStringLiteral("bilder"));
        // At size 72 a view 500 wide holds at most four columns, so 61 files make at least sixteen
        // rows and the last ones start far below the visible part.
        for (int i = 0; i < 60; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 6, 200, 200));
            // Padding to two digits keeps the pictures in numeric order when sorted by name, from
            // 00 to 59.
            QVERIFY(image.save(Paths::appending(pictures, QStringLiteral("Bild %1.png").arg(i, 2, 10, QLatin1Char('0')))));
        }
        // It has a picture's name but no picture data, so there must be no thumbnail for it,
        // neither at the start nor after scrolling to the end.
        TestSupport::writeFile(Paths::appending(pictures, QStringLiteral("kaputt.png")), "kein Bild");
        m_model->navigate(pictures);
        m_model->setViewMode(ViewMode::icons);
        m_model->setIconSize(72);
        m_view->resize(500, 300);
        const QString first = Paths::appending(pictures, QStringLiteral("Bild 00.png"));
        const QString last = Paths::appending(pictures, QStringLiteral("Bild 59.png"));
        // Polls, as a thumbnail may be ready only after its tile is shown. Once the first one is
        // there, the last must still be without one, which shows that the folder is not worked
        // through as a whole.
        QTRY_VERIFY(m_view->hasThumbnail(first));
        QVERIFY(!m_view->hasThumbnail(last));
        QVERIFY(!m_view->hasThumbnail(Paths::appending(pictures, QStringLiteral("kaputt.png"))));

        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        QTRY_VERIFY(m_view->hasThumbnail(last));
        QVERIFY(!m_view->hasThumbnail(Paths::appending(pictures, QStringLiteral("kaputt.png"))));
    }
};

ORVALIS_TEST_MAIN(tst_IconsView)
#include "tst_IconsView.moc"
