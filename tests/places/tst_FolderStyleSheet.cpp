/*
 * Drives the folder look sheet through clicks, keys and the file chooser, and compares the outcome
 * with what FolderIconRenderer draws or with what lands on disk. The logo and picture files are
 * made once in initTestCase and shared, while sheets and target folders are made anew where a test
 * needs them. Chooser answers go through choose(), which waits for the sheet's choiceEnded signal
 * before the test looks at the state. The callback handed to a sheet counts its closings, and
 * cleanup() closes panels left open, so that the next test starts with none.
 */
#include "places/ColourDot.h"
#include "places/FolderColors.h"
#include "places/FolderIconRenderer.h"
#include "places/FolderStyleSheet.h"
#include "places/IconStore.h"
#include "places/LogoStore.h"
#include "places/SymbolGrid.h"
#include "platform/CustomFolderIcon.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/ChooserWindow.h"
#include "support/WidgetTestMain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/mount.h>

namespace {

using Value = std::optional<QString>;

// Qt treats images of different formats as unequal even where their colours match, and a picture
// read back from a file need not have the format it was drawn in. Both sides of a comparison
// therefore pass through here.
QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The fill is needed because a QImage made from a size alone starts with uninitialised pixels.
QImage solid(const QColor& colour, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The icon picture lies inside the folder it belongs to, under one fixed name, so a test can read
// it back or check that it is gone.
QString writtenPicture(const QString& folder)
{
    return Paths::appending(folder, QString::fromLatin1(CustomFolderIcon::kImageName));
}

// The same index serves colorIndex() and the position in dots(): a click on dots().at(3) is
// expected to give colour index 3 and a preview in colourAt(3).
QColor colourAt(int index)
{
    return FolderColors::all().at(index).color;
}

} // namespace

class tst_FolderStyleSheet : public QObject {
    Q_OBJECT

    QString m_pictures;
    QString m_logoFile;
    QString m_pictureFile;

    // Runs a logo or picture choice through the real chooser, answered with path.
    bool choose(FolderStyleSheet& sheet, bool logo, const std::optional<QString>& path)
    {
        // The spy must exist before the chooser opens, or a signal sent while the answer is given
        // would be missed.
        QSignalSpy ended(&sheet, &FolderStyleSheet::choiceEnded);
        logo ? sheet.chooseLogo() : sheet.choosePicture();
        if (!TestSupport::answerChooser(path))
            return false;
        // wait() notices just signals that arrive after it is called, so one already recorded has
        // to be looked for first. A cancelled choice (path is nullopt) must end with the signal
        // too.
        return ended.count() > 0 || ended.wait(TestSupport::kPatience);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pictures = TestSupport::makeFolder(QStringLiteral("bilder"));
        m_logoFile = Paths::appending(m_pictures, QStringLiteral("Logo.png"));
        m_pictureFile = Paths::appending(m_pictures, QStringLiteral("Foto.png"));
        // Both images are twice as wide as high. The picture is also larger than the 512 pixel
        // preview, so that the transitions test sees it scaled down.
        QVERIFY(solid(Qt::red, QSize(64, 32)).save(m_logoFile));
        QVERIFY(solid(Qt::blue, QSize(1024, 512)).save(m_pictureFile));
        TestSupport::useChooserWindowAt(m_pictures);
    }

    void cleanup()
    {
        // A failed check leaves its test early, perhaps with a window still open. Closing may take
        // some turns of the event loop, so the check below is retried until the list is empty.
        for (QWidget* window : OrvalisPanel::openWindows())
            window->close();
        QTRY_VERIFY(OrvalisPanel::openWindows().isEmpty());
    }

