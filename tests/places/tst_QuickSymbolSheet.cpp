/*
 * Checks how logos are stored and how the sheet for a quick access pin changes its symbol, colour
 * or logo. A logo passes through three stages: the chooser gives a file, the store copies it into
 * its own folder under a new name, and the sheet's entry points to the copy. The sheet edits an
 * entry of its own, which reaches the shared pins on "Übernehmen" and is dropped on "Abbrechen".
 * Pins and logo folder outlive a single test, so init() sets the pins anew and cleanup() closes
 * the windows still open.
 */
#include "core/Pins.h"
#include "places/ColourDot.h"
#include "places/FolderColors.h"
#include "places/LogoStore.h"
#include "places/QuickSymbolSheet.h"
#include "places/SymbolGrid.h"
#include "platform/Paths.h"
#include "platform/Thumbnailer.h"
#include "support/Buttons.h"
#include "support/ChooserWindow.h"
#include "support/WidgetTestMain.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

using Value = std::optional<QString>;

QuickEntry pin()
{
    QuickEntry entry;
    entry.name = QStringLiteral("Projekte");
    entry.path = TestSupport::home();
    entry.symbol = QStringLiteral("folder");
    entry.color = QStringLiteral("Blau");
    return entry;
}

QStringList logos()
{
    return QDir(LogoStore::folder()).entryList(QDir::Files);
}

} // namespace

class tst_QuickSymbolSheet : public QObject {
    Q_OBJECT

    QString m_pictures;
    QString m_logoFile;

