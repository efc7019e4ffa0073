/*
 * Drives a details table with synthetic mouse, key and wheel events and checks it against the
 * browser model behind it. QtTest calls init before each test and cleanup after it, so a test
 * starts with a fresh folder, model and shown view; tests that need other contents or sizes build
 * their own local model and view. A selection travels both ways, from clicks, keys and frames into
 * the model and from the model into the table, so tests often compare both sides. Big folders,
 * searches and folder sizes arrive later, and such results are waited for before they are
 * compared.
 */
#include "app/pane/DetailsView.h"
#include "app/pane/FileTableModel.h"
#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "core/PaneListing.h"
#include "core/Volumes.h"
#include "places/IconStore.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/MenuCapture.h"
#include "support/PaneMouse.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QRubberBand>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

namespace {

// Reads the names through the table row by row, so the result carries the table's own order and
// can be compared with the model's list.
QStringList rowNames(const FileTableModel& table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names.append(table.item(row).name);
    return names;
}

// The counterpart of rowNames for the model's side: the same names in the order of the list given.
QStringList names(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// Strips the folder from each selected path and returns a set, so a comparison does not depend on
// order. Two entries of the same name in different folders would count as one.
QSet<QString> selectedNames(const BrowserModel& model)
{
    QSet<QString> result;
    for (const QString& url : model.selection())
        result.insert(Paths::fileName(url));
    return result;
}

// A folder of count files "Datei 0.txt", "Datei 1.txt" … under the test's own folder.
QString folderOfFiles(const QString& name, int count)
{
    // The numbers have no leading zeros, so the listed order has to come from number-aware
    // sorting: "Datei 2.txt" before "Datei 10.txt".
    const QString folder = TestSupport::makeFolder(name);
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(QStringLiteral("Datei %1.txt").arg(i));
    TestSupport::makeTree(folder, entries);
    return folder;
}

// Counts the times a widget it watches is shown.
class ShowCounter final : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show events are counted as they are delivered, so a widget shown and hidden again
        // between two checks still leaves its trace. The base class returns false, which lets the
        // event go on to the widget.
        if (event->type() == QEvent::Show)
            ++shown;
        return QObject::eventFilter(watched, event);
    }
};

// Counts the first row's paints of a column, and paints it as the view's own cell would.
class PaintCounter final : public QStyledItemDelegate {
public:
    // The wrapped delegate is only borrowed: it has to outlive this one, which calls it for each
    // paint and size hint.
    explicit PaintCounter(QAbstractItemDelegate* cell)
        : m_cell(cell)
    {
    }
    // Mutable because paint is const in the delegate interface, yet has to count.
    mutable int firstRowPainted = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only row 0 counts, so one paint of the whole viewport adds one, however many rows are
        // visible.
        if (index.row() == 0)
            ++firstRowPainted;
        m_cell->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Passes the wrapped cell's own size on, so rows and columns measure the same with the
        // counter in place as without it.
        return m_cell->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* m_cell;
};

// A folder holding the folder where a share is mounted ("NAS", holding "Plan.pdf")
// and a link to the share's "Plan.pdf", listed in a table.
struct FolderWithShare {
    // The volumes are looked at again once the share has gone.
    struct Refreshed {
        // Members are destroyed in reverse order, so this one, declared first, goes last: its
        // destructor runs when the share below has already been destroyed. Moved below the share,
        // it would look while the share still exists.
        ~Refreshed() { Volumes::refresh(); }
    } refreshed;
    QString folder = TestSupport::makeFolder(QStringLiteral("mitFreigabe"));
    QString mountPoint = Paths::appending(folder, QStringLiteral("NAS"));
    QString link = Paths::appending(folder, QStringLiteral("Plan.pdf"));
    // Initialised before the share, since members are set up in the order of their declaration:
    // the mount point is created before the share is given its path. A failure is kept and
    // reported by listedWhileStopped.
    bool made = QDir().mkpath(mountPoint);
    TestSupport::StoppingShare share{{}, {QStringLiteral("Plan.pdf")}, mountPoint};
    // Both are made only in listedWhileStopped, after the share has stopped. The table is built on
    // the model and is declared after it, so it is destroyed first.
    std::unique_ptr<BrowserModel> model;
    std::unique_ptr<FileTableModel> table;

    // Lists the folder once the share has stopped answering.
    bool listedWhileStopped()
    {
        // Runs with the share already constructed, so the look at the volumes comes after the
        // mount and before anything is listed.
        Volumes::refresh();
        // The share has answered once (the kernel's greeting with it) before it stops.
        if (!made || !QFileInfo::exists(mountPoint)
            || !QFile::link(Paths::appending(mountPoint, QStringLiteral("Plan.pdf")), link))
            return false;
        // The order matters: the mount point is checked and the link made while the share still
        // answers, and the model is created only afterwards, so its first listing meets the silent
        // share.
        share.stopAnswering();
        model = std::make_unique<BrowserModel>(folder);
        table = std::make_unique<FileTableModel>(*model);
        // Two rows are expected, the folder "NAS" and the link "Plan.pdf"; the file inside the
        // share is no entry of this folder. A listing that does not finish in time gives false,
        // and the caller's check fails.
        return QTest::qWaitFor([this] { return !model->loading() && table->rowCount() == 2; }, TestSupport::kPatience);
    }
    QVariant cell(const QString& url, int column, int role = Qt::DisplayRole) const
    {
        // Looks the row up by path at each call, so a test may ask again after the listing has
        // changed and moved the rows.
        return table->index(table->rowOf(url), column).data(role);
    }
};

} // namespace

// The view shows the folder m_root through m_model. The helpers below turn names into rows and
// rows into points, so the tests need not know pixel positions.
class tst_DetailsView : public QObject {
    Q_OBJECT

    QString m_root;
    // The view is built on a reference to the model, so the model has to exist first and go last;
    // cleanup resets them in that order.
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<DetailsView> m_view;

