#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/MenuCapture.h"
#include "support/WidgetTestMain.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>

#include <memory>

class tst_IconsView : public QObject {
    Q_OBJECT

    QString m_root;
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<IconsView> m_view;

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
    void click(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, m_view->tileRect(indexOf(name)).center());
    }
    QPoint background() const { return {m_view->viewport()->width() - 3, m_view->viewport()->height() - 3}; }

private Q_SLOTS:
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("symbole"));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                       QStringLiteral("c.txt"), QStringLiteral("d.txt")});
        m_model = std::make_unique<BrowserModel>(m_root);
        m_model->setViewMode(ViewMode::icons);
        m_model->setIconSize(72);
        m_view = std::make_unique<IconsView>(*m_model);
        m_view->resize(800, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_view.reset();
        m_model.reset();
    }

    void columnsAdaptToTheWidth_data()
    {
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("72, schmal") << 72.0 << 104 << 1 << 104;
        QTest::newRow("72, Platz für zwei") << 72.0 << 216 << 2 << 104;
        QTest::newRow("72, höchstens 132") << 72.0 << 250 << 2 << 121;
        QTest::newRow("72, breit") << 72.0 << 1100 << 9 << 115;
        QTest::newRow("256, eine Spalte") << 256.0 << 400 << 1 << 316;
        QTest::newRow("256, zwei Spalten") << 256.0 << 584 << 2 << 288;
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
        QVERIFY(columnWidth >= iconSize + 32 && columnWidth <= iconSize + 60);
    }

    void thumbnailSizeRoundsUp_data()
    {
        QTest::addColumn<double>("iconSize");
        QTest::addColumn<int>("edge");
        QTest::newRow("40") << 40.0 << 72;
        QTest::newRow("64") << 64.0 << 72;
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
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("b.txt"))});
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, background());
        QVERIFY(m_model->selection().isEmpty());
    }

    void doubleClickOpensOnlyThatEntry()
    {
        QStringList opened;
        const Opener::Handler previous = Opener::setHandler([&opened](const QString& path) { opened.append(path); });
        m_model->setSelection({url(QStringLiteral("a.txt")), url(QStringLiteral("b.txt")), url(QStringLiteral("c.txt"))});
        const QPoint point = m_view->tileRect(indexOf(QStringLiteral("d.txt"))).center();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(opened, QStringList{url(QStringLiteral("d.txt"))});
        QCOMPARE(m_model->selection(), QSet<QString>{url(QStringLiteral("d.txt"))});
        Opener::setHandler(previous);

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
        QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, point);
        QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, point);
        const QStringList texts = TestSupport::contextMenuTexts(m_view->viewport(), point);
        QVERIFY(texts.contains(QStringLiteral("An Schnellzugriff anheften")));
        QCOMPARE(m_model->selection(), selected);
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
        for (int i = 0; i < 60; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 6, 200, 200));
            QVERIFY(image.save(Paths::appending(pictures, QStringLiteral("Bild %1.png").arg(i, 2, 10, QLatin1Char('0')))));
        }
        TestSupport::writeFile(Paths::appending(pictures, QStringLiteral("kaputt.png")), "kein Bild");
        m_model->navigate(pictures);
        m_model->setViewMode(ViewMode::icons);
        m_model->setIconSize(72);
        m_view->resize(500, 300);
        const QString first = Paths::appending(pictures, QStringLiteral("Bild 00.png"));
        const QString last = Paths::appending(pictures, QStringLiteral("Bild 59.png"));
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
