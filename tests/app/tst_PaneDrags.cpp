/*
 * Drags entries out of a pane with the mouse and compares the carried names, order included, with
 * the expected list, once for the details view and once for the icons view. Each data row gets its
 * own folder and model. The test puts the selection into the model, builds one view over that
 * model, asks the view where the starting entry lies and drags from there.
 */
#include "app/pane/DetailsView.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "platform/Paths.h"
#include "support/PaneMouse.h"
#include "support/WidgetTestMain.h"

#include <QApplication>

#include <memory>

// Both views of a pane drag alike: a drag from a selected entry carries the whole
// selection in the order the pane shows it, a drag from any other entry that entry
// alone.
class tst_PaneDrags : public QObject {
    Q_OBJECT

    QString m_root;
    std::unique_ptr<BrowserModel> m_model;

    QString url(const QString& name) const { return Paths::appending(m_root, name); }

private Q_SLOTS:
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("ziehen"));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                       QStringLiteral("c.txt"), QStringLiteral("Datei10.txt"),
                                       QStringLiteral("Datei9.txt")});
        m_model = std::make_unique<BrowserModel>(m_root);
    }
    // The view is local to the test function and holds on to the model, so it is already gone when
    // the model is destroyed here.
    void cleanup() { m_model.reset(); }

    void dragsCarryTheSelection_data()
    {
        QTest::addColumn<bool>("icons");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("carried");
        for (const bool icons : {false, true}) {
            // Both passes add rows with the same wording; the prefix keeps their names apart and
            // tells which view failed.
            const QString view = icons ? QStringLiteral("Symbole: ") : QStringLiteral("Details: ");
            // The pane lists folders first, then names with numbers by value.
            QTest::newRow(qPrintable(view + QStringLiteral("markierter Eintrag nimmt die ganze Auswahl mit")))
                << icons
                << QStringList{QStringLiteral("Datei10.txt"), QStringLiteral("a.txt"), QStringLiteral("Ordner")}
                << QStringLiteral("Datei10.txt")
                << QStringList{QStringLiteral("Ordner"), QStringLiteral("a.txt"), QStringLiteral("Datei10.txt")};
            QTest::newRow(qPrintable(view + QStringLiteral("einzeln markiert")))
                << icons << QStringList{QStringLiteral("b.txt")} << QStringLiteral("b.txt")
                << QStringList{QStringLiteral("b.txt")};
            QTest::newRow(qPrintable(view + QStringLiteral("unmarkierter Eintrag geht allein")))
                << icons << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}
                << QStringLiteral("Datei9.txt") << QStringList{QStringLiteral("Datei9.txt")};
            QTest::newRow(qPrintable(view + QStringLiteral("nichts markiert")))
                << icons << QStringList() << QStringLiteral("Ordner") << QStringList{QStringLiteral("Ordner")};
        }
    }
    void dragsCarryTheSelection()
    {
        QFETCH(bool, icons);
        QFETCH(QStringList, selected);
        QFETCH(QString, from);
        QFETCH(QStringList, carried);
        // A set keeps no order, so the order in which a data row lists its selection is lost here.
        // Datei10.txt, a.txt, Ordner must still come out as Ordner, a.txt, Datei10.txt, an order
        // only the pane can supply.
        QSet<QString> selection;
        for (const QString& name : selected)
            selection.insert(url(name));
        m_model->setSelection(selection);

        std::unique_ptr<QAbstractScrollArea> view;
        if (icons) {
            // Set before the view is built; the details branch keeps the mode a new model starts
            // with.
            m_model->setViewMode(ViewMode::icons);
            view = std::make_unique<IconsView>(*m_model);
        } else {
            view = std::make_unique<DetailsView>(*m_model);
        }
        view->resize(800, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QPoint point;
        if (auto* grid = qobject_cast<IconsView*>(view.get())) {
            const QList<FileItem> items = m_model->displayedItems();
            const auto found = std::find_if(items.cbegin(), items.cend(),
                                            [&](const FileItem& item) { return item.name == from; });
            QVERIFY(found != items.cend());
            // The position in the displayed items serves as the tile index, so both must follow
            // the same order. Datei9.txt comes after Ordner, a.txt, b.txt and c.txt, which gives
            // index 4.
            point = grid->tileRect(int(found - items.cbegin())).center();
        } else {
            auto* table = qobject_cast<DetailsView*>(view.get());
            const int row = table->tableModel()->rowOf(url(from));
            QVERIFY(row >= 0);
            // A row drags from its icon and name; beside them a drag draws a frame.
            point = table->dragArea(row).center();
        }
        // The point is relative to the viewport, not to the view's outer frame.
        QCOMPARE(TestSupport::draggedNames(view->viewport(), point), carried);
    }
};

ORVALIS_TEST_MAIN(tst_PaneDrags)
#include "tst_PaneDrags.moc"
