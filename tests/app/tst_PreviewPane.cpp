/*
 * Shows files of different types in a preview pane and checks which kind of preview and which text
 * come out. The sample folder is built once and shared, while each test creates its own pane.
 * Results arrive asynchronously: a test sets a path, waits for the pane's signal and only then
 * looks at what is shown.
 */
#include "app/pane/PreviewPane.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QImage>
#include <QSignalSpy>

#include <sys/stat.h>

class tst_PreviewPane : public QObject {
    Q_OBJECT

    QString m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("vorschau"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(Paths::appending(m_root, QStringLiteral("Bild.png"))));
        TestSupport::writeFile(Paths::appending(m_root, QStringLiteral("Notiz.txt")), "Erste Zeile\nZweite Zeile äöü\n");
        // The length is given because the zero byte would otherwise end the data after "ab"; the
        // card expects all 5 bytes.
        TestSupport::writeFile(Paths::appending(m_root, QStringLiteral("binär.txt")), QByteArray("ab\0cd", 5));
        TestSupport::writeFile(Paths::appending(m_root, QStringLiteral("Archiv.zip")), QByteArray(1500, 'z'));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/")});
        // A pipe with a film's name: opening it to read would block until someone writes, so the
        // type has to be settled without opening it.
        QCOMPARE(::mkfifo(Paths::encode(Paths::appending(m_root, QStringLiteral("Film.mp4"))).constData(), 0600), 0);
    }

    void showsEachTypeItsWay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("Bild") << QStringLiteral("Bild.png") << int(PreviewPane::Kind::image) << QString();
        QTest::newRow("Text") << QStringLiteral("Notiz.txt") << int(PreviewPane::Kind::text)
                              << QStringLiteral("Erste Zeile\nZweite Zeile äöü\n");
        QTest::newRow("Text mit Binärdaten") << QStringLiteral("binär.txt") << int(PreviewPane::Kind::card)
                                             << QStringLiteral("binär.txt\nEinfaches Textdokument\n5 Byte");
        QTest::newRow("anderer Typ") << QStringLiteral("Archiv.zip") << int(PreviewPane::Kind::card)
                                     << QStringLiteral("Archiv.zip\nZip-Archiv\n2 KB");
        QTest::newRow("Ordner") << QStringLiteral("Ordner") << int(PreviewPane::Kind::card)
                                << QStringLiteral("Ordner\nOrdner");
        // The player would open it by name and wait for a writer.
        QTest::newRow("Pipe namens Film.mp4") << QStringLiteral("Film.mp4") << int(PreviewPane::Kind::card) << QString();
    }
    void showsEachTypeItsWay()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, text);
        PreviewPane pane;
        pane.resize(300, 400);
        pane.show();
        QSignalSpy shown(&pane, &PreviewPane::previewShown);
        pane.setUrl(Paths::appending(m_root, name));
        // wait() counts only signals that arrive while it runs, so the pane has to report from the
        // event loop; a signal sent inside setUrl() would be missed and fail the test.
        QVERIFY(shown.wait(TestSupport::kPatience));
        QCOMPARE(int(pane.shownKind()), kind);
        // An empty text means the row checks the kind alone, as for the picture and the pipe.
        if (!text.isEmpty())
            QCOMPARE(pane.shownText(), text);
    }

    void theSameFileIsNotReadAgain()
    {
        PreviewPane pane;
        QSignalSpy shown(&pane, &PreviewPane::previewShown);
        const QString picture = Paths::appending(m_root, QStringLiteral("Bild.png"));
        pane.setUrl(picture);
        QVERIFY(shown.wait(TestSupport::kPatience));
        pane.setUrl(picture);
        // No events run since the repeated call, so the picture must have stayed up throughout.
        QCOMPARE(pane.shownKind(), PreviewPane::Kind::image);
        pane.setUrl(Paths::appending(m_root, QStringLiteral("Notiz.txt")));
        QVERIFY(shown.wait(TestSupport::kPatience));
        // One signal for the picture and one for the text; another for the repeated path would
        // break this count or the kind below.
        QCOMPARE(shown.count(), 2);
        QCOMPARE(pane.shownKind(), PreviewPane::Kind::text);

        pane.setUrl(std::nullopt);
        QCOMPARE(pane.shownKind(), PreviewPane::Kind::none);
        QVERIFY(!pane.url());
    }

    void aResultForAnEarlierFileIsDropped()
    {
        PreviewPane pane;
        QSignalSpy shown(&pane, &PreviewPane::previewShown);
        pane.setUrl(Paths::appending(m_root, QStringLiteral("Bild.png")));
        // Replaces the path before the event loop has run, so no result for the picture can have
        // been delivered yet.
        pane.setUrl(Paths::appending(m_root, QStringLiteral("Notiz.txt")));
        QVERIFY(shown.wait(TestSupport::kPatience));
        // The wait ends at the first signal, so a picture reported first would show up here as the
        // wrong kind.
        QCOMPARE(pane.shownKind(), PreviewPane::Kind::text);
        QCOMPARE(shown.count(), 1);
    }
};

ORVALIS_TEST_MAIN(tst_PreviewPane)
#include "tst_PreviewPane.moc"