    void opensOnYellowWithoutAMark()
    {
        FolderStyleSheet sheet(TestSupport::makeFolder(), {});
        sheet.show();
        QVERIFY(sheet.width() >= 580);
        // A button narrower than its size hint would cut off its text; the message names the
        // button concerned.
        for (const QPushButton* button : sheet.findChildren<QPushButton*>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        QCOMPARE(sheet.colorIndex(), 0);
        QCOMPARE(FolderColors::all().at(0).name, QStringLiteral("Gelb"));
        QCOMPARE(sheet.dots().size(), FolderColors::all().size());
        QVERIFY(sheet.dots().first()->isRinged());
        QCOMPARE(sheet.grid()->height(), 240);
        QCOMPARE(sheet.grid()->selected(), Value()); // "Kein Symbol" is marked
        QCOMPARE(int(sheet.grid()->markedValues().size()), 1);
        // Being the default button is what lets Return apply the choice without a click, see
        // returnAtOnceWritesAYellowFolder.
        QVERIFY(TestSupport::buttonNamed(&sheet, QStringLiteral("Übernehmen"))->isDefault());
        QVERIFY(sheet.findChild<QLabel*>()); // the preview
    }

    // The columns logo and picture tell what the sheet still holds, not what it draws. After
    // "rocket", "logo" both the symbol and the logo are held, but the preview shows the logo
    // alone.
    void transitions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Value>("symbol");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("colour");

        const Value rocket(QStringLiteral("emoji:🚀"));
        QTest::newRow("Logo, dann „Kein Symbol“ verwirft das Logo")
            << QStringList{"logo", "none"} << Value() << false << false << 0;
        QTest::newRow("Symbol, dann Logo: das Symbol bleibt, gezeichnet wird nur das Logo")
            << QStringList{"rocket", "logo"} << rocket << true << false << 0;
        QTest::newRow("ganzes Bild") << QStringList{"rocket", "colour", "picture"} << rocket << false << true << 3;
        // The picture hides the logo without discarding it: choosing a colour afterwards drops the
        // picture, and the logo is there again, now on colour 3.
        QTest::newRow("Farbe nach dem Bild bringt den Ordner zurück")
            << QStringList{"logo", "picture", "colour"} << Value() << true << false << 3;
        QTest::newRow("abgebrochene Auswahl ändert nichts")
            << QStringList{"rocket", "cancelled logo", "cancelled picture"} << rocket << false << false << 0;
        QTest::newRow("eine Datei ohne Bild ändert nichts")
            << QStringList{"rocket", "broken picture"} << rocket << false << false << 0;
    }

    void transitions()
    {
        QFETCH(QStringList, steps);
        QFETCH(Value, symbol);
        QFETCH(bool, logo);
        QFETCH(bool, picture);
        QFETCH(int, colour);

        // The name promises a PNG but the content is text, so the file can be chosen and then
        // yields no image.
        const QString broken = TestSupport::writeFile(Paths::appending(m_pictures, QStringLiteral("kaputt.png")),
                                                      "kein Bild");
        FolderStyleSheet sheet(TestSupport::makeFolder(), {});
        // A new step name in the table needs its own branch here. The steps run on one sheet, so
        // each starts from the state the one before left behind.
        for (const QString& step : std::as_const(steps)) {
            if (step == u"logo")
                QVERIFY(choose(sheet, true, m_logoFile));
            else if (step == u"cancelled logo")
                QVERIFY(choose(sheet, true, std::nullopt));
            else if (step == u"picture")
                QVERIFY(choose(sheet, false, m_pictureFile));
            else if (step == u"cancelled picture")
                QVERIFY(choose(sheet, false, std::nullopt));
            else if (step == u"broken picture")
                QVERIFY(choose(sheet, false, broken));
            else if (step == u"none")
                sheet.pickSymbol(std::nullopt);
            else if (step == u"rocket")
                sheet.pickSymbol(QStringLiteral("emoji:🚀"));
            else if (step == u"colour")
                QTest::mouseClick(sheet.dots().at(3), Qt::LeftButton, {}, sheet.dots().at(3)->rect().center());
        }
        QCOMPARE(sheet.symbol(), symbol);
        QCOMPARE(sheet.logo().has_value(), logo);
        QCOMPARE(sheet.customImage().has_value(), picture);
        QCOMPARE(sheet.colorIndex(), colour);
        // The ring marks a colour that is in use, and a full picture uses none. After "rocket",
        // "colour", "picture" the index is still 3, yet dot 3 has lost its ring.
        for (int i = 0; i < sheet.dots().size(); ++i)
            QCOMPARE(sheet.dots().at(i)->isRinged(), i == colour && !picture);
        // With a logo or a picture no cell is marked, not even "Kein Symbol".
        QCOMPARE(int(sheet.grid()->markedValues().size()), logo || picture ? 0 : 1);

        // The order of the branches is the order of precedence: picture, then logo, then symbol. A
        // picture bypasses the renderer and is scaled from 1024 x 512 to 512 x 256, while a logo
        // is drawn on the folder with no symbol passed along.
        QImage expected;
        if (picture)
            expected = QImage(m_pictureFile).scaled(512, 256);
        else if (logo)
            expected = FolderIconRenderer::image(colourAt(colour), std::nullopt, QImage(m_logoFile), 512);
        else
            expected = FolderIconRenderer::image(colourAt(colour), symbol, std::nullopt, 512);
        QCOMPARE(argb(sheet.preview()), argb(expected));
    }