    // Gives viewport coordinates, as the mouse helpers need them. For a row scrolled out of sight
    // the point lies outside the viewport, so tests on long lists scroll to the row first.
    QPoint rowPoint(int row, int column = FileTableModel::NameColumn) const
    {
        return m_view->visualRect(m_view->tableModel()->index(row, column)).center();
    }
    // Goes by full path and by the present order, so it has to be asked again after a sort or
    // reload.
    int rowNamed(const QString& name) const
    {
        return m_view->tableModel()->rowOf(Paths::appending(m_root, name));
    }
    // Reads the model's selection, not the table's: a test using it checks that the view's gesture
    // has reached the model.
    QSet<int> selectedRows() const
    {
        QSet<int> rows;
        const FileTableModel& table = *m_view->tableModel();
        for (const QString& url : m_model->selection())
            rows.insert(table.rowOf(url));
        return rows;
    }
    // A point of the empty space below the rows.
    QPoint emptySpace() const { return {m_view->viewport()->width() / 2, m_view->viewport()->height() - 10}; }
    // Covers both states without a frame: no rubber band created yet, and one that exists but is
    // hidden.
    bool frameShown() const
    {
        const auto* band = m_view->viewport()->findChild<QRubberBand*>();
        return band && band->isVisible();
    }
    // Clicks the middle of the section, away from its edges, where a press would take hold of the
    // resize handle instead of sorting. The position is the visible one, so a moved or scrolled
    // header is still hit.
    void clickHeader(int column)
    {
        QHeaderView* header = m_view->horizontalHeader();
        const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
    }

private Q_SLOTS:
    // The six entries are listed as Ordner (0), a.png (1), b.pdf (2), Datei9.txt (3), Datei10.txt
    // (4) and gross.bin (5). Several tests below use these row numbers directly, so a changed or
    // added entry shifts their expected values.
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("details"));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("Datei10.txt"),
                                       QStringLiteral("Datei9.txt"), QStringLiteral("b.pdf"), QStringLiteral("a.png")});
        // Its 5000 bytes make it the first file when sorting by falling size, and give the size
        // column a known text.
        TestSupport::writeFile(Paths::appending(m_root, QStringLiteral("gross.bin")), QByteArray(5000, 'x'));
        m_model = std::make_unique<BrowserModel>(m_root);
        m_view = std::make_unique<DetailsView>(*m_model);
        m_view->resize(900, 500);
        m_view->show();
        // Row rectangles and mouse events need a window that is really laid out, so no test starts
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view goes before the model it refers to; the other way round it would be left with a
        // dangling reference while being destroyed.
        m_view.reset();
        m_model.reset();
    }

    // The tester listens to the table's signals during each step below and reports a broken row or
    // index rule as a test failure. The steps therefore cover the ways the rows change: sorting,
    // searching, leaving a folder, returning and reloading.
    void itemModelPassesTheTester()
    {
        QAbstractItemModelTester tester(m_view->tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setSortOrder({{SortComparator::Key::size, Qt::DescendingOrder}});
        m_model->setSearchText(QStringLiteral("Datei"));
        // The search runs on after setSearchText returns; waiting lets its results pass through
        // the tester before the search is cleared.
        QTRY_VERIFY(!m_model->searching());
        m_model->setSearchText(QString());
        m_model->navigate(Paths::appending(m_root, QStringLiteral("Ordner")));
        m_model->goBack();
        TestSupport::writeFile(Paths::appending(m_root, QStringLiteral("neu.txt")));
        m_model->reload();
        // Six entries from init and the new file make seven, which also shows that going back has
        // returned to the first folder.
        QCOMPARE(m_view->tableModel()->rowCount(), 7);
    }

    // As the pane narrows the kind column goes first, then the date; name and size remain even at
    // 300 pixels. The hidden columns are listed in column order, because the test gathers them
    // that way.
    void columnsFitThePane_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("hidden");
        QTest::newRow("breiter Bereich") << 1200 << QList<int>{};
        QTest::newRow("schmaler Bereich") << 520 << QList<int>{};
        QTest::newRow("zu schmal für den Typ") << 430 << QList<int>{FileTableModel::KindColumn};
        QTest::newRow("zu schmal für Typ und Datum")
            << 300 << QList<int>{FileTableModel::ModifiedColumn, FileTableModel::KindColumn};
    }

    void columnsFitThePane()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, hidden);
        m_view->resize(width, 500);
        QHeaderView* header = m_view->horizontalHeader();
        // Sums the visible sections only; a hidden column is noted and skipped, since it takes no
        // room and its minimum width does not apply.
        int total = 0;
        QList<int> hiddenNow;
        for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
            if (header->isSectionHidden(column)) {
                hiddenNow.append(column);
                continue;
            }
            const auto& sizes = FileTableModel::columns().at(static_cast<size_t>(column));
            // A column that cannot have its minimum has to be hidden, not squeezed below it.
            QVERIFY(header->sectionSize(column) >= sizes.minimumWidth);
            // The kind column may grow for its longest text, the date to show it in
            // full; the others stay within their ideal widths.
            if (column == FileTableModel::SizeColumn)
                QVERIFY(header->sectionSize(column) <= sizes.idealWidth);
            total += header->sectionSize(column);
        }
        QCOMPARE(hiddenNow, hidden);
        // No sideways scrolling: the name takes what is left.
        QCOMPARE(total, m_view->viewport()->width());
        if (!hidden.contains(FileTableModel::ModifiedColumn)) {
            // A sample with two digits in day, month, hour and minute, so it is as long as a date
            // text gets. The section has to be wider than the bare text, because the cell needs
            // some margin.
            const QString date = FileTableModel::dateText(QDateTime(QDate(2000, 12, 28), QTime(20, 58)));
            QVERIFY(header->sectionSize(FileTableModel::ModifiedColumn) > m_view->fontMetrics().horizontalAdvance(date));
        }
        if (width == 1200) {
            // Room for the longest kind, "Einfaches Textdokument", in full.
            const QModelIndex text = m_view->tableModel()->index(m_view->tableModel()->rowOf(Paths::appending(m_root, QStringLiteral("Datei9.txt"))),
                                                                 FileTableModel::KindColumn);
            QCOMPARE(text.data().toString(), QStringLiteral("Einfaches Textdokument"));
            // The 8 pixels stand for the cell's margin: a section exactly as wide as the text
            // would still cut it short.
            QVERIFY(header->sectionSize(FileTableModel::KindColumn)
                    >= m_view->fontMetrics().horizontalAdvance(text.data().toString()) + 8);
            // Widening the kind column must not be paid for by the name: with 1200 pixels there is
            // room for both.
            QVERIFY(header->sectionSize(FileTableModel::NameColumn) >= FileTableModel::columns().at(0).idealWidth);
        }
    }

    void rowsFollowTheDisplayOrder()
    {
        // Compares the table with the model's own order first; the checks after it then pin down
        // what that order is.
        QCOMPARE(rowNames(*m_view->tableModel()), names(m_model->displayedItems()));
        // Folders first, numbers in names by value.
        QCOMPARE(rowNames(*m_view->tableModel()).mid(0, 3),
                 (QStringList{QStringLiteral("Ordner"), QStringLiteral("a.png"), QStringLiteral("b.pdf")}));
        // Compared as plain text, "Datei10" would come before "Datei9", since '1' sorts before
        // '9'; by value 9 comes before 10.
        QVERIFY(rowNames(*m_view->tableModel()).indexOf(QStringLiteral("Datei9.txt"))
                < rowNames(*m_view->tableModel()).indexOf(QStringLiteral("Datei10.txt")));
    }

    // The sort order is a list of two keys, and a click moves the clicked one to the front. Traced
    // here: size up with name second, then size down, then name up with size down second. Current
    // folder and selection must come through all three clicks unchanged.
    void headerClickChangesTheSortOrderOnly()
    {
        m_model->setSelection({Paths::appending(m_root, QStringLiteral("b.pdf"))});
        const QString current = m_model->current();
        clickHeader(FileTableModel::SizeColumn);
        QCOMPARE(m_model->sortOrder().first(), (SortComparator{SortComparator::Key::size, Qt::AscendingOrder}));
        // The key that was in front drops to second place instead of being lost, so it still
        // decides between equal sizes.
        QCOMPARE(m_model->sortOrder().size(), 2);
        QCOMPARE(rowNames(*m_view->tableModel()), names(m_model->displayedItems()));
        QCOMPARE(m_view->horizontalHeader()->sortIndicatorSection(), int(FileTableModel::SizeColumn));

        clickHeader(FileTableModel::SizeColumn);
        QCOMPARE(m_model->sortOrder().first(), (SortComparator{SortComparator::Key::size, Qt::DescendingOrder}));
        QCOMPARE(m_view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Row 0 is still the folder, as folders stay in front for a falling sort as well; the
        // biggest file therefore stands in row 1.
        QCOMPARE(rowNames(*m_view->tableModel()).at(1), QStringLiteral("gross.bin"));

        // The name column comes back to the front with the direction it had.
        clickHeader(FileTableModel::NameColumn);
        QCOMPARE(m_model->sortOrder(), (SortOrder{{SortComparator::Key::name, Qt::AscendingOrder},
                                                  {SortComparator::Key::size, Qt::DescendingOrder}}));
        QCOMPARE(m_model->current(), current);
        QCOMPARE(selectedNames(*m_model), QSet<QString>{QStringLiteral("b.pdf")});
        // The row of b.pdf moves with each sort, so the table has to select it anew at its new
        // place, and once only.
        QCOMPARE(m_view->selectionModel()->selectedRows().size(), 1);
    }

    // The rows used are a.png (1), b.pdf (2) and Datei9.txt (3). The Shift-click selects 1 to 3,
    // the Strg-click takes 2 out again, and the model has to follow after each step.
    void selectingRowsUpdatesTheModel()
    {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(rowNamed(QStringLiteral("a.png"))));
        QCOMPARE(selectedNames(*m_model), QSet<QString>{QStringLiteral("a.png")});
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          rowPoint(rowNamed(QStringLiteral("Datei9.txt"))));
        QCOMPARE(selectedNames(*m_model),
                 (QSet<QString>{QStringLiteral("a.png"), QStringLiteral("b.pdf"), QStringLiteral("Datei9.txt")}));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowPoint(rowNamed(QStringLiteral("b.pdf"))));
        QCOMPARE(selectedNames(*m_model), (QSet<QString>{QStringLiteral("a.png"), QStringLiteral("Datei9.txt")}));
        // An arrow key without modifiers replaces the two selected rows by a single one.
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(m_model->selection().size(), 1);
    }

    // The opposite direction: the model's selection is set and the table has to take it over,
    // without a click that could have set both.
    void modelSelectionShowsInTheTable()
    {
        m_model->setSelection({Paths::appending(m_root, QStringLiteral("Ordner")),
                               Paths::appending(m_root, QStringLiteral("gross.bin"))});
        QSet<int> rows;
        // selectedRows lists a row only if its cells are selected in each column, so a
        // half-selected row would be missing here.
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
            rows.insert(index.row());
        QCOMPARE(rows, (QSet<int>{rowNamed(QStringLiteral("Ordner")), rowNamed(QStringLiteral("gross.bin"))}));
        // A new listing keeps the selection.
        m_model->reload();
        QCOMPARE(m_view->selectionModel()->selectedRows().size(), 2);
        QCOMPARE(m_model->selection().size(), 2);
        m_model->setSelection({});
        // An empty selection has to reach the table as well, not only new entries.
        QVERIFY(m_view->selectionModel()->selectedRows().isEmpty());
    }

    // A right press on an unselected row must leave the selection alone, though a table view would
    // normally select that row. Press and release are sent first without a menu, then the menu is
    // asked for at the same point.
    void rightClickKeepsTheSelection()
    {
        const QString a = Paths::appending(m_root, QStringLiteral("a.png"));
        const QString b = Paths::appending(m_root, QStringLiteral("b.pdf"));
        m_model->setSelection({a, b});
        const QPoint point = rowPoint(rowNamed(QStringLiteral("Ordner")));
        QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, point);
        QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, point);
        QCOMPARE(m_model->selection(), (QSet<QString>{a, b}));

        // The menu is the clicked folder's alone.
        const QStringList texts = TestSupport::contextMenuTexts(m_view->viewport(), point);
        // The entry belongs to a folder's menu; the selected a.png and b.pdf are files, so the
        // menu cannot have been built from the selection.
        QVERIFY(texts.contains(QStringLiteral("An Schnellzugriff anheften")));
        QCOMPARE(m_model->selection(), (QSet<QString>{a, b}));
    }

    // While its menu is open, a row outside the selection is outlined: the menu acts on
    // it, which the selection does not show.
    void theMenusRowIsOutlinedMeanwhile()
    {
        const QString a = Paths::appending(m_root, QStringLiteral("a.png"));
        m_model->setSelection({a});
        // Starts at -2, which is neither a row nor the -1 for no outline, so a menu that did not
        // open cannot pass for a result.
        int outlined = -2;
        const QPoint point = rowPoint(rowNamed(QStringLiteral("Ordner")));
        TestSupport::whileContextMenuShown(m_view->viewport(), point, [&] { outlined = m_view->menuRow(); });
        QCOMPARE(outlined, rowNamed(QStringLiteral("Ordner")));
        // The outline lasts as long as the menu: once it has closed, no row is marked.
        QCOMPARE(m_view->menuRow(), -1);

        // A selected row needs no outline: the menu acts on the selection.
        const QPoint selected = rowPoint(rowNamed(QStringLiteral("a.png")));
        TestSupport::whileContextMenuShown(m_view->viewport(), selected, [&] { outlined = m_view->menuRow(); });
        QCOMPARE(outlined, -1);
    }

    // The keys move the current row as in every file list; Shift extends from where
    // the selection started.
    void keysMoveTheCurrentRow_data()
    {
        // Rows run from 0 to 5. They all fit into the view, so a page down from row 0 ends at 5
        // and a page up from row 4 at 0. With Shift the start row stays selected: Shift+End from 2
        // gives 2, 3, 4 and 5.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selected");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Pfeil runter") << 1 << int(Qt::Key_Down) << none << 2 << QList<int>{2};
        QTest::newRow("Pfeil hoch") << 2 << int(Qt::Key_Up) << none << 1 << QList<int>{1};
        QTest::newRow("Pos1") << 3 << int(Qt::Key_Home) << none << 0 << QList<int>{0};
        QTest::newRow("Ende") << 1 << int(Qt::Key_End) << none << 5 << QList<int>{5};
        QTest::newRow("Bild runter") << 0 << int(Qt::Key_PageDown) << none << 5 << QList<int>{5};
        QTest::newRow("Bild hoch") << 4 << int(Qt::Key_PageUp) << none << 0 << QList<int>{0};
        QTest::newRow("Umschalt+Pfeil runter") << 1 << int(Qt::Key_Down) << shift << 2 << QList<int>{1, 2};
        QTest::newRow("Umschalt+Ende") << 2 << int(Qt::Key_End) << shift << 5 << QList<int>{2, 3, 4, 5};
        QTest::newRow("Umschalt+Pos1") << 2 << int(Qt::Key_Home) << shift << 0 << QList<int>{0, 1, 2};
    }

    void keysMoveTheCurrentRow()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, current);
        QFETCH(QList<int>, selected);
        // The expected rows in the data hold for six entries only, so a changed folder fails here
        // and not with a puzzling row number.
        QCOMPARE(m_view->tableModel()->rowCount(), 6);
        const auto urlAt = [this](int row) { return m_view->tableModel()->item(row).url(); };
        // The start row is set through the model alone. The key can only move on from there if the
        // view also makes that row its current one and the start for Shift.
        m_model->setSelection({urlAt(start)});
        m_view->setFocus();
        QTest::keyClick(m_view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_view->currentIndex().row(), current);
        QSet<QString> expected;
        for (const int row : selected)
            expected.insert(urlAt(row));
        QCOMPARE(m_model->selection(), expected);
    }

    // A folder the pane moves to starts at the top, whatever the one before showed;
    // back and forward show a folder scrolled as it was left.
    void eachFolderStartsAtTheTop()
    {
        // Both folders hold far more rows than 300 pixels can show (151 entries above, 150 below),
        // so each has a scroll position of its own to keep or lose.
        const QString parent = TestSupport::makeFolder(QStringLiteral("lang"));
        QStringList entries{QStringLiteral("Unterordner/")};
        for (int i = 0; i < 150; ++i) {
            entries.append(QStringLiteral("Datei %1.txt").arg(i));
            entries.append(QStringLiteral("Unterordner/Datei %1.txt").arg(i));
        }
        TestSupport::makeTree(parent, entries);
        BrowserModel model(Paths::appending(parent, QStringLiteral("Unterordner")));
        DetailsView view(model);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(bar->value() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Kept to recognise the place again when going back; the check before it makes sure it
        // differs from the top.
        const int bottom = bar->value();

        // The parent is entered for the first time and must not take over the position at the
        // bottom. Going back then restores that position, and going forward gives 0, since the
        // parent was left at its top.
        model.goUp();
        QCOMPARE(model.current(), parent);
        QCOMPARE(bar->value(), 0);
        model.goBack();
        QCOMPARE(bar->value(), bottom);
        model.goForward();
        QCOMPARE(bar->value(), 0);
        // A new listing of the folder shown keeps the place.
        bar->setValue(bar->maximum() / 2);
        // A place in the middle tells keeping the position apart from a jump to the top or to the
        // end.
        const int middle = bar->value();
        model.reload();
        QCOMPARE(bar->value(), middle);
    }

    // Notches that arrive together scroll the rows once, as far as they would one by one.
    void wheelNotchesArrivingTogetherScrollOnce()
    {
        const QString folder = folderOfFiles(QStringLiteral("rad"), 300);
        BrowserModel model(folder);
        DetailsView view(model);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.tableModel()->rowCount(), 300);
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const QPointF inside = view.viewport()->rect().center();
        // The event is posted, not sent, so several can wait in the queue together before the view
        // handles the first. The queue owns and deletes it. A delta of 120 is one notch of an
        // ordinary wheel, negative for scrolling down.
        const auto notch = [&] {
            QCoreApplication::postEvent(view.viewport(),
                                        new QWheelEvent(inside, view.viewport()->mapToGlobal(inside), QPoint(),
                                                        QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                                        Qt::NoScrollPhase, false));
        };
        notch();
        QTRY_VERIFY(bar->value() > 0);
        // Measured with a single notch instead of assumed, since the distance depends on row
        // height and the system's wheel settings.
        const int oneNotch = bar->value();
        bar->setValue(0);

        // Created after the bar is back at 0, so that reset is not among the moves counted.
        QSignalSpy moves(bar, &QScrollBar::valueChanged);
        for (int i = 0; i < 5; ++i)
            notch();
        // Five notches go five times as far as one, but not past the end of the list.
        QTRY_COMPARE(bar->value(), std::min(5 * oneNotch, bar->maximum()));
        // Five notches handled one by one would reach the same place with five changes; the single
        // signal shows that they were added up first.
        QCOMPARE(moves.count(), 1);
    }

    // A folder too big to be read at once arrives from a worker; reloads of it, with
    // the same entries or one more, keep the selection and the place in the list.
    void aBigFolderKeepsSelectionAndPlaceOverReloads()
    {
        // With 200 entries more than are read at once, the model is still loading when its
        // constructor returns, which the next check relies on.
        const QString folder = folderOfFiles(QStringLiteral("gross"), PaneListing::kReadAtOnce + 200);
        BrowserModel model(folder);
        QVERIFY(model.loading());
        DetailsView view(model);
        // Attached while the table is still waiting, so the arrival of the rows is checked as
        // well, not only the reloads.
        QAbstractItemModelTester tester(view.tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!model.loading());
        QCOMPARE(view.tableModel()->rowCount(), PaneListing::kReadAtOnce + 200);

        const QString chosen = Paths::appending(folder, QStringLiteral("Datei 700.txt"));
        model.setSelection({chosen});
        view.scrollTo(view.tableModel()->index(view.tableModel()->rowOf(chosen), 0));
        QScrollBar* bar = view.verticalScrollBar();
        // The place has to be above 0, or a list that jumped to the top on reload would pass
        // unnoticed.
        const int place = bar->value();
        QVERIFY(place > 0);

        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.reload();
        // The reloaded folder has the same entries, so neither the row count nor the names tell
        // when the new listing is in; only the signal does.
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QCOMPARE(model.selection(), QSet<QString>{chosen});
        QVERIFY(view.selectionModel()->isRowSelected(view.tableModel()->rowOf(chosen)));
        QCOMPARE(bar->value(), place);

        // The new name sorts after the "Datei" names, so no row above the visible ones is added
        // and the scroll value may stay exactly the same.
        TestSupport::writeFile(Paths::appending(folder, QStringLiteral("Zusatz.txt")));
        model.reload();
        QTRY_COMPARE(view.tableModel()->rowCount(), PaneListing::kReadAtOnce + 201);
        QCOMPARE(model.selection(), QSet<QString>{chosen});
        QVERIFY(view.selectionModel()->isRowSelected(view.tableModel()->rowOf(chosen)));
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(bar->value(), place);
    }

    // A big folder's rows arrive from a worker into a view already shown: the vertical
    // scroll bar that comes with them narrows the columns without a horizontal one
    // showing for a moment (each change of shape would paint the rows once more).
    void aBigFolderArrivesInItsFinalShape()
    {
        // The view first shows the parent, which holds a single folder and needs no scroll bar.
        // The vertical bar therefore appears only with the rows of "Viele", the moment this test
        // is about.
        const QString parent = TestSupport::makeFolder(QStringLiteral("ankunft"));
        QStringList entries;
        for (int i = 0; i < PaneListing::kReadAtOnce + 200; ++i)
            entries.append(QStringLiteral("Viele/Datei %1.txt").arg(i));
        TestSupport::makeTree(parent, entries);
        const QString folder = Paths::appending(parent, QStringLiteral("Viele"));
        BrowserModel model(parent);
        DetailsView view(model);
        view.resize(600, 300);
        view.show();
        // The window's activation repaints the rows (the selection's colour follows it):
        // it comes before the listing, not among the paints counted.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QScrollBar* vertical = view.verticalScrollBar();
        QScrollBar* horizontal = view.horizontalScrollBar();
        QVERIFY(!horizontal->isVisible());
        ShowCounter sideways;
        horizontal->installEventFilter(&sideways);
        // Set up before navigating, so the first paint of the arriving rows is already counted;
        // the view's own delegate goes on drawing them.
        PaintCounter names(view.itemDelegateForColumn(FileTableModel::NameColumn));
        view.setItemDelegateForColumn(FileTableModel::NameColumn, &names);

        model.navigate(folder);
        QVERIFY(model.loading());
        QTRY_VERIFY(!model.loading());
        QTRY_VERIFY(vertical->isVisible());
        QHeaderView* header = view.horizontalHeader();
        // The viewport has lost the width of the vertical bar, and the columns together have to be
        // exactly as wide as what is left.
        QTRY_COMPARE(header->length(), view.viewport()->width());
        QCOMPARE(horizontal->maximum(), 0);
        // The bar being hidden now would not be enough: the count also catches one that was shown
        // briefly and hidden again.
        QCOMPARE(sideways.shown, 0);
        // The rows are painted once: not again for the narrower columns.
        QTRY_VERIFY(names.firstRowPainted > 0);
        // Lets repaints that are still queued run before the count is compared; without these
        // turns a second paint could come after the check and go unseen.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(names.firstRowPainted, 1);
    }

    // Selecting everything, all but a few, or a stretch by Shift in a big folder: the
    // table shows exactly the model's selection, held as a few runs of rows rather
    // than a range per row (each paint and each change looks at every range).
    void aBigSelectionIsAFewRuns_data()
    {
        // The limits come from 1250 rows. Inverting a selection of each fiftieth row (0, 50 …
        // 1200, so 25 rows) leaves 25 runs, within the limit of 26. Taking row 7 out of everything
        // leaves 0 to 6 and 8 to 1249, two runs.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("mostRanges");
        QTest::newRow("alles auswählen") << QStringLiteral("alles") << 1;
        QTest::newRow("Auswahl umkehren") << QStringLiteral("umkehren") << 26;
        QTest::newRow("alles, eine Zeile mit Strg abgewählt") << QStringLiteral("alles ohne eine") << 2;
        QTest::newRow("Umschalt+Ende") << QStringLiteral("Umschalt+Ende") << 2;
        QTest::newRow("Umschalt+Klick") << QStringLiteral("Umschalt+Klick") << 2;
        QTest::newRow("Rahmen beim Blättern") << QStringLiteral("Rahmen") << 1;
    }

    void aBigSelectionIsAFewRuns()
    {
        QFETCH(QString, way);
        QFETCH(int, mostRanges);
        constexpr int count = 1250;
        const QString folder = folderOfFiles(QStringLiteral("viele"), count);
        BrowserModel model(folder);
        DetailsView view(model);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!model.loading());
        const FileTableModel& table = *view.tableModel();
        QCOMPARE(table.rowCount(), count);
        // Scrolls the row into view before asking for its rectangle: a click at a point outside
        // the viewport would not reach it.
        const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
            view.scrollTo(table.index(row, 0));
            QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers,
                              view.visualRect(table.index(row, FileTableModel::NameColumn)).center());
        };

        QSet<int> expected;
        if (way == u"alles") {
            model.selectAll();
            for (int row = 0; row < count; ++row)
                expected.insert(row);
        } else if (way == u"umkehren") {
            // The inverted set is worked out here from the table's rows and handed over as loose
            // paths without any order. The table has to find the runs in it by itself.
            QSet<QString> some;
            for (int row = 0; row < count; row += 50)
                some.insert(table.item(row).url());
            model.setSelection(some);
            QSet<QString> inverted;
            for (int row = 0; row < count; ++row) {
                if (!some.contains(table.item(row).url())) {
                    inverted.insert(table.item(row).url());
                    expected.insert(row);
                }
            }
            model.setSelection(inverted);
        } else if (way == u"alles ohne eine") {
            model.selectAll();
            clickRow(7, Qt::ControlModifier);
            for (int row = 0; row < count; ++row) {
                if (row != 7)
                    expected.insert(row);
            }
        } else if (way == u"Umschalt+Ende") {
            // The click makes row 3 the start of the stretch, and Shift+End extends it to row
            // 1249.
            clickRow(3, {});
            QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
            for (int row = 3; row < count; ++row)
                expected.insert(row);
        } else if (way == u"Rahmen") {
            // A frame from the room right of the columns, the rows scrolled down under a
            // pointer that stands still (away from the edges, where they would scroll by
            // themselves).
            QHeaderView* header = view.horizontalHeader();
            // The name column is made narrow so that there is room to the right of the last
            // column. A press there meets no cell, which the check below confirms, and so begins a
            // frame at the height of row 2.
            header->resizeSection(FileTableModel::NameColumn, 150);
            const QPoint start(header->length() + 10, view.visualRect(table.index(2, 0)).center().y());
            QVERIFY(!view.indexAt(start).isValid());
            const QPoint pointer(view.autoScrollMargin() * 2, view.viewport()->height() - view.autoScrollMargin() * 2);
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
            TestSupport::moveHeld(view.viewport(), pointer);
            // Only the contents move, not the pointer. The frame's start has to stay with row 2 as
            // it scrolls out of sight, so the frame grows with the scrolling.
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            // The row now under the pointer is the frame's last one. Being beyond 1000, it shows
            // that the selection also covers rows that were never on screen together.
            const int last = view.rowAt(pointer.y());
            QVERIFY(last > 1000);
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pointer);
            for (int row = 2; row <= last; ++row)
                expected.insert(row);
        } else {
            clickRow(2, {});
            clickRow(count - 1, Qt::ShiftModifier);
            for (int row = 2; row < count; ++row)
                expected.insert(row);
        }

        // The model is compared by path and the table by row, each with the same expected rows, so
        // neither side can be wrong unnoticed.
        QSet<QString> expectedUrls;
        for (const int row : std::as_const(expected))
            expectedUrls.insert(table.item(row).url());
        QCOMPARE(model.selection(), expectedUrls);
        QSet<int> shown;
        for (int row = 0; row < count; ++row) {
            if (view.selectionModel()->isRowSelected(row))
                shown.insert(row);
        }
        QCOMPARE(shown, expected);
        // The right rows alone are not enough: held as one range per row they would pass the
        // checks above and fail here.
        QVERIFY2(view.selectionModel()->selection().size() <= mostRanges,
                 qPrintable(QStringLiteral("%1 ranges").arg(view.selectionModel()->selection().size())));
    }

    // A drag on empty space draws a frame that selects the rows it touches while the
    // button is held, in place of the selection before; the frame goes with the release.
    void aFrameOnEmptySpaceSelectsTheRowsItTouches()
    {
        // The rows fill only the upper part of the view, so the point from emptySpace lies below
        // row 5. A frame drawn upwards from there to row n touches the rows n to 5.
        QWidget* viewport = m_view->viewport();
        const int count = m_view->tableModel()->rowCount();
        QCOMPARE(count, 6);
        QVERIFY(!m_view->indexAt(emptySpace()).isValid());
        m_model->setSelection({Paths::appending(m_root, QStringLiteral("Ordner"))});
        QTest::mousePress(viewport, Qt::LeftButton, {}, emptySpace());
        // The press alone clears the old selection; the frame appears only with the first real
        // move.
        QVERIFY(m_model->selection().isEmpty());
        QVERIFY(!frameShown());

        TestSupport::moveHeld(viewport, rowPoint(3, FileTableModel::KindColumn));
        QVERIFY(frameShown());
        QCOMPARE(selectedRows(), (QSet<int>{3, 4, 5}));
        QCOMPARE(m_view->selectionModel()->selectedRows().size(), 3);
        // Back down: the rows the frame leaves are no longer selected.
        TestSupport::moveHeld(viewport, rowPoint(5));
        // The frame's rows are worked out anew at each move, not added up: coming back from row 3
        // to row 5 drops 3 and 4.
        QCOMPARE(selectedRows(), QSet<int>{5});
        TestSupport::moveHeld(viewport, rowPoint(1, FileTableModel::SizeColumn));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(1, FileTableModel::SizeColumn));
        QVERIFY(!frameShown());
        QCOMPARE(selectedRows(), (QSet<int>{1, 2, 3, 4, 5}));
        // Rows 1 to 5 form one stretch and are held as one range, also after the frame has grown
        // and shrunk.
        QCOMPARE(m_view->selectionModel()->selection().size(), 1);

        // A click on empty space clears the selection; one that shook a little draws no frame.
        QTest::mousePress(viewport, Qt::LeftButton, {}, emptySpace());
        // One pixel in each direction is less than the distance from which the platform takes a
        // move for a drag.
        TestSupport::moveHeld(viewport, emptySpace() + QPoint(1, -1));
        QVERIFY(!frameShown());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, emptySpace() + QPoint(1, -1));
        QVERIFY(m_model->selection().isEmpty());
    }

    // With Strg the frame's rows are toggled into the selection as it stood at the press.
    void ctrlTogglesTheFramesRowsIntoTheSelection()
    {
        // Row 0 is selected first. The frame over 4 and 5 adds both, giving 0, 4 and 5. The next
        // one covers 3 to 5: it adds 3 and takes 4 and 5 out again, which leaves 0 and 3.
        QWidget* viewport = m_view->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(0));
        TestSupport::dragWithin(viewport, emptySpace(), rowPoint(4), Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QSet<int>{0, 4, 5}));
        TestSupport::dragWithin(viewport, emptySpace(), rowPoint(3), Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QSet<int>{0, 3}));
        QCOMPARE(m_view->selectionModel()->selection().size(), 2);
        // A Strg-click on empty space keeps the selection.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, emptySpace());
        QCOMPARE(selectedRows(), (QSet<int>{0, 3}));
    }

    // A press on a row's icon or name still selects the row and drags it, and draws no
    // frame.
    void aPressOnARowsNameStillDragsIt_data()
    {
        QTest::addColumn<bool>("onIcon");
        QTest::newRow("auf dem Namen") << false;
        QTest::newRow("auf dem Symbol") << true;
    }
    void aPressOnARowsNameStillDragsIt()
    {
        QFETCH(bool, onIcon);
        const int row = rowNamed(QStringLiteral("b.pdf"));
        const QRect grip = m_view->dragArea(row);
        // Both points lie just inside the area that drags the row: 4 pixels from its left edge on
        // the icon, 3 from its right edge on the name.
        const QPoint from = onIcon ? QPoint(grip.left() + 4, grip.center().y()) : QPoint(grip.right() - 3, grip.center().y());
        QCOMPARE(TestSupport::draggedNames(m_view->viewport(), from), QStringList{QStringLiteral("b.pdf")});
        QVERIFY(!frameShown());
        // The press has selected the row it drags, and the drag leaves that selection in place.
        QCOMPARE(selectedRows(), QSet<int>{row});
    }

    // In a folder whose rows fill the view, a drag from a row beside its icon and name
    // draws a frame as on empty space, selecting the rows it touches (with Strg: toggled
    // into the selection); a click there without a drag selects the row.
    void aDragBesideARowsNameDrawsAFrame_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("selected");
        // Rows 0 and 3 are selected before the drag from row 2 to row 5. Without a modifier, and
        // here with Shift too, the frame's rows replace them. With Strg they are toggled: 2, 4 and
        // 5 come in, 3 goes out and 0 stays.
        const QList<int> framed{2, 3, 4, 5};
        QTest::newRow("neben dem Namen") << int(FileTableModel::NameColumn) << 0 << framed;
        QTest::newRow("Spalte Typ") << int(FileTableModel::KindColumn) << 0 << framed;
        QTest::newRow("Spalte Größe") << int(FileTableModel::SizeColumn) << 0 << framed;
        QTest::newRow("Umschalt") << int(FileTableModel::ModifiedColumn) << int(Qt::ShiftModifier) << framed;
        QTest::newRow("Strg") << int(FileTableModel::NameColumn) << int(Qt::ControlModifier)
                              << QList<int>{0, 2, 4, 5};
    }
    void aDragBesideARowsNameDrawsAFrame()
    {
        QFETCH(int, column);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, selected);
        const Qt::KeyboardModifiers held(modifiers);
        // Sixty rows are more than 300 pixels can show, so there is no empty space below them and
        // a frame has to start on a row.
        const QString folder = folderOfFiles(QStringLiteral("voll"), 60);
        BrowserModel model(folder);
        DetailsView view(model);
        view.resize(700, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.tableModel()->rowCount(), 60);
        QVERIFY(view.rowAt(view.viewport()->height() - 1) >= 0); // no empty space below the rows
        QWidget* viewport = view.viewport();
        const FileTableModel& table = *view.tableModel();
        // Beside the name, or in the middle of another column.
        const auto besideName = [&](int row) {
            const QRect cell = view.visualRect(table.index(row, column));
            if (column != FileTableModel::NameColumn)
                return cell.center();
            // Twenty pixels past the name is outside the drag area but should still be in the same
            // cell. If the name leaves no such room, the null point returned makes the check on
            // the start point fail.
            const QPoint point(view.dragArea(row).right() + 20, cell.center().y());
            return cell.contains(point) ? point : QPoint();
        };
        const QPoint from = besideName(2);
        QVERIFY(!from.isNull() && !view.dragArea(2).contains(from));
        // Two single-row runs, rows 0 and 3: one outside the coming frame and one inside it, so
        // replacing and toggling give different results.
        model.selectRows(table.rows(), {{0, 0}, {3, 3}});

        QTest::mousePress(viewport, Qt::LeftButton, held, from);
        TestSupport::moveHeld(viewport, besideName(5), held);
        const auto* band = viewport->findChild<QRubberBand*>();
        QVERIFY(band && band->isVisible());
        QSet<QString> expected;
        for (const int row : std::as_const(selected))
            expected.insert(table.item(row).url());
        // Compared before the release as well, since the selection has to follow the frame while
        // the button is held.
        QCOMPARE(model.selection(), expected);
        QTest::mouseRelease(viewport, Qt::LeftButton, held, besideName(5));
        QVERIFY(!band->isVisible());
        QCOMPARE(model.selection(), expected);

        // The same spot without a move: the press must end as an ordinary click that selects row
        // 7, not as an empty frame that clears everything.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, besideName(7));
        QCOMPARE(model.selection(), QSet<QString>{table.item(7).url()});
        QVERIFY(!band->isVisible());
    }

    void rightClickOnEmptySpaceGivesTheFolderMenu()
    {
        // Five pixels above the lower edge, well below the last of the six rows.
        const QPoint point(20, m_view->viewport()->height() - 5);
        const QStringList texts = TestSupport::contextMenuTexts(m_view->viewport(), point);
        QCOMPARE(texts.first(), QStringLiteral("Ansicht"));
        QVERIFY(texts.contains(QStringLiteral("Aktualisieren")));
    }

    void doubleClickOpens()
    {
        QStringList opened;
        // The handler notes the path instead of opening anything on the desktop, and the one
        // before is returned so that it can be put back at the end.
        const Opener::Handler previous = Opener::setHandler([&opened](const QString& path) { opened.append(path); });
        const int file = rowNamed(QStringLiteral("b.pdf"));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(file));
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(file));
        QCOMPARE(opened, QStringList{Paths::appending(m_root, QStringLiteral("b.pdf"))});

        const int folder = rowNamed(QStringLiteral("Ordner"));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(folder));
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(folder));
        // A folder is entered in the pane itself, so the handler is not called again and its list
        // still holds only the file.
        QCOMPARE(m_model->current(), Paths::appending(m_root, QStringLiteral("Ordner")));
        QCOMPARE(opened.size(), 1);
        Opener::setHandler(previous);
    }

    void deleteMovesTheSelectionToTheTrash()
    {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowPoint(rowNamed(QStringLiteral("b.pdf"))));
        QTest::keyClick(m_view.get(), Qt::Key_Delete);
        // Checked without waiting: the file has to be gone by the time the key press has been
        // handled.
        QVERIFY(!QFile::exists(Paths::appending(m_root, QStringLiteral("b.pdf"))));
        QVERIFY(QFile::exists(Paths::appending(m_root, QStringLiteral("a.png"))));
        QVERIFY(!m_model->errorMessage());
    }

    void rowsDragOutAsFileUrls()
    {
        FileTableModel* table = m_view->tableModel();
        const int a = rowNamed(QStringLiteral("a.png"));
        const int b = rowNamed(QStringLiteral("b.pdf"));
        // Three cells of two rows are handed in, two of them from a.png. The result has one
        // address per row, not per cell. The caller owns the returned data, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(
            table->mimeData({table->index(a, 0), table->index(a, 2), table->index(b, FileTableModel::SizeColumn)}));
        QVERIFY(data);
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(Paths::appending(m_root, QStringLiteral("a.png"))),
                                            QUrl::fromLocalFile(Paths::appending(m_root, QStringLiteral("b.pdf")))}));
    }

    void cellsShowDateKindAndSize()
    {
        FileTableModel* table = m_view->tableModel();
        const int big = rowNamed(QStringLiteral("gross.bin"));
        QCOMPARE(table->index(big, FileTableModel::SizeColumn).data().toString(), QStringLiteral("5 KB"));
        // A folder shows its computed size once the cache has one.
        const QString folder = Paths::appending(m_root, QStringLiteral("Ordner"));
        // The size is worked out in the background, so the test waits for the cache first and then
        // for the cell to pick it up. The empty folder then shows "0 Byte".
        QTRY_VERIFY(FolderSizes::shared().size(folder).has_value());
        QTRY_COMPARE(table->index(rowNamed(QStringLiteral("Ordner")), FileTableModel::SizeColumn).data().toString(),
                     QStringLiteral("0 Byte"));
        QCOMPARE(table->index(rowNamed(QStringLiteral("Ordner")), FileTableModel::KindColumn).data().toString(),
                 QStringLiteral("Ordner"));
        const QDateTime when(QDate(2024, 3, 15), QTime(14, 5));
        QVERIFY(TestSupport::setModified(Paths::appending(m_root, QStringLiteral("b.pdf")), when));
        // The date was changed behind the model's back; the reload makes the table read it again.
        m_model->reload();
        QCOMPARE(table->index(rowNamed(QStringLiteral("b.pdf")), FileTableModel::ModifiedColumn).data().toString(),
                 QStringLiteral("15.03.2024, 14:05"));
        QCOMPARE(FileTableModel::columns().at(FileTableModel::ModifiedColumn).title, QStringLiteral("Änderungsdatum"));
    }

    void namesShowTheirFolderWhileSearching()
    {
        const QString home = KnownFolders::home();
        const QString inHome = TestSupport::makeFolder(QStringLiteral("suche"));
        TestSupport::makeTree(inHome, {QStringLiteral("Unter/Treffer.txt")});
        BrowserModel model(inHome);
        FileTableModel table(model);
        // Outside a search the folder line is empty, since each row lies in the folder shown
        // anyway.
        QCOMPARE(table.index(0, 0).data(FileTableModel::FolderLineRole).toString(), QString());
        model.setSearchText(QStringLiteral("Treffer"));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(table.rowCount(), 1);
        // The home path is cut off and replaced by "~", while the slash after it stays: with a
        // home of /h, the folder /h/suche/Unter reads "~/suche/Unter".
        QCOMPARE(table.index(0, 0).data(FileTableModel::FolderLineRole).toString(),
                 u'~' + Paths::appending(inHome, QStringLiteral("Unter")).mid(home.size()));
        QVERIFY(table.index(0, 0).data(FileTableModel::FolderLineRole).toString().startsWith(QStringLiteral("~/")));
    }

    // The folder where a share that stopped answering is mounted has no date yet: it
    // shows as not known ("–"), not as the first day of the year 1; once the share
    // answers, its date.
    void unknownDateShowsAsNotKnown()
    {
        FolderWithShare scene;
        // Not each machine can mount the share; the test is then skipped with the reason, not
        // failed.
        if (!scene.share.isMounted())
            QSKIP(qPrintable(scene.share.reason()));
        QVERIFY(scene.listedWhileStopped());
        QCOMPARE(scene.cell(scene.mountPoint, FileTableModel::ModifiedColumn).toString(), QStringLiteral("–"));
        // Listing the folder and reading the cell must not have put a single question to the
        // silent share from the window's side, where waiting for an answer would freeze it.
        QCOMPARE(scene.share.askedByWindow(), QStringList());

        scene.share.answerAgain();
        // The entry is filled in without a reload from the test: it is enough that the share
        // answers again.
        QTRY_VERIFY(!scene.table->item(scene.table->rowOf(scene.mountPoint)).unresolved);
        QVERIFY(scene.cell(scene.mountPoint, FileTableModel::ModifiedColumn).toString() != QStringLiteral("–"));
    }

    // A link to a file on a share that stopped answering is a folder „Verknüpfung“
    // until the share answers, then the file, with the file's icon.
    void linkShowsItsFileIconOnceKnown()
    {
        FolderWithShare scene;
        if (!scene.share.isMounted())
            QSKIP(qPrintable(scene.share.reason()));
        QVERIFY(scene.listedWhileStopped());
        IconStore& icons = IconStore::shared();
        // QIcon cannot be compared directly, so the cache key stands in for it: equal keys mean
        // the same icon.
        const auto iconOf = [&scene](const QString& url) {
            return scene.cell(url, FileTableModel::NameColumn, Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        QCOMPARE(scene.cell(scene.link, FileTableModel::KindColumn).toString(), FileItem::linkKind());
        // Still taken for a folder, the link has to carry the icon the store gives for a folder at
        // this path.
        QCOMPARE(iconOf(scene.link), icons.icon(scene.link, true).cacheKey());

        scene.share.answerAgain();
        QTRY_VERIFY(!scene.table->item(scene.table->rowOf(scene.link)).unresolved);
        QVERIFY(!scene.table->item(scene.table->rowOf(scene.link)).isFolder);
        // Makes sure that the two icons differ at all; otherwise the last comparison would also
        // hold if the icon had never changed.
        QVERIFY(icons.icon(scene.link, false).cacheKey() != icons.icon(scene.link, true).cacheKey());
        QCOMPARE(iconOf(scene.link), icons.icon(scene.link, false).cacheKey());
    }
};

// The test class is declared in a source file, not in a header, so the moc output for it has to be
// included after the class.
ORVALIS_TEST_MAIN(tst_DetailsView)
#include "tst_DetailsView.moc"
