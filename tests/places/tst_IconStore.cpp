#include "core/KnownFolders.h"
#include "places/IconStore.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>

class tst_IconStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void symbolNamesMapToThemeIcons_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("theme");
        QTest::newRow("Pfeil") << QStringLiteral("arrow.left") << QStringLiteral("go-previous");
        QTest::newRow("neuer Ordner") << QStringLiteral("folder.badge.plus") << QStringLiteral("folder-new");
        QTest::newRow("gefüllte Form ohne eigenen Eintrag") << QStringLiteral("pin.fill") << QStringLiteral("pin");
        QTest::newRow("unbekannt") << QStringLiteral("gibt.es.nicht") << QString();
        QTest::newRow("Emoji") << QStringLiteral("emoji:🏖️") << QString();
    }
    void symbolNamesMapToThemeIcons()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, theme);
        QCOMPARE(SymbolIcons::themeName(symbol), theme);
    }

    void symbolsAreDrawnFromTheInstalledTheme()
    {
        for (const char16_t* symbol : {u"arrow.left", u"arrow.right", u"arrow.up", u"arrow.clockwise", u"chevron.right",
                                       u"magnifyingglass", u"xmark.circle.fill", u"square.grid.3x3", u"square.grid.2x2",
                                       u"folder.badge.plus", u"pin.fill"}) {
            const QString name = QString::fromUtf16(symbol);
            QVERIFY2(SymbolIcons::canDraw(name), qPrintable(name));
            QVERIFY2(!SymbolIcons::icon(name).pixmap(QSize(16, 16)).isNull(), qPrintable(name));
        }
        QVERIFY(!SymbolIcons::canDraw(QStringLiteral("gibt.es.nicht")));
        QVERIFY(SymbolIcons::icon(QStringLiteral("gibt.es.nicht")).isNull());
    }

    void emojiAreDrawnAsText()
    {
        QCOMPARE(SymbolIcons::emoji(QStringLiteral("emoji:🏖️")), QStringLiteral("🏖️"));
        QCOMPARE(SymbolIcons::emoji(QStringLiteral("emoji:")), QString());
        QVERIFY(!SymbolIcons::emoji(QStringLiteral("folder")));
        QVERIFY(SymbolIcons::canDraw(QStringLiteral("emoji:🏖️")));
        const QImage drawn = SymbolIcons::icon(QStringLiteral("emoji:🏖️")).pixmap(QSize(32, 32)).toImage();
        QCOMPARE(drawn.size(), QSize(32, 32));
        bool painted = false;
        for (int y = 0; y < drawn.height() && !painted; ++y) {
            for (int x = 0; x < drawn.width() && !painted; ++x)
                painted = qAlpha(drawn.pixel(x, y)) > 0;
        }
        QVERIFY(painted);
    }

    void tintedSymbolsTakeTheColour()
    {
        const QImage drawn = SymbolIcons::icon(QStringLiteral("folder"), Qt::red).pixmap(QSize(32, 32)).toImage();
        bool red = false;
        for (int y = 0; y < drawn.height() && !red; ++y) {
            for (int x = 0; x < drawn.width() && !red; ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                red = pixel.alpha() == 255 && pixel.red() == 255 && pixel.green() == 0;
            }
        }
        QVERIFY(red);
    }

    void everyEntryHasAnIcon()
    {
        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        IconStore store(defaults);
        const QString folder = TestSupport::makeFolder(QStringLiteral("icons"));
        for (const auto& [name, isFolder] : {std::pair{u"Bericht.pdf", false}, std::pair{u"Foto.JPG", false},
                                             std::pair{u"ohne Endung", false}, std::pair{u"x.unbekannt", false},
                                             std::pair{u"Ordner", true}}) {
            const QIcon icon = store.icon(Paths::appending(folder, QString::fromUtf16(name)), isFolder);
            QVERIFY(!icon.isNull());
            QVERIFY(!icon.pixmap(QSize(18, 18)).isNull());
            QVERIFY(!icon.pixmap(QSize(128, 128)).isNull());
        }
        QVERIFY(!store.icon(KnownFolders::home(), true).pixmap(QSize(64, 64)).isNull());
        QVERIFY(!store.icon(QStringLiteral("/nirgends/Ordner"), true).pixmap(QSize(64, 64)).isNull());
    }

    // A program's entry in the applications folder shows the program's icon; the same
    // file elsewhere is a file like any other.
    void programEntriesShowTheirProgramsIcon()
    {
        const QString pictures = TestSupport::makeFolder(QStringLiteral("bilder"));
        const QString picture = pictures + QStringLiteral("/notizen.png");
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY(QDir().mkpath(applications));
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Notizen\nExec=true\nIcon=" + QFile::encodeName(picture) + "\n";
        const QString listed = TestSupport::writeFile(applications + QStringLiteral("/org.example.Notizen.desktop"), entry);
        const QString elsewhere = TestSupport::writeFile(pictures + QStringLiteral("/org.example.Notizen.desktop"), entry);

        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        IconStore store(defaults);
        const auto isRed = [&](const QString& url) {
            const QImage drawn = store.icon(url, false).pixmap(QSize(16, 16)).toImage();
            return drawn.pixelColor(8, 8) == QColor(Qt::red);
        };
        QVERIFY(isRed(listed));
        QVERIFY(!isRed(elsewhere));
        QVERIFY(!store.icon(elsewhere, false).isNull());
    }

    void tintIsStoredAndRaisesTheVersion()
    {
        const QString file = TestSupport::makeFolder() + QStringLiteral("/settings.json");
        Defaults defaults(file);
        IconStore store(defaults);
        QCOMPARE(store.tint(), QStringLiteral("system"));
        QSignalSpy version(&store, &IconStore::versionChanged);
        const int before = store.version();
        store.setTint(QStringLiteral("Grün"));
        QCOMPARE(store.version(), before + 1);
        QCOMPARE(version.count(), 1);
        QCOMPARE(defaults.string(QStringLiteral("folderTint")), QStringLiteral("Grün"));
        IconStore again(defaults);
        QCOMPARE(again.tint(), QStringLiteral("Grün"));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_IconStore)
#include "tst_IconStore.moc"
