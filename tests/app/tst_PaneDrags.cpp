#include "app/pane/DetailsView.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The names of the files that a drag started with the left button at `from` of
// `widget` carries: the button goes down there and the mouse moves well past the
// drag distance. Empty when no drag starts. The offscreen platform ends a drag at
// once, before its QDrag (a child of the view that started it) is deleted; a
// platform that runs the drag in an event loop of its own is read from there and the
// drag cancelled.
QStringList draggedNames(QWidget* widget, const QPoint& from)
{
    auto carried = std::make_shared<std::optional<QStringList>>();
    const QPointer<QWidget> window(widget->window());
    const std::function<bool()> read = [carried, window] {
        const QList<QDrag*> drags = window ? window->findChildren<QDrag*>() : QList<QDrag*>();
        if (carried->has_value() || drags.isEmpty() || !drags.last()->mimeData())
            return false;
        QStringList names;
        for (const QUrl& url : drags.last()->mimeData()->urls())
            names.append(url.isLocalFile() ? url.fileName() : url.toString());
        *carried = names;
        return true;
    };
    QTimer::singleShot(0, widget, [read] {
        if (read())
            QDrag::cancel();
    });
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(3 * QApplication::startDragDistance() + 10, 0);
    // Item views take the first move for the start of a drag and drag on the next.
    for (int step = 0; step < 2 && !carried->has_value(); ++step) {
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        read();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    return carried->value_or(QStringList());
}

} // namespace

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
    void cleanup() { m_model.reset(); }

    void dragsCarryTheSelection_data()
    {
        QTest::addColumn<bool>("icons");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("carried");
        for (const bool icons : {false, true}) {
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
        QSet<QString> selection;
        for (const QString& name : selected)
            selection.insert(url(name));
        m_model->setSelection(selection);

        std::unique_ptr<QAbstractScrollArea> view;
        if (icons) {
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
            point = grid->tileRect(int(found - items.cbegin())).center();
        } else {
            auto* table = qobject_cast<DetailsView*>(view.get());
            const int row = table->tableModel()->rowOf(url(from));
            QVERIFY(row >= 0);
            point = table->visualRect(table->tableModel()->index(row, FileTableModel::NameColumn)).center();
        }
        QCOMPARE(draggedNames(view->viewport(), point), carried);
    }
};

ORVALIS_TEST_MAIN(tst_PaneDrags)
#include "tst_PaneDrags.moc"
