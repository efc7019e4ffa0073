/*
 * Checks which picture IconStore hands out for a path, comparing rendered pixels instead of icon
 * names. Tests put a Defaults on a settings path and a store on top, then hold pictureOf() of the
 * store's icon against a reference picture or, for caching, against a picture or cache key taken
 * earlier. The store keeps an icon per URL, so the order of asking, writing and assigning a tint
 * decides what a test sees. The mount table used by Volumes is shared by the whole process and is
 * reset by cleanup().
 */
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "places/FolderColors.h"
#include "places/FolderIconRenderer.h"
#include "places/IconStore.h"
#include "platform/CustomFolderIcon.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "support/RowDates.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// One flat colour is enough: the custom picture is compared by pixels, so it only has to look
// unlike the drawn and theme folders for a mix-up to show.
const QColor kCustomColour(0xd0, 0x20, 0xd0);

// Size and pixel format are fixed here because QImage comparison takes both into account; without
// the conversion two equal-looking icons could compare as different.
QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Square and smaller than the 512 by 512 to which expectedPicture() scales it. The flat fill means
// that scaling in either direction leaves the colour unchanged.
QImage customPicture()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(kCustomColour);
    return image;
}

// Which picture an icon shows, told by what it should be: "custom", "drawn:<colour>|<symbol>",
// "theme:<icon name>".
QImage expectedPicture(const QString& source)
{
    // Enlarged before it becomes an icon, because QIcon does not scale a plain pixmap up; at 512
    // by 512 the 48 by 48 request always shrinks.
    if (source == u"custom")
        return pictureOf(QIcon(QPixmap::fromImage(customPicture().scaled(512, 512))));
    if (source.startsWith(u"drawn:")) {
        // "drawn:" is six characters, so "drawn:Blau|doc.fill" gives "Blau" and "doc.fill", while
        // "drawn:Blau|" gives "Blau" and an empty part that becomes "no symbol". The bar must be
        // there even without a symbol, since the second part is read unconditionally.
        const QStringList parts = source.mid(6).split(u'|');
        const std::optional<QString> symbol = parts.at(1).isEmpty() ? std::nullopt : std::optional(parts.at(1));
        // The colour is dereferenced without a check, so a "drawn:" source may only name a colour
        // FolderColors knows. The "Magenta" rows therefore expect "theme:" sources.
        return pictureOf(FolderIconRenderer::icon(*FolderColors::color(parts.at(0)), symbol, std::nullopt));
    }
    // "theme:" is six characters as well, so the same cut leaves the icon name: "theme:user-home"
    // becomes "user-home". A source that is neither "custom" nor "drawn:" ends up here, whatever
    // its prefix.
    return pictureOf(SymbolIcons::fullColour(QIcon::fromTheme(source.mid(6))));
}

// Only the path is put together here; no file is written. Tests that expect the initial tint
// "system" depend on no settings being stored at this path yet.
QString makeSettings()
{
    return TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json");
}

} // namespace

