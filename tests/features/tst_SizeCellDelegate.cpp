/*
 * Shows a table whose second column is drawn by SizeCellDelegate and checks the text, its place in
 * the cell and when it is redrawn. Sizes of folders come from a FolderSizes cache: a request marks
 * the folder as pending, the result arrives while events are processed, and the delegate then
 * shows the new text. Paint events are counted on the table's viewport, which is where item views
 * draw, to tell whether an arriving size causes a redraw.
 */
#include "core/FileItem.h"
#include "core/FolderSizes.h"
#include "features/SizeCellDelegate.h"
#include "platform/Defaults.h"
#include "support/WidgetTestMain.h"

#include <QStandardItemModel>
#include <QTableView>

#include <memory>

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints itself.
        return false;
    }
};

// The horizontal range of pixels in a row of the image that differ from the background.
std::pair<int, int> inkRange(const QImage& image, const QRect& cell)
{
    // Takes the pixel just inside the top left corner as background, so nothing may be drawn
    // there.
    const QColor background = image.pixelColor(cell.left() + 1, cell.top() + 1);
    int first = -1;
    int last = -1;
    for (int x = cell.left(); x <= cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (image.pixelColor(x, y) != background) {
                // The first differing column is kept, while the last one moves along with each
                // further hit: ink in columns 150 to 190 gives {150, 190}. A blank cell gives {-1,
                // -1}.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

class tst_SizeCellDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<FolderSizes> m_sizes;
    // Row 0 is the folder and row 1 the file; the tests rely on this order. The delegates get
    // pointers into this list, so it must not change while a view is using them.
    QList<FileItem> m_items;
    QString m_folder;

private Q_SLOTS:
    void init()
    {
        m_defaults = std::make_unique<Defaults>(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        m_sizes = std::make_unique<FolderSizes>(*m_defaults);
        m_folder = TestSupport::makeFolder(QStringLiteral("groesse"));
        // Sizes chosen to show the rounding to whole KB: 2500 bytes become "3 KB" and 1500 become
        // "2 KB".
        TestSupport::writeFile(m_folder + QStringLiteral("/Ordner/a"), QByteArray(2500, 'x'));
        TestSupport::writeFile(m_folder + QStringLiteral("/Brief.pdf"), QByteArray(1500, 'x'));
        // The results are dereferenced unchecked, so both entries must have been written before
        // this.
        m_items = {*FileItem::read(m_folder + QStringLiteral("/Ordner")),
                   *FileItem::read(m_folder + QStringLiteral("/Brief.pdf"))};
    }

    void drawsSizesAtTheTrailingEdgeAndFollowsTheCache()
    {
        QStandardItemModel model(2, 2);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        view.setColumnWidth(1, 200);
        auto* delegate = new SizeCellDelegate(
            [this](const QModelIndex& index) { return index.row() < m_items.size() ? &m_items.at(index.row()) : nullptr; },
            &view, *m_sizes);
        view.setItemDelegateForColumn(1, delegate);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QModelIndex folder = model.index(0, 1);
        const QModelIndex file = model.index(1, 1);
        QCOMPARE(delegate->text(file), QStringLiteral("2 KB"));
        // A folder's size is not known from the item itself: the cell stays empty until someone
        // requests it, while the file above needs no request.
        QCOMPARE(delegate->text(folder), QString());

        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        m_sizes->request({m_items.at(0).url()});
        // Still the waiting sign, because no events have been processed since the request.
        QCOMPARE(delegate->text(folder), QStringLiteral("…"));
        QTRY_VERIFY(!m_sizes->isPending(m_items.at(0).url()));
        QCOMPARE(delegate->text(folder), QStringLiteral("3 KB"));
        QTRY_VERIFY(counter.paints > 0); // redrawn when the size arrived

        // The text sits at the right end of the cell, not at its left.
        const QImage image = view.viewport()->grab().toImage();
        const QRect cell = view.visualRect(folder);
        const auto [first, last] = inkRange(image, cell);
        // A blank cell fails here as well, since its first column would be -1.
        QVERIFY(first > cell.left() + cell.width() / 2);
        QVERIFY(last <= cell.right());

        QStyleOptionViewItem option;
        option.palette = view.palette();
        QCOMPARE(SizeCellDelegate::textColor(option), view.palette().color(QPalette::PlaceholderText));
        option.state |= QStyle::State_Selected;
        QCOMPARE(SizeCellDelegate::textColor(option), view.palette().color(QPalette::HighlightedText));
    }

    // Sizes arrive for the folders of every pane: a table showing only files is not
    // painted again for them.
    void rowsOfFilesAreNotRedrawnForSizes()
    {
        QStandardItemModel model(2, 2);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        // Every index is answered with the file, so no row of this table shows the folder whose
        // size is requested below.
        view.setItemDelegateForColumn(
            1, new SizeCellDelegate([this](const QModelIndex&) { return &m_items.at(1); }, &view, *m_sizes));
        view.show();
        // Waits until the window is active, so that the painting caused by showing and activating
        // it is over before counting starts.
        QVERIFY(QTest::qWaitForWindowActive(&view));

        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        m_sizes->request({m_items.at(0).url()});
        QTRY_VERIFY(!m_sizes->isPending(m_items.at(0).url()));
        // A redraw is only posted when a size arrives and painted in a later turn of the event
        // loop. Without these turns a count of 0 would prove nothing.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
    }
};

ORVALIS_TEST_MAIN(tst_SizeCellDelegate)
#include "tst_SizeCellDelegate.moc"
