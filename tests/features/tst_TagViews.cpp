/*
 * Tests the tag menu and the tag dots against the colours and tags the core reports. Tests that
 * trigger a menu entry find it by its visible text, then check the tags read back from real files,
 * the symbol the entry carries afterwards and the number of change callbacks. The dots need no
 * files: they are checked by size and by painting them into an image and reading single pixels.
 * init() runs before each test, so a folder without user xattrs skips the painting test too.
 */
#include "core/FileTags.h"
#include "features/TagDots.h"
#include "features/TagMenu.h"
#include "platform/TagAttribute.h"
#include "support/WidgetTestMain.h"

#include <QImage>
#include <QPainter>

namespace {

QAction* actionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QString symbolOf(QMenu& menu, const QString& tag)
{
    // The tag has to be the text of an entry, since a text without one yields nullptr from
    // actionNamed().
    return actionNamed(menu, tag)->property(TagMenu::kSymbolProperty).toString();
}

QColor centreOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    // Samples 3 pixels left of and 3 below the middle, which is (5, 11) in a 16 x 16 image. The
    // point has to lie inside the filled circle for the colour comparison to hold.
    return image.pixelColor(image.width() / 2 - 3, image.height() / 2 + 3);
}

} // namespace

class tst_TagViews : public QObject {
    Q_OBJECT

    QString m_folder;

private Q_SLOTS:
    void init()
    {
        m_folder = TestSupport::makeFolder(QStringLiteral("markierungen"));
        if (!TestSupport::supportsUserXattrs(m_folder))
            QSKIP("the file system of the temporary folder keeps no user xattrs (user.xdg.tags cannot be stored)");
    }

    void menuLayout()
    {
        TagMenu menu({}, {});
        QCOMPARE(menu.title(), QStringLiteral("Markierung"));
        QStringList texts;
        // A separator has no text to compare, so it is turned into a dash; this also pins its
        // place after the seventh tag.
        for (QAction* action : menu.actions())
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(texts, (QStringList{"Rot", "Orange", "Gelb", "Grün", "Blau", "Lila", "Grau", "—",
                                     "Alle Markierungen entfernen"}));
        // No items never count as carrying a tag.
        for (const FileTags::Tag& tag : FileTags::all())
            QCOMPARE(symbolOf(menu, tag.name), QStringLiteral("circle.fill"));
    }