// Tests create their own Defaults and IconStore, so cached icons do not travel from one test to
// the next. Files on disk and the process-wide mount table can, which is why some tests carry a
// scope guard.
class tst_IconStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check failed, so
    // the table set by a network row cannot make a later row's folder count as remote.
    void cleanup() { Volumes::setMountTableFile({}); }

    // What an entry shows, by tint, volume, custom icon, standard folder and kind.
    void iconSources_data()
    {
        QTest::addColumn<QString>("tint");
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("entry"); // "Ordner", "Dokumente", "Downloads", "Home", "Datei"
        QTest::addColumn<QString>("source");

        QTest::newRow("Blau, lokal, Ordner") << "Blau" << false << false << "Ordner" << "drawn:Blau|";
        QTest::newRow("Blau, lokal, Dokumente") << "Blau" << false << false << "Dokumente" << "drawn:Blau|doc.fill";
        QTest::newRow("Blau, lokal, Downloads")
            << "Blau" << false << false << "Downloads" << "drawn:Blau|arrow.down.circle.fill";
        QTest::newRow("Blau, lokal, Home") << "Blau" << false << false << "Home" << "drawn:Blau|house.fill";
        QTest::newRow("Blau, lokal, eigenes Symbol") << "Blau" << false << true << "Ordner" << "custom";
        QTest::newRow("Blau, lokal, Dokumente mit eigenem Symbol") << "Blau" << false << true << "Dokumente" << "custom";
        // On a network volume the custom icon is passed over even though it lies in the folder;
        // the tinted folder is drawn as if there were none.
        QTest::newRow("Blau, Netz, eigenes Symbol") << "Blau" << true << true << "Ordner" << "drawn:Blau|";
        QTest::newRow("Blau, Netz, Dokumente mit eigenem Symbol")
            << "Blau" << true << true << "Dokumente" << "drawn:Blau|doc.fill";
        QTest::newRow("Blau, lokal, Datei") << "Blau" << false << false << "Datei" << "theme:application-pdf";
        QTest::newRow("Blau, Netz, Datei") << "Blau" << true << false << "Datei" << "theme:application-pdf";
        QTest::newRow("Grün, lokal, Ordner") << "Grün" << false << false << "Ordner" << "drawn:Grün|";
        QTest::newRow("System, lokal, Ordner") << "system" << false << false << "Ordner" << "theme:folder";
        QTest::newRow("System, lokal, Dokumente") << "system" << false << false << "Dokumente"
                                                  << "theme:folder-documents";
        QTest::newRow("System, lokal, Home") << "system" << false << false << "Home" << "theme:user-home";
        QTest::newRow("System, lokal, eigenes Symbol") << "system" << false << true << "Ordner" << "custom";
        QTest::newRow("System, Netz, eigenes Symbol") << "system" << true << true << "Ordner" << "theme:folder";
        // With the theme's own folders a network volume also loses the standard folder's icon:
        // plain "folder" instead of "folder-documents". The tinted row above keeps its doc.fill
        // symbol in the same place.
        QTest::newRow("System, Netz, Dokumente") << "system" << true << false << "Dokumente" << "theme:folder";
        QTest::newRow("System, lokal, Datei") << "system" << false << false << "Datei" << "theme:application-pdf";
        // A stored colour name that is not known behaves like "system": custom icons still win,
        // standard folders get their theme icon and network folders the plain one.
        QTest::newRow("unbekannte Farbe, lokal, eigenes Symbol") << "Magenta" << false << true << "Ordner" << "custom";
        QTest::newRow("unbekannte Farbe, lokal, Dokumente")
            << "Magenta" << false << false << "Dokumente" << "theme:folder-documents";
        QTest::newRow("unbekannte Farbe, Netz, Ordner") << "Magenta" << true << false << "Ordner" << "theme:folder";
    }
    void iconSources()
    {
        QFETCH(QString, tint);
        QFETCH(bool, network);
        QFETCH(bool, custom);
        QFETCH(QString, entry);
        QFETCH(QString, source);

        QString url;
        if (entry == u"Dokumente")
            url = KnownFolders::documents();
        else if (entry == u"Downloads")
            url = KnownFolders::downloads();
        else if (entry == u"Home")
            url = KnownFolders::home();
        else
            url = TestSupport::makeFolder(QStringLiteral("Ordner"));
        // "Datei" has no standard folder, so it took the last branch above; the folder made there
        // becomes the parent of Bericht.pdf.
        const bool isFolder = entry != u"Datei";
        if (isFolder) {
            // Standard folders need not exist yet in the test's home, and a custom icon can only
            // be written into a folder that does. mkpath() also succeeds when the folder is
            // already there.
            QVERIFY(QDir().mkpath(url));
        } else {
            url = TestSupport::writeFile(url + QStringLiteral("/Bericht.pdf"), "%PDF-1.4");
        }
        // Written before the mount table is switched below, so the folder is prepared first and
        // only then counts as a network folder.
        if (custom)
            QVERIFY(CustomFolderIcon::write(url, customPicture()));
        // Rows share the standard folders, so an icon left in "Dokumente" would turn up in later
        // rows. The guard runs when the row's function is left, also after a failed check; QVERIFY
        // inside the lambda leaves only the lambda.
        const auto removeCustom = qScopeGuard([&] {
            if (custom)
                QVERIFY(CustomFolderIcon::remove(url));
        });
        if (network) {
            const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
            // The second line mounts a cifs share directly on the tested folder, or on the parent
            // when the entry is a file. The root line keeps the rest of the tree on ext4.
            TestSupport::writeFile(table, QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                                         "40 28 0:50 / %1 rw - cifs //nas/Daten rw\n")
                                              .arg(isFolder ? url : Paths::parent(url))
                                              .toUtf8());
            Volumes::setMountTableFile(table);
            // Confirms the premise: if the path still counted as local, a row without a custom
            // icon could pass without having tested the network case.
            QVERIFY(!Volumes::isLocal(url));
        }

        Defaults defaults(makeSettings());
        // Stored before the store is built, so the tint has to be read by the constructor. The
        // check on tint() also shows that an unknown name such as "Magenta" is kept as it was
        // stored.
        defaults.setValue(QStringLiteral("folderTint"), tint);
        IconStore store(defaults);
        QCOMPARE(store.tint(), tint);
        const QIcon icon = store.icon(url, isFolder);
        QVERIFY(!icon.isNull());
        QCOMPARE(pictureOf(icon), expectedPicture(source));
    }

    // A standard folder the desktop does not name is the home folder itself; home
    // keeps its own symbol.
    void homeWinsOverAStandardFolderThatIsHome()
    {
        const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
        // Two spellings of home, with and without the closing slash; both have to be recognised as
        // the home folder.
        TestSupport::writeFile(userDirs, "XDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME\"\n");
        // The file changes what KnownFolders returns for the whole process, so it must be gone
        // before another test asks for a standard folder.
        const auto restore = qScopeGuard([&] { QFile::remove(userDirs); });
        // Confirms that one path now answers to documents, music and home at once; only then does
        // the icon below show which of them wins.
        QCOMPARE(KnownFolders::documents(), KnownFolders::home());
        QCOMPARE(KnownFolders::music(), KnownFolders::home());
        for (const QString& tint : {QStringLiteral("Blau"), QStringLiteral("system")}) {
            Defaults defaults(makeSettings());
            defaults.setValue(QStringLiteral("folderTint"), tint);
            IconStore store(defaults);
            QCOMPARE(pictureOf(store.icon(KnownFolders::home(), true)),
                     expectedPicture(tint == u"Blau" ? QStringLiteral("drawn:Blau|house.fill")
                                                     : QStringLiteral("theme:user-home")));
        }
    }

    // ".directory" may name a theme icon instead of a picture.
    void customThemeIconName()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Themensymbol"));
        // Written by hand because CustomFolderIcon::write() is given a picture, while this case
        // needs a bare icon name.
        TestSupport::writeFile(folder + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=folder-red\n");
        Defaults defaults(makeSettings());
        IconStore store(defaults);
        QVERIFY(IconStore::hasCustomIcon(folder));
        QCOMPARE(pictureOf(store.icon(folder, true)), expectedPicture(QStringLiteral("theme:folder-red")));
        // Assigning a tint makes the store look again, and the named icon must still come before
        // the drawn red folder.
        store.setTint(QStringLiteral("Rot"));
        QCOMPARE(pictureOf(store.icon(folder, true)), expectedPicture(QStringLiteral("theme:folder-red")));
    }

    // Works with QIcon::cacheKey(): equal keys mean the same icon data, not merely equal pixels.
    // Two folders without a symbol and with the same tint must therefore receive one shared icon
    // instead of one drawing each.
    void drawnFoldersAreSharedPerTintAndSymbol()
    {
        Defaults defaults(makeSettings());
        defaults.setValue(QStringLiteral("folderTint"), QStringLiteral("Blau"));
        IconStore store(defaults);
        const QString a = TestSupport::makeFolder(QStringLiteral("a"));
        const QString b = TestSupport::makeFolder(QStringLiteral("b"));
        const QIcon first = store.icon(a, true);
        QCOMPARE(store.icon(b, true).cacheKey(), first.cacheKey());
        // The drawn icon reports exactly one size, 64 by 64.
        QCOMPARE(first.availableSizes(), QList<QSize>{QSize(64, 64)});
        store.setTint(QStringLiteral("Rot"));
        const qint64 red = store.icon(a, true).cacheKey();
        QVERIFY(red != first.cacheKey());
        store.setTint(QStringLiteral("Blau"));
        // Going from Blau to Rot and back returns the very icon of the start, so a change of tint
        // does not throw away folders already drawn in another colour.
        QCOMPARE(store.icon(a, true).cacheKey(), first.cacheKey());
    }

    // None of the entries is created on disk, so the store has only the name and the isFolder flag
    // to go by. The names cover a known ending, one in capitals, no ending, an unknown ending and
    // a folder.
    void everyEntryHasAnIcon()
    {
        Defaults defaults(makeSettings());
        IconStore store(defaults);
        const QString folder = TestSupport::makeFolder(QStringLiteral("icons"));
        for (const auto& [name, isFolder] : {std::pair{u"Bericht.pdf", false}, std::pair{u"Foto.JPG", false},
                                             std::pair{u"ohne Endung", false}, std::pair{u"x.unbekannt", false},
                                             std::pair{u"Ordner", true}}) {
            const QIcon icon = store.icon(Paths::appending(folder, QString::fromUtf16(name)), isFolder);
            QVERIFY(!icon.isNull());
            // An icon that is not null can still yield an empty pixmap, so a small and a large
            // size are rendered too.
            QVERIFY(!icon.pixmap(QSize(18, 18)).isNull());
            QVERIFY(!icon.pixmap(QSize(128, 128)).isNull());
        }
        QVERIFY(!store.icon(KnownFolders::home(), true).pixmap(QSize(64, 64)).isNull());
        // Here even the parent folder does not exist; the store must still answer with something
        // that can be drawn.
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
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Notizen\nExec=true\nIcon=" + Paths::encode(picture) + "\n";
        const QString listed = TestSupport::writeFile(applications + QStringLiteral("/org.example.Notizen.desktop"), entry);
        // Same bytes and same file name as the listed entry, so only the folder can account for a
        // different icon.
        const QString elsewhere = TestSupport::writeFile(pictures + QStringLiteral("/org.example.Notizen.desktop"), entry);

        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        IconStore store(defaults);
        // The picture is solid red, so the centre pixel of a 16 by 16 rendering is enough to
        // recognise it, and a margin around the icon would do no harm.
        const auto isRed = [&](const QString& url) {
            const QImage drawn = store.icon(url, false).pixmap(QSize(16, 16)).toImage();
            return drawn.pixelColor(8, 8) == QColor(Qt::red);
        };
        QVERIFY(isRed(listed));
        QVERIFY(!isRed(elsewhere));
        QVERIFY(!store.icon(elsewhere, false).isNull());

        // A launcher on the desktop marked executable shows its program's icon too.
        const QString launcher = TestSupport::writeFile(
            TestSupport::makeFolder(QStringLiteral("Schreibtisch")) + QStringLiteral("/Notizen.desktop"), entry);
        // The bit is set before the store is first asked about this path; otherwise an icon found
        // without it could already be cached.
        QVERIFY(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(isRed(launcher));
    }

    void tintIsStoredAndRaisesTheVersion()
    {
        const QString file = makeSettings();
        Defaults defaults(file);
        IconStore store(defaults);
        QCOMPARE(store.tint(), QStringLiteral("system"));
        QSignalSpy version(&store, &IconStore::versionChanged);
        // Versions are compared relative to this value, so the test does not depend on where the
        // counter starts.
        const int before = store.version();
        store.setTint(QStringLiteral("Grün"));
        QCOMPARE(store.version(), before + 1);
        QCOMPARE(version.count(), 1);
        QCOMPARE(defaults.string(QStringLiteral("folderTint")), QStringLiteral("Grün"));
        // The same tint again still counts as a change.
        store.setTint(QStringLiteral("Grün"));
        QCOMPARE(store.version(), before + 2);
        QCOMPARE(version.count(), 2);
        // A second store on the same Defaults must find the tint at construction, which shows that
        // setTint() wrote it to the settings and did not just keep it in the first store.
        IconStore again(defaults);
        QCOMPARE(again.tint(), QStringLiteral("Grün"));
    }

    // Whatever setIcon does, the URL it was given is asked afresh and views redraw;
    // another spelling of the same folder keeps its cached icon.
    void setIconDropsTheEntryAndRaisesTheVersion()
    {
        Defaults defaults(makeSettings());
        defaults.setValue(QStringLiteral("folderTint"), QStringLiteral("Blau"));
        IconStore store(defaults);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Symbol"));
        const QString otherSpelling = folder + QStringLiteral("/");
        const QImage plain = pictureOf(store.icon(folder, true));
        // Asked before the icon changes so that the spelling with the closing slash has a cache
        // entry of its own. Without this call the later check on it would be a first look at the
        // folder, not a look into the cache.
        QCOMPARE(pictureOf(store.icon(otherSpelling, true)), plain);

        QSignalSpy version(&store, &IconStore::versionChanged);
        QVERIFY(store.setIcon(customPicture(), folder));
        QCOMPARE(version.count(), 1);
        QVERIFY(IconStore::hasCustomIcon(folder));
        QCOMPARE(pictureOf(store.icon(folder, true)), expectedPicture(QStringLiteral("custom")));
        QCOMPARE(pictureOf(store.icon(otherSpelling, true)), plain);

        // An empty optional removes the custom icon; the picture must return to exactly the one
        // seen before it was set.
        QVERIFY(store.setIcon(std::nullopt, folder));
        QCOMPARE(version.count(), 2);
        QVERIFY(!IconStore::hasCustomIcon(folder));
        QCOMPARE(pictureOf(store.icon(folder, true)), plain);

        // A refused write still drops the entry and raises the version.
        const QString missing = folder + QStringLiteral("/gibt-es-nicht");
        const Expected<void> refused = store.setIcon(customPicture(), missing);
        QVERIFY(!refused);
        QVERIFY(!refused.errorText().isEmpty());
        QCOMPARE(version.count(), 3);
    }

    // The icon is kept in files inside the folder: setting or removing it changes the
    // folder, and a pane listing that folder as a row shows its new date.
    void changedFolderRowShowsItsNewDate_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("Symbol setzen") << false;
        QTest::newRow("Symbol entfernen") << true;
    }
    void changedFolderRowShowsItsNewDate()
    {
        QFETCH(bool, remove);
        Defaults defaults(makeSettings());
        IconStore store(defaults);
        const QString parent = TestSupport::makeFolder(QStringLiteral("oben"));
        const QString folder = parent + QStringLiteral("/Projekt");
        QVERIFY(QDir().mkpath(folder));
        // The removal row needs an icon to remove. It is set before the date is put back, because
        // writing it changes the folder's date.
        if (remove)
            QVERIFY(store.setIcon(customPicture(), folder));
        // A date far in the past cannot be confused with the present, and whole seconds survive
        // being stored on disk and read back unchanged.
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        QVERIFY(TestSupport::setModified(folder, old));
        // Created only after the folder was backdated, so that its row starts with the old date.
        BrowserModel there(parent);
        QCOMPARE(TestSupport::rowDate(there, folder), old);

        QVERIFY(store.setIcon(remove ? std::nullopt : std::optional<QImage>(customPicture()), folder));
        // The date on disk must have moved first. If it still were the old one, the wait below
        // would succeed at once without the row having been updated.
        QVERIFY(TestSupport::dateOnDisk(folder).isValid() && TestSupport::dateOnDisk(folder) != old);
        // The row may follow only after events have been processed, so the comparison is repeated
        // until it holds or the time runs out.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::rowDate(there, folder), TestSupport::dateOnDisk(folder), TestSupport::kPatience);
    }

    // A custom icon written by someone else shows once the tint is assigned again.
    void outsideChangesShowAfterTheTintIsAssigned()
    {
        Defaults defaults(makeSettings());
        IconStore store(defaults);
        const QString folder = TestSupport::makeFolder(QStringLiteral("fremd"));
        const QImage before = pictureOf(store.icon(folder, true));
        QVERIFY(CustomFolderIcon::write(folder, customPicture()));
        // The picture was written past the store, which therefore still answers from its cache.
        QCOMPARE(pictureOf(store.icon(folder, true)), before);
        // The value does not change; the assignment alone makes the store drop its entry, because
        // setTint() does not skip an equal tint.
        store.setTint(store.tint());
        QCOMPARE(pictureOf(store.icon(folder, true)), expectedPicture(QStringLiteral("custom")));
    }
};

// Pixmaps need a GUI application object, hence the GUI variant of the main macro.
ORVALIS_TEST_GUI_MAIN(tst_IconStore)
#include "tst_IconStore.moc"
