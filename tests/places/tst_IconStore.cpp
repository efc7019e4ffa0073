#include "core/KnownFolders.h"
#include "places/IconStore.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QSignalSpy>

class tst_IconStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