    // One item tagged "Rot", one not: choosing "Rot" adds it to the second; then both
    // carry it and the entry shows the check mark; choosing it again removes it.
    void choosingATagTogglesIt()
    {
        const QString first = TestSupport::writeFile(m_folder + QStringLiteral("/eins.txt"));
        const QString second = TestSupport::writeFile(m_folder + QStringLiteral("/zwei.txt"));
        QVERIFY(TagAttribute::write(first, {QStringLiteral("Rot")}).ok());
        int changes = 0;
        TagMenu menu({first, second}, [&] { ++changes; });
        QCOMPARE(symbolOf(menu, QStringLiteral("Rot")), QStringLiteral("circle.fill"));

        // Only one of the two files carries the tag, so this counts as not set and adds it. The
        // first file must still list "Rot" once, not twice.
        actionNamed(menu, QStringLiteral("Rot"))->trigger();
        QCOMPARE(changes, 1);
        QCOMPARE(FileTags::tags(first), QStringList{"Rot"});
        QCOMPARE(FileTags::tags(second), QStringList{"Rot"});
        QCOMPARE(symbolOf(menu, QStringLiteral("Rot")), QStringLiteral("checkmark.circle.fill"));
        // A second menu on the same files shows that the check mark follows from the stored tags
        // and not just from the state of the menu that was clicked.
        TagMenu fresh({first, second}, {});
        QCOMPARE(symbolOf(fresh, QStringLiteral("Rot")), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(symbolOf(fresh, QStringLiteral("Blau")), QStringLiteral("circle.fill"));

        actionNamed(menu, QStringLiteral("Rot"))->trigger();
        QCOMPARE(changes, 2);
        QCOMPARE(FileTags::tags(first), QStringList());
        QCOMPARE(FileTags::tags(second), QStringList());
    }

    void entriesShowTheTagColour()
    {
        TagMenu menu({}, {});
        for (const FileTags::Tag& tag : FileTags::all())
            QCOMPARE(centreOf(actionNamed(menu, tag.name)->icon()), tag.color);
    }

    void removeAllTakesEveryTag()
    {
        const QString file = TestSupport::writeFile(m_folder + QStringLiteral("/a.txt"));
        // "Projekt Alpha" has no entry of its own in the menu, so removing all must also take tags
        // the menu does not offer.
        QVERIFY(TagAttribute::write(file, {QStringLiteral("Projekt Alpha"), QStringLiteral("Grün")}).ok());
        int changes = 0;
        TagMenu menu({file}, [&] { ++changes; });
        QCOMPARE(symbolOf(menu, QStringLiteral("Grün")), QStringLiteral("checkmark.circle.fill"));
        actionNamed(menu, QStringLiteral("Alle Markierungen entfernen"))->trigger();
        QCOMPARE(changes, 1);
        QCOMPARE(FileTags::tags(file), QStringList());
        QCOMPARE(symbolOf(menu, QStringLiteral("Grün")), QStringLiteral("circle.fill"));
    }

    // Six tags: four dots, in order, and a tooltip that names all six.
    void dotsShowTheFirstFour()
    {
        // "Red" is expected to be painted in the colour of "Rot", while the tooltip keeps the name
        // as it was given.
        const QStringList tags{"Rot", "Projekt", "Blau", "Red", "Grün", "Gelb"};
        TagDots dots(tags);
        QCOMPARE(dots.toolTip(), QStringLiteral("Rot, Projekt, Blau, Red, Grün, Gelb"));
        // Dots are 9 wide and neighbours overlap by 3: four of them take 36 - 9 = 27, a single one
        // 9.
        QCOMPARE(dots.sizeHint(), QSize(4 * 9 - 3 * 3, 9));
        QCOMPARE(TagDots(QStringList{"Rot"}).sizeHint(), QSize(9, 9));

        // Drawn into room for six, at four times the size.
        QImage image(QSize(6 * 9, 9) * 4, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; the alpha check at the end needs a transparent
        // start.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(4, 4);
        TagDots::paint(painter, QRectF(0, 0, 6 * 9, 9), tags, Qt::white);
        painter.end();
        // Each dot's visible middle: dot i starts at 6 * i and the next covers from 6 * (i + 1).
        const QList<QColor> expected{FileTags::color(QStringLiteral("Rot")), FileTags::color(QStringLiteral("Projekt")),
                                     FileTags::color(QStringLiteral("Blau")), FileTags::color(QStringLiteral("Rot"))};
        for (int i = 0; i < 4; ++i) {
            // The first three dots show only 6 of their 9 units, so their visible middle is 3 in;
            // the last is whole, so its middle is 4.5 in. This gives x = 3, 9, 15 and 22.5, or
            // pixels 12, 36, 60 and 90 at four times the size.
            const qreal x = i < 3 ? 6 * i + 3 : 6 * i + 4.5;
            QCOMPARE(image.pixelColor(int(x * 4), int(4.5 * 4)), expected.at(i));
        }
        // Nothing beyond the fourth dot.
        QCOMPARE(image.pixelColor(29 * 4, image.height() / 2).alpha(), 0);
        // Were these two colours equal, the pixel checks could not tell the first dot from the
        // second.
        QVERIFY(FileTags::color(QStringLiteral("Projekt")) != FileTags::color(QStringLiteral("Rot")));
    }
};

ORVALIS_TEST_MAIN(tst_TagViews)
#include "tst_TagViews.moc"
