#include "core/BrowserModel.h"
#include "core/Pins.h"
#include "features/ItemContextMenu.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

namespace {

QStringList texts(const QMenu& menu)
{
    QStringList result;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            result.append(action->text());
    }
    return result;
}

QAction* action(const QMenu& menu, const QString& text)
{
    for (QAction* candidate : menu.actions()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

class tst_ItemContextMenu : public QObject {
    Q_OBJECT

    QString m_root;

private Q_SLOTS:
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("menue"));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("Zweiter/"), QStringLiteral("a.txt")});
    }

    void unlistedItemsGiveTheFolderMenu_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("keine") << QStringList{};
        QTest::newRow("nicht gelistet") << QStringList{QStringLiteral("/gibt/es/nicht")};
    }
    void unlistedItemsGiveTheFolderMenu()
    {
        QFETCH(QStringList, urls);
        BrowserModel model(m_root);
        ItemContextMenu menu(model, QSet<QString>(urls.cbegin(), urls.cend()));
        QCOMPARE(texts(menu),
                 (QStringList{QStringLiteral("Ansicht"), QStringLiteral("Sortieren nach"), QStringLiteral("Aktualisieren")}));
        // "Sortieren nach" replaces the order by one key.
        action(*action(menu, QStringLiteral("Sortieren nach"))->menu(), QStringLiteral("Änderungsdatum"))->trigger();
        QCOMPARE(model.sortOrder(), (SortOrder{{SortComparator::Key::modified, Qt::DescendingOrder}}));
        action(*action(menu, QStringLiteral("Ansicht"))->menu(), QStringLiteral("Größere Symbole"))->trigger();
        QCOMPARE(model.viewMode(), ViewMode::icons);
    }

    void oneFolderCanBePinned()
    {
        BrowserModel model(m_root);
        const QString folder = Paths::appending(m_root, QStringLiteral("Ordner"));
        const bool pinned = Pins::shared().contains(folder);
        ItemContextMenu menu(model, {folder});
        const QString pin = pinned ? QStringLiteral("Vom Schnellzugriff lösen") : QStringLiteral("An Schnellzugriff anheften");
        QCOMPARE(texts(menu), (QStringList{QStringLiteral("Öffnen"), pin, QStringLiteral("Markierung")}));
        action(menu, pin)->trigger();
        QCOMPARE(Pins::shared().contains(folder), !pinned);
        ItemContextMenu again(model, {folder});
        QVERIFY(texts(again).contains(pinned ? QStringLiteral("An Schnellzugriff anheften")
                                             : QStringLiteral("Vom Schnellzugriff lösen")));
    }

    void aFileAndSeveralItemsOfferNoFolderEntries()
    {
        BrowserModel model(m_root);
        ItemContextMenu file(model, {Paths::appending(m_root, QStringLiteral("a.txt"))});
        QCOMPARE(texts(file), (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Markierung")}));
        ItemContextMenu several(model, {Paths::appending(m_root, QStringLiteral("Ordner")),
                                        Paths::appending(m_root, QStringLiteral("a.txt"))});
        QCOMPARE(texts(several), (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Markierung")}));
    }

    void openingTwoFoldersEndsAtTheLastInTheList()
    {
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {Paths::appending(m_root, QStringLiteral("Zweiter")),
                                     Paths::appending(m_root, QStringLiteral("Ordner"))});
        // In the order of the pane's listing, whatever the order of the set.
        QStringList listed;
        for (const FileItem& item : model.items()) {
            if (item.isFolder)
                listed.append(item.url);
        }
        action(menu, QStringLiteral("Öffnen"))->trigger();
        QCOMPARE(model.current(), listed.last());
        model.goBack();
        QCOMPARE(model.current(), listed.first());
    }

    void theOtherPaneOpensAFolder()
    {
        BrowserModel model(m_root);
        BrowserModel other(m_root);
        model.setPartner(&other);
        const QString folder = Paths::appending(m_root, QStringLiteral("Ordner"));
        ItemContextMenu menu(model, {folder});
        QAction* open = action(menu, QStringLiteral("Auf der anderen Seite öffnen"));
        QVERIFY(open);
        open->trigger();
        QCOMPARE(other.current(), folder);
        QCOMPARE(model.current(), m_root);
    }
};

ORVALIS_TEST_MAIN(tst_ItemContextMenu)
#include "tst_ItemContextMenu.moc"
