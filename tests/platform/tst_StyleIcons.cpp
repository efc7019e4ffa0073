#include "platform/StyleIcons.h"
#include "support/WidgetTestMain.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

#include <memory>

// The style's standard icons are read from their files when one is first drawn, not
// when a widget that may show one is made: a window with a menu bar, a tool bar and a
// field with a clear button loads no picture-format plugin (reading any picture file
// makes Qt load them all), and each icon then shows what the style itself gives.
class tst_StyleIcons : public QObject {
    Q_OBJECT

private:
    static int loadedPictureFormats()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return -1;
        return int(maps.readAll().count("/imageformats/"));
    }

private Q_SLOTS:
    void initTestCase() { StyleIcons::install(); }

    // First, before anything of this process has read a picture.
    void aWindowLoadsNoPictureFormat()
    {
        const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
        if (plugins.entryList(QDir::Files).isEmpty())
            QSKIP("no picture-format plugins installed");
        QCOMPARE(loadedPictureFormats(), 0);
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("Datei"));
        window.addToolBar(QStringLiteral("Werkzeuge"))->addAction(QStringLiteral("Neuer Ordner"));
        auto* field = new QLineEdit(&window);
        field->setClearButtonEnabled(true);
        window.setCentralWidget(field);
        window.resize(900, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.grab().isNull());
        QCOMPARE(loadedPictureFormats(), 0);
    }

    void iconIsTheStylesOwn_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("direction"); // 0: no option
        QTest::newRow("Überlauf der Menüleiste") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << 0;
        QTest::newRow("Überlauf, von rechts nach links")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::RightToLeft);
        QTest::newRow("Überlauf, von links nach rechts")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::LeftToRight);
        QTest::newRow("Überlauf senkrecht") << int(QStyle::SP_ToolBarVerticalExtensionButton) << 0;
        QTest::newRow("Löschknopf im Feld") << int(QStyle::SP_LineEditClearButton) << 0;
        QTest::newRow("Warnung") << int(QStyle::SP_MessageBoxWarning) << 0;
        QTest::newRow("Fenster schließen") << int(QStyle::SP_TitleBarCloseButton) << 0;
        QTest::newRow("kein Symbol des Stils") << int(QStyle::SP_CustomBase) + 7 << 0;
    }

    void iconIsTheStylesOwn()
    {
        QFETCH(int, which);
        QFETCH(int, direction);
        const auto pixmap = QStyle::StandardPixmap(which);
        QStyleOption option;
        option.direction = Qt::LayoutDirection(direction);
        const QStyleOption* given = direction ? &option : nullptr;
        // The same style, made anew, without the wrapper.
        const auto* wrapper = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(wrapper);
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(wrapper->baseStyle()->name()));
        QVERIFY(plain);
        const QIcon expected = plain->standardIcon(pixmap, given);
        const QIcon deferred = QApplication::style()->standardIcon(pixmap, given);
        QCOMPARE(deferred.isNull(), expected.isNull());
        QCOMPARE(deferred.availableSizes(), expected.availableSizes());
        for (const int side : {8, 16, 20, 32, 64}) {
            const QSize size(side, side);
            QCOMPARE(deferred.actualSize(size), expected.actualSize(size));
            QCOMPARE(deferred.pixmap(size).toImage(), expected.pixmap(size).toImage());
            QCOMPARE(deferred.pixmap(size, QIcon::Disabled).toImage(), expected.pixmap(size, QIcon::Disabled).toImage());
        }
    }
};

ORVALIS_TEST_MAIN(tst_StyleIcons)
#include "tst_StyleIcons.moc"