    // Picks a logo while playing the user: `answer` is the chosen file, or nothing for a cancel.
    // Failures of the helper itself come back as texts and not as nullopt, which would pass for a
    // cancelled pick.
    std::optional<QString> pickThroughChooser(const std::optional<QString>& answer)
    {
        // The pick has to be under way before the chooser can be answered. Its result arrives
        // through the event loop, which qWaitFor keeps running.
        const QFuture<std::optional<QString>> picked = LogoStore::pick();
        if (!TestSupport::answerChooser(answer))
            return QStringLiteral("Auswahl nicht beantwortet");
        if (!QTest::qWaitFor([&] { return picked.isFinished(); }, TestSupport::kPatience))
            return QStringLiteral("keine Antwort");
        return picked.result();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pictures = TestSupport::makeFolder(QStringLiteral("logos"));
        m_logoFile = Paths::appending(m_pictures, QStringLiteral("Firma.png"));
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(m_logoFile));
        TestSupport::useChooserWindowAt(m_pictures);
    }

    void init()
    {
        Pins::shared().setEntries({pin()});
    }

    void cleanup()
    {
        for (QWidget* window : OrvalisPanel::openWindows())
            window->close();
        QTRY_VERIFY(OrvalisPanel::openWindows().isEmpty());
    }

    void storeKeepsTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        // The case of the extension is kept, and a name without one gets png. A dot at the start
        // does not begin an extension, so .logo is stored as png too.
        QTest::newRow("PNG bleibt groß") << QStringLiteral("Logo.PNG") << QStringLiteral("PNG");
        QTest::newRow("ohne Endung: png") << QStringLiteral("Logo") << QStringLiteral("png");
        QTest::newRow("jpeg") << QStringLiteral("Foto.jpeg") << QStringLiteral("jpeg");
        QTest::newRow("Punkt am Anfang") << QStringLiteral(".logo") << QStringLiteral("png");
    }

    void storeKeepsTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        // The length is given because the text holds a zero byte: 20 bytes stand before it, and a
        // plain C string would end there and lose the last two. The bytes are no complete picture,
        // so storing must work without decoding them.
        const QByteArray bytes("\x89PNG beliebige Bytes\0\xff", 22);
        const QString source = TestSupport::writeFile(Paths::appending(m_pictures, name), bytes);
        const std::optional<QString> copy = LogoStore::store(source);
        QVERIFY(copy);
        QCOMPARE(Paths::parent(*copy), LogoStore::folder());
        // The copy is named by an upper-case UUID, in groups of 8, 4, 4, 4 and 12 hex digits,
        // followed by the extension. Of Logo.PNG just the .PNG remains.
        const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.")
                                      + QRegularExpression::escape(extension) + u'$');
        QVERIFY2(form.match(Paths::fileName(*copy)).hasMatch(), qPrintable(*copy));
        QCOMPARE(TestSupport::readFile(*copy), bytes); // byte for byte
    }

    void storeRefusesWhatIsNoFile()
    {
        // Other tests leave copies in the folder, so the count is compared with its own earlier
        // value and not with zero.
        const int before = int(logos().size());
        QCOMPARE(LogoStore::store(m_pictures), std::nullopt);
        QCOMPARE(LogoStore::store(Paths::appending(m_pictures, QStringLiteral("fehlt.png"))), std::nullopt);
        // A pipe named like a picture neither blocks the copy nor the picture's read.
        const QString pipe = Paths::appending(m_pictures, QStringLiteral("Rohr.png"));
        // Opening a pipe for reading normally blocks until someone opens it for writing, and
        // nobody does here. A store() that opened it unchecked would hang the test.
        QCOMPARE(::mkfifo(Paths::encode(pipe).constData(), 0600), 0);
        QCOMPARE(LogoStore::store(pipe), std::nullopt);
        QVERIFY(Thumbnailer::picture(pipe, 64).isNull());
        QFile::remove(pipe);
        QCOMPARE(int(logos().size()), before);
    }

    void folderIsMadeOnEveryRead()
    {
        // The folder goes with all its content, and the next call to folder(), inside the check
        // below, has to bring it back.
        QDir(LogoStore::folder()).removeRecursively();
        QVERIFY(QFileInfo(LogoStore::folder()).isDir());
        QVERIFY(LogoStore::folder().endsWith(QStringLiteral("/Orvalis/Logos")));
    }

    void twoPicksOfOneFileGiveTwoCopies()
    {
        const std::optional<QString> first = pickThroughChooser(m_logoFile);
        const std::optional<QString> second = pickThroughChooser(m_logoFile);
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        QVERIFY(TestSupport::exists(*first));
        QVERIFY(TestSupport::exists(*second));
        QCOMPARE(pickThroughChooser(std::nullopt), std::nullopt); // cancelled
    }

    void layout()
    {
        QuickSymbolSheet sheet(pin(), {});
        QVERIFY(sheet.width() >= 600);
        QCOMPARE(sheet.grid()->height(), 300);
        // Two dots come first, "Standard" and "Bunt", then one for each folder colour, so dot i +
        // 2 stands for colour i.
        QCOMPARE(sheet.dots().size(), 2 + FolderColors::all().size());
        QCOMPARE(sheet.dots().at(0)->toolTip(), QStringLiteral("Standard"));
        QCOMPARE(sheet.dots().at(1)->toolTip(), QStringLiteral("Bunt (Originalfarben)"));
        const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QLabel* label) { return label->text() == QStringLiteral("Symbol für „Projekte“"); }));
        QVERIFY(TestSupport::buttonNamed(&sheet, QStringLiteral("Übernehmen"))->isDefault());
        QCOMPARE(int(sheet.grid()->markedValues().size()), 1); // "folder"
    }

    void dotsRing_data()
    {
        QTest::addColumn<Value>("color");
        QTest::addColumn<int>("ringed"); // -1: none
        QTest::newRow("keine Farbe: Standard") << Value() << 0;
        QTest::newRow("multicolor: Bunt") << Value(QStringLiteral("multicolor")) << 1;
        // Colour 4 sits behind the two leading dots, at 4 + 2 = 6.
        QTest::newRow("Farbname") << Value(FolderColors::all().at(4).name) << 6;
        QTest::newRow("unbekannter Text") << Value(QStringLiteral("Lila-ish")) << -1;
    }

    void dotsRing()
    {
        QFETCH(Value, color);
        QFETCH(int, ringed);
        QuickEntry entry = pin();
        entry.color = color;
        QuickSymbolSheet sheet(entry, {});
        for (int i = 0; i < sheet.dots().size(); ++i)
            QCOMPARE(sheet.dots().at(i)->isRinged(), i == ringed);
        // A tap moves the ring and the colour.
        ColourDot* first = sheet.dots().at(2);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QCOMPARE(sheet.entry().color, Value(FolderColors::all().at(0).name));
        QVERIFY(first->isRinged());
    }

    void logoThenSymbolAndApply()
    {
        int closed = 0;
        // A counter and not a flag, so that closing twice would be noticed as well.
        QuickSymbolSheet sheet(Pins::shared().entries().first(), [&closed] { ++closed; });
        QSignalSpy ended(&sheet, &QuickSymbolSheet::choiceEnded);
        ended.clear();
        // The choice is not finished when this returns; choiceEnded reports the end, and the entry
        // is read after that.
        sheet.chooseLogo();
        QVERIFY(TestSupport::answerChooser(m_logoFile));
        QVERIFY(ended.wait(TestSupport::kPatience));
        QVERIFY(sheet.entry().imagePath);
        QVERIFY(sheet.showsLogo());
        QCOMPARE(sheet.entry().symbol, QStringLiteral("folder")); // kept
        // While a logo is set the grid marks nothing, although the entry still holds its symbol.
        QCOMPARE(int(sheet.grid()->markedValues().size()), 0);

        sheet.pickSymbol(QStringLiteral("emoji:🚀"));
        QCOMPARE(sheet.entry().imagePath, std::nullopt);
        QVERIFY(!sheet.showsLogo());
        sheet.pickSymbol(std::nullopt); // a pick without a value means the folder
        QCOMPARE(sheet.entry().symbol, QStringLiteral("folder"));
        sheet.chooseColour(QStringLiteral("multicolor"));

        // After the detour the colour is the one difference: the picked symbol has cleared the
        // logo, and the symbol is "folder" again.
        QuickEntry expected = Pins::shared().entries().first();
        expected.color = QStringLiteral("multicolor");
        TestSupport::buttonNamed(&sheet, QStringLiteral("Übernehmen"))->click();
        QCOMPARE(closed, 1);
        QCOMPARE(Pins::shared().entries(), QList<QuickEntry>{expected});
    }

    void cancelAfterALogoKeepsThePinAndTheCopy()
    {
        const QList<QuickEntry> before = Pins::shared().entries();
        int closed = 0;
        QuickSymbolSheet sheet(before.first(), [&closed] { ++closed; });
        sheet.show();
        QSignalSpy ended(&sheet, &QuickSymbolSheet::choiceEnded);
        ended.clear();
        sheet.chooseLogo();
        QVERIFY(TestSupport::answerChooser(m_logoFile));
        QVERIFY(ended.wait(TestSupport::kPatience));
        // Noted before the cancel, because the file must outlive it: cancelling drops the sheet's
        // entry but not the stored copy.
        const QString copy = *sheet.entry().imagePath;
        TestSupport::buttonNamed(&sheet, QStringLiteral("Abbrechen"))->click();
        QCOMPARE(closed, 1);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(Pins::shared().entries(), before);
        QVERIFY(TestSupport::exists(copy));
    }

    void aLogoThatDoesNotLoadShowsTheSymbol()
    {
        QuickEntry entry = pin();
        entry.imagePath = Paths::appending(m_pictures, QStringLiteral("gelöscht.png"));
        QuickSymbolSheet sheet(entry, {});
        QSignalSpy ended(&sheet, &QuickSymbolSheet::choiceEnded);
        // This file does not exist. The sheet tries the logo without being asked, and choiceEnded
        // comes after a failed load as well.
        QVERIFY(ended.wait(TestSupport::kPatience));
        QVERIFY(!sheet.showsLogo());
        QCOMPARE(int(sheet.grid()->markedValues().size()), 0); // a logo is set all the same
    }
};

ORVALIS_TEST_MAIN(tst_QuickSymbolSheet)
#include "tst_QuickSymbolSheet.moc"