    void returnAtOnceWritesAYellowFolder()
    {
        const QString folder = TestSupport::makeFolder();
        // An earlier look of the folder does not matter.
        QVERIFY(IconStore::shared().setIcon(solid(Qt::green, QSize(8, 8)), folder));
        int closed = 0;
        FolderStyleSheet sheet(folder, [&closed] { ++closed; });
        sheet.show();
        // Nothing has been picked, so Return applies the starting state: colour 0 without symbol
        // or logo.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(closed, 1);
        QVERIFY(!sheet.isVisible());
        const QImage written(writtenPicture(folder));
        QCOMPARE(argb(written), argb(FolderIconRenderer::image(colourAt(0), std::nullopt, std::nullopt, 512)));
        QVERIFY(IconStore::hasCustomIcon(folder));

        // "Standard wiederherstellen" takes it away again.
        FolderStyleSheet again(folder, [&closed] { ++closed; });
        // This sheet is not shown first; click() works all the same. Restoring has to remove the
        // icon setting as well as the picture file, hence the two checks.
        TestSupport::buttonNamed(&again, QStringLiteral("Standard wiederherstellen"))->click();
        QCOMPARE(closed, 2);
        QVERIFY(!IconStore::hasCustomIcon(folder));
        QVERIFY(!TestSupport::exists(writtenPicture(folder)));
    }

    void returnInTheEmojiFieldOnlyPicks()
    {
        const QString folder = TestSupport::makeFolder();
        int closed = 0;
        FolderStyleSheet sheet(folder, [&closed] { ++closed; });
        sheet.show();
        QLineEdit* field = sheet.grid()->customField();
        field->setFocus();
        field->insert(QStringLiteral("🦊"));
        // The field has to use up this Return itself. If it went on to the default button, the
        // sheet would write the icon and close, and closed would be 1.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sheet.symbol(), Value(QStringLiteral("emoji:🦊")));
        QCOMPARE(closed, 0);
        QVERIFY(!IconStore::hasCustomIcon(folder));
    }

    void refusedWriteShowsTheLineAndKeepsTheChoices()
    {
        // A read-only mount refuses the write whatever the folder's permissions say. Where
        // mounting is not possible, the test is skipped instead of failing.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), MS_RDONLY);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        int closed = 0;
        FolderStyleSheet sheet(volume.path(), [&closed] { ++closed; });
        sheet.show();
        sheet.pickSymbol(QStringLiteral("star"));
        TestSupport::buttonNamed(&sheet, QStringLiteral("Übernehmen"))->click();
        QCOMPARE(closed, 0);
        QVERIFY(sheet.isVisible());
        const QString refused = QStringLiteral("Konnte das Symbol nicht setzen (fehlende Schreibrechte für diesen Ordner?).");
        QCOMPARE(sheet.error(), Value(refused));
        const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
        // The preview is a label as well, so the search goes through all of them for one that is
        // visible and carries the message.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [&](const QLabel* label) { return label->isVisible() && label->text() == refused; }));
        QCOMPARE(sheet.symbol(), Value(QStringLiteral("star")));

        // Writable again, a second "Übernehmen" writes and closes.
        QCOMPARE(::mount(nullptr, Paths::encode(volume.path()).constData(), nullptr, MS_REMOUNT, nullptr), 0);
        TestSupport::buttonNamed(&sheet, QStringLiteral("Übernehmen"))->click();
        QCOMPARE(closed, 1);
        QVERIFY(IconStore::hasCustomIcon(volume.path()));
    }

    void cancelWritesNothing()
    {
        const QString folder = TestSupport::makeFolder();
        int closed = 0;
        FolderStyleSheet sheet(folder, [&closed] { ++closed; });
        sheet.show();
        sheet.pickSymbol(QStringLiteral("star"));
        // With a symbol and a logo both chosen, there is something that could have been written by
        // the time Escape is pressed.
        QVERIFY(choose(sheet, true, m_logoFile));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(closed, 1);
        // Hidden entries are listed too, so a dot file left in the folder would also fail the
        // check.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        FolderStyleSheet other(folder, [&closed] { ++closed; });
        TestSupport::buttonNamed(&other, QStringLiteral("Abbrechen"))->click();
        QCOMPARE(closed, 2);
        QVERIFY(!IconStore::hasCustomIcon(folder));
    }

    void aChoiceAfterTheSheetClosedChangesNothing()
    {
        // The folder may hold logos from earlier tests, so the check is on the difference.
        const int logos = int(QDir(LogoStore::folder()).count());
        auto* sheet = new FolderStyleSheet(TestSupport::makeFolder(), {});
        sheet->chooseLogo();
        PickerView* picker = TestSupport::openChooser();
        QVERIFY(picker);
        // The sheet lives on the heap so that it can go while its chooser is still open. The
        // answer then arrives without a sheet to receive it and must not touch the deleted object.
        delete sheet;
        QVERIFY(TestSupport::answerChooser(m_logoFile));
        // The copy is made all the same; nothing else happens.
        QTRY_COMPARE(int(QDir(LogoStore::folder()).count()), logos + 1);
    }
};

ORVALIS_TEST_MAIN(tst_FolderStyleSheet)
#include "tst_FolderStyleSheet.moc"
