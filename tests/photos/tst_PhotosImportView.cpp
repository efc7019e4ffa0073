/*
 * Drives the photo import screen, its transfer targets and its viewer through clicks, keys, menus
 * and direct calls, and checks the selection, settings and files that result. Library fills a real
 * folder library with generated pictures, while ScriptedPhotoLibrary serves tests that need set
 * items, access states or answers; Screen shows either one in a view. Loading, importing and
 * exporting finish later, so tests wait for the expected asset count or a signal before they use
 * rows. Settings, send-to targets and pins are shared by the whole process and are reset before
 * each test.
 */
#include "photos/AssetGrid.h"
#include "photos/AssetThumb.h"
#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoGridView.h"
#include "photos/PhotoTargetBar.h"
#include "photos/PhotoTargets.h"
#include "photos/PhotoViewer.h"
#include "photos/PhotosImportView.h"
#include "photos/PhotosModel.h"
#include "support/ScriptedPhotoLibrary.h"

#include "core/BrowserModel.h"
#include "core/Pins.h"
#include "core/SendTo.h"

#include "platform/Defaults.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/Trash.h"

#include "support/Buttons.h"
#include "support/FakeXdgOpen.h"
#include "support/ScriptedChooser.h"
#include "support/WidgetTestMain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#ifdef ORVALIS_HAVE_MULTIMEDIA
#include <QMediaPlayer>
#endif

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// A photo of one colour, so a test can tell which one is shown.
QString makePicture(const QString& path, QColor colour, QSize size = QSize(60, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The format is given explicitly, so the suffix doesn't choose it. PNG is lossless, which lets
    // tests compare pixels for equality.
    image.save(path, "PNG");
    return path;
}

// Makes three seconds of plain blue, 64 × 48 at 10 frames a second, with ffmpeg's own colour
// source, so no input file is needed. Returns an empty path when the tool fails; the video tests
// notice this by the number of imported assets and skip.
QString makeVideo(const QString& path)
{
    const auto made = TestSupport::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=blue:s=64x48:d=3:r=10"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-y"), path});
    return made ? path : QString();
}

// Picture i gets colour i modulo 6, so pictures are distinguishable only up to six of them.
// viewerLatePictureDropped relies on this order to find the colour that belongs to an identifier.
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// A folder library filled with pictures of different colours (and a video when asked).
struct Library {
    // Kept so that a test can put files into the library's folder without going through the
    // library.
    QString folder;
    std::unique_ptr<FolderPhotoLibrary> library;
    // Identifiers in the order the files were handed in, pictures first and the video last. The
    // list stays empty when the import fails or takes longer than kPatience.
    QStringList ids;

    // Blocks until the import has ended, so a test starts with a filled library. Failure isn't
    // reported here; it shows in ids and in the asset count the test waits for.
    explicit Library(int pictures, bool withVideo = false)
    {
        folder = Paths::appending(TestSupport::makeFolder(QStringLiteral("mediathek")), QStringLiteral("Fotos"));
        library = std::make_unique<FolderPhotoLibrary>(folder);
        const QString sources = TestSupport::makeFolder(QStringLiteral("quellen"));
        QStringList files;
        for (int i = 0; i < pictures; ++i)
            files << makePicture(Paths::appending(sources, QStringLiteral("Bild %1.png").arg(i)),
                                 kColours.at(i % kColours.size()));
        // An empty path from makeVideo still goes into the list. The video tests therefore go by
        // ids.size(), which has to be 2 for one picture and the video.
        if (withVideo)
            files << makeVideo(Paths::appending(sources, QStringLiteral("Film.mp4")));
        QObject context;
        std::optional<Expected<QStringList>> made;
        library->createAssets(files, &context, [&](Expected<QStringList> result) { made.emplace(std::move(result)); });
        // The callback writes into a local variable, so the event loop has to run here until the
        // result is in. Only a successful result is unpacked.
        if (QTest::qWaitFor([&] { return made.has_value(); }, TestSupport::kPatience) && *made)
            ids = made->value();
    }
};

// The screen in a pane, shown and loaded.
struct Screen {
    // Declared before the view because members are destroyed in reverse order: the view goes
    // first, while the browser it was given still exists.
    BrowserModel browser;
    std::unique_ptr<PhotosImportView> view;

    // The library is only referenced, so it has to outlive the screen; tests declare it first. The
    // current folder is where the browser pane stands, and with it the first transfer target on
    // offer.
    explicit Screen(PhotoLibrary& library, const QString& current = TestSupport::home())
        : browser(current)
    {
        view = std::make_unique<PhotosImportView>(browser, library);
        view->resize(900, 640);
        view->show();
    }

    PhotosModel& photos() const { return view->photos(); }
    // Rows follow the model's order, which need not be the order of creation. at() requires a row
    // in range, so wait for the asset count before calling this.
    const PhotoAsset& asset(int row) const { return photos().assets().at(row); }
    QPoint cell(int row) const { return view->grid().cellCentre(row); }
    // Mouse events have to go to the viewport, since that is the widget inside the scroll area
    // that receives them; cell() supplies the matching points.
    QWidget* gridArea() const { return view->grid().viewport(); }
    QSet<QString> ids(std::initializer_list<int> rows) const
    {
        // The model holds its selection as a set of identifiers, so rows are translated here and
        // the order in which they are given doesn't matter.
        QSet<QString> result;
        for (int row : rows)
            result.insert(asset(row).localIdentifier);
        return result;
    }
    QAction* menuEntry(QMenu& menu, const QString& text) const
    {
        // Looks only at the menu's own entries, not into submenus, and compares the whole text
        // including the ellipsis. Returns null when nothing matches.
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // Answers the library's deletion question as the user would.
    bool answerDeletion(bool accept) const
    {
        // Both conditions are needed: openAlert() also returns outcome messages, and only a
        // pending question makes the alert the one to answer. The result is false when the wait
        // runs out or the button is absent, so callers have to check it.
        if (!QTest::qWaitFor([this] { return view->openAlert() && photos().deletionQuestion(); }, TestSupport::kPatience))
            return false;
        QMessageBox* alert = view->openAlert();
        // The answer goes through the alert's own button rather than the model's answerDeletion(),
        // so the link between the two is tested as well.
        QPushButton* button = TestSupport::buttonNamed(
            alert, accept ? QStringLiteral("In den Papierkorb") : QStringLiteral("Abbrechen"));
        if (!button)
            return false;
        button->click();
        return true;
    }
};

// Everything the tests change in the shared settings goes back.
void resetSettings()
{
    Defaults& defaults = Defaults::shared();
    // The keys are removed rather than set to a value, so reading them yields nothing and the
    // screen starts from its defaults. A test that changes another shared setting needs its key
    // added here.
    for (const char* key : {"photosByDate", "photosRemove", "photoThumbSize", "recentPhotoTargets"})
        defaults.remove(QString::fromLatin1(key));
    SendTo::shared().setTargets({});
    Pins::shared().setEntries({});
}

SendTarget sendTarget(const QString& path, bool move)
{
    // The name is the last part of the path. moveFlagBeatsSwitch derives the button text it looks
    // for in the same way.
    SendTarget target;
    target.name = Paths::fileName(path);
    target.path = path;
    target.move = move;
    return target;
}

} // namespace

class PhotosImportViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt 6.4's GStreamer backend fails hard without GStreamer's base plugins; the
        // FFmpeg backend plays the fixture wherever Qt Multimedia is installed.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        Trash::setVolumeFilter([](const QString&) { return false; });
        // Collects what would otherwise open on the machine. viewerOpensCopy expects the list to
        // stay empty, because a program is set for PNG.
        Opener::setHandler([this](const QString& path) { m_opened << path; });
        // The viewer opens pictures in the program the desktop opens them with: here the
        // user's own default for PNG and JPEG, which writes down the file it was given,
        // so no program of the machine is started.
        const QString programs = TestSupport::makeFolder(QStringLiteral("programme"));
        m_viewerMarker = Paths::appending(programs, QStringLiteral("gefragt"));
        const QString program = TestSupport::recordingScript(programs, QStringLiteral("bildbetrachter"), m_viewerMarker);
        TestSupport::writeFile(
            Paths::appending(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
                             QStringLiteral("bildbetrachter.desktop")),
            "[Desktop Entry]\nType=Application\nName=Bildbetrachter\nExec=" + Paths::encode(program)
                + " %f\nMimeType=image/png;image/jpeg;\n");
        // The user's configuration folder ranks before the system's lists, so a default set on the
        // machine can't win over this one.
        TestSupport::writeFile(
            Paths::appending(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                             QStringLiteral("mimeapps.list")),
            "[Default Applications]\nimage/png=bildbetrachter.desktop\nimage/jpeg=bildbetrachter.desktop\n");
    }
    void init()
    {
        // QtTest calls init() before each test function and each data row. Resetting beforehand
        // means a test that stopped halfway leaves nothing behind for the next.
        resetSettings();
        m_opened.clear();
    }

    // The cell and the grid.
    void duration_data();
    void duration();
    void selectingKeepsPicture();
    void clicksAndDoubleClick();
    void scrolledAwayRequestsEnd();
    void videoCellShowsAFrame();
    void reopenedScreenShowsFilesPutThereByHand();

    // The screen.
    void accessStates_data();
    void accessStates();
    void countAndSlider();
    void contextMenuDeletion_data();
    void contextMenuDeletion();
    void albumAndFilterKeepSelection();
    void deleteKeysActOnLibrary();
    void outcomeAlert();

    // Transfer targets.
    void recentTargets_data();
    void recentTargets();
    void offeredTargets_data();
    void offeredTargets();
    void remembering_data();
    void remembering();
    void targetRowOfEmptySettings();
    void moveFlagBeatsSwitch_data();
    void moveFlagBeatsSwitch();
    void chooserAndReload();

    // The viewer.
    void viewerKeysAndEnds();
    void viewerLatePictureDropped();
    void viewerListShrinks();
    void viewerOpensCopy();
    void viewerOpenFolderIsPrivate_data();
    void viewerOpenFolderIsPrivate();
    void viewerVideo();

private:
    QStringList m_opened;
    QString m_viewerMarker; // what the picture program was given last
};

void PhotosImportViewTest::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nichts") << 0.0 << QStringLiteral("0:00");
    QTest::newRow("abgerundet") << 9.4 << QStringLiteral("0:09");
    // Rounding comes before the split into minutes: 59.5 becomes 60 and then 1:00. Rounding the
    // seconds after the split would give 0:60.
    QTest::newRow("halbe Sekunde aufgerundet") << 59.5 << QStringLiteral("1:00");
    QTest::newRow("eine Minute eins") << 61.0 << QStringLiteral("1:01");
    // Minutes run on past the hour instead of starting an hours field: 3725 = 62 × 60 + 5.
    QTest::newRow("über eine Stunde") << 3725.0 << QStringLiteral("62:05");
}

void PhotosImportViewTest::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(AssetThumb::duration(seconds), text);
}

// Follows the number of picture requests: 3 after loading, still 3 after a selection and a
// repaint, 6 after a new whole size, and still 6 after a change in the fraction only.
void PhotosImportViewTest::selectingKeepsPicture()
{
    Library fixture(3);
    Screen screen(*fixture.library);
    // Connected before the event loop runs, so the first requests of the cells are counted too.
    QSignalSpy requests(&screen.view->gridRows(), &AssetGrid::pictureRequested);
    QTRY_COMPARE(screen.photos().assets().size(), 3);
    AssetGrid& rows = screen.view->gridRows();
    // Waiting until nothing is pending keeps a late first request from being mistaken for one
    // caused by the click.
    QTRY_VERIFY(!rows.index(2).data(AssetGrid::PictureRole).value<QImage>().isNull() && rows.pendingRequests() == 0);
    QCOMPARE(requests.size(), 3);
    // Requests ask for twice the cell size, so 240 belongs to the starting size of 120.
    QCOMPARE(requests.first().at(1).toInt(), 240);

    QTest::mouseClick(screen.gridArea(), Qt::LeftButton, {}, screen.cell(1));
    QCOMPARE(screen.photos().selected(), screen.ids({1}));
    // repaint() draws at once, so a request made while painting would already be counted in the
    // next line.
    screen.view->grid().viewport()->repaint();
    QCOMPARE(requests.size(), 3);

    // A new whole size asks again, at twice its edge; the old picture stays meanwhile.
    screen.view->setThumbSize(121);
    screen.view->grid().viewport()->repaint();
    QVERIFY(!rows.index(1).data(AssetGrid::PictureRole).value<QImage>().isNull());
    // Three cells ask once more each, 3 + 3 = 6, now for 2 × 121 = 242.
    QTRY_COMPARE(requests.size(), 6);
    QCOMPARE(requests.last().at(1).toInt(), 242);
    // A size that keeps the whole part asks for nothing.
    screen.view->setThumbSize(121.4);
    screen.view->grid().viewport()->repaint();
    QCOMPARE(requests.size(), 6);
    // The setting keeps the exact value, even though 121.4 and 121 lead to the same pictures.
    QCOMPARE(Defaults::shared().number(QStringLiteral("photoThumbSize")), 121.4);
}

void PhotosImportViewTest::clicksAndDoubleClick()
{
    Library fixture(5);
    Screen screen(*fixture.library);
    // Checks the grid model's signals and indexes for consistency throughout the test. Created
    // after the screen, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&screen.view->gridRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(screen.photos().assets().size(), 5);
    QTest::mouseClick(screen.gridArea(), Qt::LeftButton, {}, screen.cell(0));
    // With Shift the selection runs from the cell clicked before, 0, to this one, so cell 1 is
    // taken along.
    QTest::mouseClick(screen.gridArea(), Qt::LeftButton, Qt::ShiftModifier, screen.cell(2));
    QCOMPARE(screen.photos().selected(), screen.ids({0, 1, 2}));

    // A double-click's first click toggles; the double-click takes that back.
    QTest::mouseClick(screen.gridArea(), Qt::LeftButton, {}, screen.cell(4));
    // The plain click before this is the first half of the double-click. It has added cell 4 to
    // the selection, which has to be back to cells 0 to 2 afterwards while the viewer stands at 4.
    QTest::mouseDClick(screen.gridArea(), Qt::LeftButton, {}, screen.cell(4));
    QCOMPARE(screen.photos().selected(), screen.ids({0, 1, 2}));
    QCOMPARE(screen.view->viewerIndex(), 4);
    QVERIFY(screen.view->viewer()->isVisible());

    // "Groß anzeigen" does the same.
    screen.view->viewer()->close();
    // An empty index means that no viewer is open; 0 would be the first photo.
    QCOMPARE(screen.view->viewerIndex(), std::nullopt);
    // The caller owns the menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(screen.view->photoMenu(screen.asset(3)));
    screen.menuEntry(*menu, QStringLiteral("Groß anzeigen"))->trigger();
    QCOMPARE(screen.view->viewerIndex(), 3);
    // Asset 3 was not selected, and showing it large from the menu must not change that.
    QCOMPARE(screen.photos().selected(), screen.ids({0, 1, 2}));
}

void PhotosImportViewTest::videoCellShowsAFrame()
{
    Library fixture(1, true);
    if (fixture.ids.size() != 2)
        QSKIP("ffmpeg could not make the fixture video");
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    // The order of picture and video isn't assumed. With two rows, 1 - video is the other one.
    const int video = screen.asset(0).isVideo() ? 0 : 1;
    QVERIFY(screen.asset(video).isVideo());
    AssetGrid& rows = screen.view->gridRows();
    QTRY_VERIFY(rows.pendingRequests() == 0 && !rows.index(1 - video).data(AssetGrid::PictureRole).value<QImage>().isNull());
    // The cell of the video holds its frame (blue), as the viewer and the sorter show it.
    QTRY_VERIFY(!rows.index(video).data(AssetGrid::PictureRole).value<QImage>().isNull());
    const QImage frame = rows.index(video).data(AssetGrid::PictureRole).value<QImage>();
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // Encoding to yuv420p can shift the colour a little, so the test asks for clearly blue instead
    // of an exact value.
    QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
}

// Checks that a new screen on the same library object looks at the folder again instead of relying
// on what the first one had found.
void PhotosImportViewTest::reopenedScreenShowsFilesPutThereByHand()
{
    Library fixture(1);
    {
        Screen screen(*fixture.library);
        QTRY_COMPARE(screen.photos().assets().size(), 1);
        // The first scan has to be over before the file is added; otherwise it could pick the file
        // up itself and the second screen would have nothing to prove.
        QTRY_VERIFY(!fixture.library->isSyncing());
    }
    // Copied into the library's folder with another program while the screen is away.
    makePicture(Paths::appending(fixture.folder, QStringLiteral("von Hand.png")), Qt::magenta);
    Screen again(*fixture.library);
    QTRY_COMPARE(again.photos().assets().size(), 2);
    QTRY_COMPARE(again.view->findChild<QLabel*>(QStringLiteral("assetCount"))->text(), QStringLiteral("2 Objekte"));
}

void PhotosImportViewTest::scrolledAwayRequestsEnd()
{
    // Many cells, a small window: requests of cells scrolled away end at once.
    ScriptedPhotoLibrary library;
    library.picture = QImage(40, 40, QImage::Format_RGB32);
    library.picture.fill(Qt::gray);
    // Dates lie one second apart and the numbers are padded to three digits, as in id-007, so
    // sorting by date and by identifier agree.
    for (int i = 0; i < 200; ++i)
        library.items << ScriptedPhotoLibrary::photo(QStringLiteral("id-%1").arg(i, 3, 10, QLatin1Char('0')),
                                                     QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i),
                                                     QStringLiteral("Bild %1.jpg").arg(i));
    Screen screen(library);
    screen.view->resize(500, 400);
    QTRY_COMPARE(screen.photos().assets().size(), 200);
    // The counts below depend on painting, so the window has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(screen.view.get()));
    QTRY_COMPARE(screen.view->gridRows().pendingRequests(), 0);
    // Drawn at a new size before any picture could come back: every cell in view
    // asks once.
    QSignalSpy requests(&screen.view->gridRows(), &AssetGrid::pictureRequested);
    screen.view->setThumbSize(100);
    screen.view->grid().viewport()->repaint();
    // Read before the event loop runs again, so no answer can have arrived and each request is
    // still open.
    const int shown = int(requests.size());
    // Cells are at least 100 wide, so at most five fit across 500. The upper bound of 60 shows
    // that cells out of view, out of 200 in all, did not ask.
    QVERIFY2(shown > 0 && shown < 60, qPrintable(QString::number(shown)));
    QCOMPARE(screen.view->gridRows().pendingRequests(), shown);
    screen.view->grid().scrollToBottom();
    screen.view->grid().viewport()->repaint();
    // Only the cells now in view still wait for their pictures.
    QVERIFY(requests.size() > shown);
    // The requests made since scrolling are the total minus the first batch. With 20 before and 20
    // after, 40 were made and 20 may be pending; a larger number would mean that cells out of view
    // still wait.
    QCOMPARE(screen.view->gridRows().pendingRequests(), int(requests.size()) - shown);
    QTRY_COMPARE(screen.view->gridRows().pendingRequests(), 0);
    // The first cells keep their older pictures; the last ones have new ones.
    QCOMPARE(requests.last().at(1).toInt(), 200);
}

void PhotosImportViewTest::accessStates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("button");
    // Of these three states only the one in which the user wasn't asked yet offers a button that
    // asks. The other two offer the folder instead.
    QTest::newRow("nicht gefragt") << int(PhotoLibrary::AuthorizationStatus::notDetermined)
                                   << QStringLiteral("Zugriff erlauben");
    QTest::newRow("eingeschränkt") << int(PhotoLibrary::AuthorizationStatus::restricted)
                                   << QStringLiteral("Ordner zeigen");
    QTest::newRow("verweigert") << int(PhotoLibrary::AuthorizationStatus::denied) << QStringLiteral("Ordner zeigen");
}

void PhotosImportViewTest::accessStates()
{
    QFETCH(int, status);
    QFETCH(QString, button);
    ScriptedPhotoLibrary library;
    library.status = PhotoLibrary::AuthorizationStatus(status);
    // The library does hold a photo, so the empty list checked below comes from the lack of access
    // and not from an empty library.
    library.items << ScriptedPhotoLibrary::photo(QStringLiteral("a"), std::nullopt, QStringLiteral("a.jpg"));
    Screen screen(library);
    QPushButton* shown = TestSupport::buttonNamed(screen.view.get(), button);
    QVERIFY(shown && shown->isVisible());
    QVERIFY(!screen.view->grid().isVisible());
    QVERIFY(screen.photos().assets().isEmpty());
    if (status != int(PhotoLibrary::AuthorizationStatus::notDetermined)) {
        // No system settings here: the text names the library folder.
        auto* text = screen.view->findChild<QLabel*>(QStringLiteral("stateText"), Qt::FindChildrenRecursively);
        bool named = false;
        // Several labels can carry this name, so all of them are searched and only a visible one
        // that names the folder counts.
        for (QLabel* label : screen.view->findChildren<QLabel*>(QStringLiteral("stateText")))
            named = named || (label->isVisible() && label->text().contains(FolderPhotoLibrary::userFolder()));
        QVERIFY(text && named);
        // The remaining steps belong to the button that asks for access, which these states don't
        // have.
        return;
    }
    // Set before the click, because this is what the library replies once it is asked.
    library.answer = PhotoLibrary::AuthorizationStatus::authorized;
    shown->click();
    QTRY_VERIFY(screen.view->grid().isVisible());
    QTRY_COMPARE(screen.photos().assets().size(), 1);
}

void PhotosImportViewTest::countAndSlider()
{
    ScriptedPhotoLibrary library;
    Screen screen(library);
    auto* count = screen.view->findChild<QLabel*>(QStringLiteral("assetCount"));
    QTRY_COMPARE(count->text(), QStringLiteral("0 Objekte"));
    library.items << ScriptedPhotoLibrary::photo(QStringLiteral("a"), std::nullopt, QStringLiteral("a.jpg"));
    // Adding to the scripted items doesn't tell the model anything, so it has to be told to load.
    screen.photos().loadAssets();
    // The label uses the same word for one object as for many.
    QTRY_COMPARE(count->text(), QStringLiteral("1 Objekte"));

    // The columns run from the size to 40 more.
    for (const double size : {70.0, 240.0}) {
        screen.view->setThumbSize(size);
        // Narrow, odd and wide windows leave different remainders when divided into columns. The
        // cells take up that remainder, and the test limits by how much they may grow.
        for (const int width : {400, 555, 900, 1234}) {
            screen.view->resize(width, 600);
            // Lets the resize take effect before the cell edge is read.
            QCoreApplication::processEvents();
            const int edge = screen.view->grid().cellEdge();
            QVERIFY2(edge >= size && edge <= size + 40, qPrintable(QStringLiteral("%1 bei %2").arg(edge).arg(width)));
        }
    }
}

void PhotosImportViewTest::contextMenuDeletion_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<int>>("deleted");
    // A click outside the selection acts on the clicked photo alone and leaves the other three
    // out, so the entry has no number.
    QTest::newRow("drei ausgewählt, ein vierter geklickt") << QList<int>{0, 1, 2} << 3 << QStringLiteral("Löschen …")
                                                           << QList<int>{3};
    // A click inside the selection acts on all of it, and the entry says how many photos that is.
    QTest::newRow("einer der drei geklickt") << QList<int>{0, 1, 2} << 1 << QStringLiteral("3 Fotos löschen …")
                                             << QList<int>{0, 1, 2};
    // With a single selected photo the entry falls back to the form without a number.
    QTest::newRow("der eine ausgewählte geklickt") << QList<int>{2} << 2 << QStringLiteral("Löschen …")
                                                   << QList<int>{2};
}

void PhotosImportViewTest::contextMenuDeletion()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, clicked);
    QFETCH(QString, entry);
    QFETCH(QList<int>, deleted);
    Library fixture(4);
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 4);
    QSet<QString> chosen;
    for (int row : selected)
        chosen.insert(screen.asset(row).localIdentifier);
    screen.photos().replaceSelection(chosen);
    // Identifiers are collected before deleting, since the rows of the remaining photos shift
    // afterwards.
    QStringList gone;
    for (int row : deleted)
        gone << screen.asset(row).localIdentifier;

    std::unique_ptr<QMenu> menu(screen.view->photoMenu(screen.asset(clicked)));
    // Deletion is the last entry of the menu and the submenu for sending the first;
    // chooserAndReload relies on the latter as well.
    QAction* remove = menu->actions().constLast();
    QCOMPARE(remove->text(), entry);
    QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Senden an"));
    remove->trigger();
    QVERIFY(screen.answerDeletion(true));
    QTRY_COMPARE(screen.photos().assets().size(), 4 - deleted.size());
    for (const PhotoAsset& kept : screen.photos().assets())
        QVERIFY(!gone.contains(kept.localIdentifier));
}

void PhotosImportViewTest::albumAndFilterKeepSelection()
{
    ScriptedPhotoLibrary library;
    for (const char* id : {"a", "b", "c"})
        library.items << ScriptedPhotoLibrary::photo(QString::fromLatin1(id), std::nullopt,
                                                     QString::fromLatin1(id) + QStringLiteral(".jpg"));
    PhotoAlbum album{QStringLiteral("urlaub"), QStringLiteral("Urlaub"), false, PhotoAlbum::Subtype::any};
    library.userAlbums << album;
    // The album holds a and b while the selection below is b and c, so exactly one selected photo
    // is in the album.
    library.members.insert(album.localIdentifier, {QStringLiteral("a"), QStringLiteral("b")});
    Screen screen(library);
    QTRY_COMPARE(screen.photos().assets().size(), 3);
    screen.photos().replaceSelection({QStringLiteral("b"), QStringLiteral("c")});

    auto* picker = screen.view->findChild<QComboBox*>(QStringLiteral("albumPicker"));
    // The one album of the user comes second, after an entry that is there without any album.
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->itemText(1), QStringLiteral("Urlaub"));
    screen.photos().setAlbum(AlbumRef::of(album));
    // The album was set on the model, so the picker has to follow it and not only lead it.
    QCOMPARE(picker->currentIndex(), 1);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    // Photo c is no longer listed and drops out of the selection; b is in both and stays.
    QCOMPARE(screen.photos().selected(), QSet<QString>{QStringLiteral("b")});

    // The filter leaves the count at 2, so waiting for the count couldn't tell whether the reload
    // has happened. The signal can.
    QSignalSpy loaded(&screen.photos(), &PhotosModel::assetsLoaded);
    screen.photos().setMediaFilter(int(PhotoAsset::MediaType::image));
    QVERIFY(loaded.wait(TestSupport::kPatience));
    QCOMPARE(screen.photos().assets().size(), 2);
    QCOMPARE(screen.photos().selected(), QSet<QString>{QStringLiteral("b")});
}

void PhotosImportViewTest::deleteKeysActOnLibrary()
{
    // The window's own "In den Papierkorb" must not see the keys while the grid has
    // the focus.
    ScriptedPhotoLibrary library;
    library.items << ScriptedPhotoLibrary::photo(QStringLiteral("a"), std::nullopt, QStringLiteral("a.jpg"));
    QMainWindow window;
    BrowserModel browser(TestSupport::home());
    auto* view = new PhotosImportView(browser, library);
    window.setCentralWidget(view);
    int trashed = 0;
    auto* trash = new QAction(&window);
    // The window's action has the same keys the grid uses, so a key the grid lets through would
    // raise the counter.
    trash->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    connect(trash, &QAction::triggered, &window, [&trashed] { ++trashed; });
    window.addAction(trash);
    window.resize(800, 600);
    window.show();
    // Shortcuts work only in an active window. Without this wait the counter could stay at 0 for
    // the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(view->photos().assets().size(), 1);
    view->photos().replaceSelection({QStringLiteral("a")});
    view->grid().setFocus();
    QTest::keyClick(&view->grid(), Qt::Key_Backspace, Qt::ControlModifier);
    QTRY_VERIFY(view->photos().deletionQuestion().has_value());
    // Declining keeps the photo and its selection, so the second key has something to ask about.
    view->photos().answerDeletion(false);
    QTest::keyClick(&view->grid(), Qt::Key_Delete);
    QTRY_VERIFY(view->photos().deletionQuestion().has_value());
    view->photos().answerDeletion(false);
    QCOMPARE(trashed, 0);
    // Both keys reached the library, which counts a request even when the question is declined.
    QCOMPARE(library.deletionRequests, 2);
}

void PhotosImportViewTest::outcomeAlert()
{
    ScriptedPhotoLibrary library;
    Screen screen(library);
    // The alert follows from the model's message; the test never opens it directly.
    screen.photos().setResultMessage(QStringLiteral("2 Fotos übertragen."));
    QTRY_VERIFY(screen.view->openAlert());
    QMessageBox* alert = screen.view->openAlert();
    QCOMPARE(alert->windowTitle(), QStringLiteral("Fotos übertragen"));
    QCOMPARE(alert->text(), QStringLiteral("2 Fotos übertragen."));
    QCOMPARE(alert->icon(), QMessageBox::Information);
    TestSupport::buttonNamed(alert, QStringLiteral("OK"))->click();
    // Confirming the alert has to empty the message in the model too.
    QTRY_COMPARE(screen.photos().resultMessage(), std::nullopt);
    // An outcome with failures warns.
    screen.photos().setResultMessage(QStringLiteral("1 von 2 nach „Ziel“ übertragen.\n\nFehler:\nb.jpg: voll"), true);
    QTRY_VERIFY(screen.view->openAlert());
    QCOMPARE(screen.view->openAlert()->icon(), QMessageBox::Warning);
}

void PhotosImportViewTest::recentTargets_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("folders");
    // Splitting an empty string would yield one empty entry; the result has to be an empty list.
    QTest::newRow("leer") << QString() << QStringList();
    QTest::newRow("zwei") << QStringLiteral("/a\n/b") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    QTest::newRow("Leerzeilen dazwischen") << QStringLiteral("\n/a\n\n\n/b\n")
                                            << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
}

void PhotosImportViewTest::recentTargets()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, folders);
    QCOMPARE(PhotoTargets::recent(raw), folders);
}

// The rows fix an order, current folder first, then pinned, then recent ones, with each folder
// listed once. Folders that are send-to targets are left out, unless they are the current folder.
void PhotosImportViewTest::offeredTargets_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("sendTo");
    QTest::addColumn<QStringList>("pinned");
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QStringList>("offered");
    const QString home = QStringLiteral("/home/anna");
    const QString pics = QStringLiteral("/home/anna/Bilder");
    const QString docs = QStringLiteral("/home/anna/Dokumente");
    const QString trip = QStringLiteral("/home/anna/Reise");
    QTest::newRow("nichts eingestellt") << home << QStringList() << QStringList() << QStringList()
                                        << QStringList{home};
    // The second home and the second pics are dropped as already listed, which leaves home, pics
    // and trip.
    QTest::newRow("aktueller, Schnellzugriff, zuletzt")
        << home << QStringList() << QStringList{pics, home} << QStringList{trip, pics} << QStringList{home, pics, trip};
    // pics is pinned and trip was used recently, but both have a send-to button already, so only
    // docs follows the current folder.
    QTest::newRow("Senden-an-Ziel nur als Senden-an-Knopf")
        << home << QStringList{pics, trip} << QStringList{pics} << QStringList{trip, docs}
        << QStringList{home, docs};
    QTest::newRow("Senden-an-Ziel, das der aktuelle Ordner ist, doppelt")
        << pics << QStringList{pics} << QStringList() << QStringList() << QStringList{pics};
    QTest::newRow("zuletzt benutzt und später angeheftet einmal")
        << home << QStringList() << QStringList{trip} << QStringList{trip} << QStringList{home, trip};
    // Paths are compared without their trailing slash, so the current folder and the pinned one
    // count as the same, and the result has none.
    QTest::newRow("Schrägstrich am Ende") << QStringLiteral("/home/anna/") << QStringList() << QStringList()
                                         << QStringList{QStringLiteral("/home/anna")} << QStringList{home};
}

void PhotosImportViewTest::offeredTargets()
{
    QFETCH(QString, current);
    QFETCH(QStringList, sendTo);
    QFETCH(QStringList, pinned);
    QFETCH(QStringList, recent);
    QFETCH(QStringList, offered);
    QList<SendTarget> targets;
    for (const QString& path : sendTo)
        targets << sendTarget(path, false);
    QCOMPARE(PhotoTargets::offered(current, targets, pinned, recent), offered);
}

// Remembering returns the new list as text, newest first, or nothing when the stored setting is to
// stay as it is.
void PhotosImportViewTest::remembering_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<std::optional<QString>>("stored");
    const QString five = QStringLiteral("/e\n/d\n/c\n/b\n/a");
    QTest::newRow("erster Ordner") << QString() << QStringLiteral("/a") << false
                                   << std::optional(QStringLiteral("/a"));
    // The list holds five folders: /f goes to the front and /a, the oldest, falls off the end.
    QTest::newRow("sechster verdrängt den ältesten")
        << five << QStringLiteral("/f") << false << std::optional(QStringLiteral("/f\n/e\n/d\n/c\n/b"));
    // The trailing slash is removed before comparing, so /c/ is found as /c and moved. The list
    // keeps its five entries and none is lost.
    QTest::newRow("bekannter rückt nach vorn")
        << five << QStringLiteral("/c/") << false << std::optional(QStringLiteral("/c\n/e\n/d\n/b\n/a"));
    // The test passes /home/anna as the current folder for each row, which is why this destination
    // is refused.
    QTest::newRow("aktueller Ordner nie") << five << QStringLiteral("/home/anna") << false << std::optional<QString>();
    QTest::newRow("Schnellzugriff nie") << five << QStringLiteral("/g") << true << std::optional<QString>();
}

void PhotosImportViewTest::remembering()
{
    QFETCH(QString, raw);
    QFETCH(QString, dest);
    QFETCH(bool, pinned);
    QFETCH(std::optional<QString>, stored);
    // An empty optional is different from an empty string here: the first means don't store, the
    // second would clear the list.
    QCOMPARE(PhotoTargets::remembering(raw, dest, QStringLiteral("/home/anna"), pinned), stored);
}

void PhotosImportViewTest::targetRowOfEmptySettings()
{
    ScriptedPhotoLibrary library;
    Screen screen(library);
    QStringList texts;
    for (QPushButton* button : screen.view->findChild<QWidget*>(QStringLiteral("targetRow"))->findChildren<QPushButton*>())
        texts << button->text();
    // With no pins, send-to targets or recent folders, the current folder is the only target; the
    // chooser and the editor are there in any case.
    QCOMPARE(texts, (QStringList{Paths::fileName(TestSupport::home()), QStringLiteral("Anderer Ordner …"),
                                 QStringLiteral("Ziele bearbeiten …")}));
    // Without a selection there is nothing to transfer, so the whole row is disabled.
    QVERIFY(!screen.view->findChild<QWidget*>(QStringLiteral("targetRow"))->isEnabled());
    library.items << ScriptedPhotoLibrary::photo(QStringLiteral("a"), std::nullopt, QStringLiteral("a.jpg"));
    // Connected before loading starts, so that the signal can't be missed.
    QSignalSpy loaded(&screen.photos(), &PhotosModel::assetsLoaded);
    screen.photos().loadAssets();
    QVERIFY(loaded.wait(TestSupport::kPatience));
    screen.photos().replaceSelection({QStringLiteral("a")});
    QVERIFY(screen.view->findChild<QWidget*>(QStringLiteral("targetRow"))->isEnabled());
    // click() does nothing on a disabled button, and this one sits in the row that was disabled
    // above. It works only now that a photo is selected.
    TestSupport::buttonNamed(screen.view.get(), QStringLiteral("Ziele bearbeiten …"))->click();
    QVERIFY(screen.browser.showSendToEditor());
}

void PhotosImportViewTest::moveFlagBeatsSwitch_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("switchOn");
    // Flag and switch contradict each other in each row, so the result shows which of the two
    // decided.
    QTest::newRow("verschiebendes Ziel, Schalter aus") << true << false;
    QTest::newRow("kopierendes Ziel, Schalter an") << false << true;
}

void PhotosImportViewTest::moveFlagBeatsSwitch()
{
    QFETCH(bool, move);
    QFETCH(bool, switchOn);
    Library fixture(2);
    const QString dest = TestSupport::makeFolder(QStringLiteral("ziel"));
    Defaults::shared().setValue(QStringLiteral("photosRemove"), switchOn);
    // A marker value: transferring to a send-to target must leave the recent folders alone, which
    // the last line checks.
    Defaults::shared().setValue(QStringLiteral("recentPhotoTargets"), QStringLiteral("/x"));
    // Targets and settings are in place before the screen is built, so its row of buttons shows
    // them from the start.
    SendTo::shared().setTargets({sendTarget(dest, move)});
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    screen.photos().replaceSelection(screen.ids({0, 1}));
    QSignalSpy finished(&screen.photos(), &PhotosModel::exportFinished);

    // A moving target is marked by an arrow after its name, so finding the button also checks the
    // label.
    QPushButton* button = TestSupport::buttonNamed(screen.view.get(),
                                                   Paths::fileName(dest) + (move ? QStringLiteral(" ➜") : QString()));
    QVERIFY(button && button->isEnabled());
    button->click();
    // Moving deletes the originals from the library, which asks first. Copying raises no question,
    // so waiting for one there would only run out.
    if (move)
        QVERIFY(screen.answerDeletion(true));
    // The export may already have finished while the deletion was being answered. wait() sees only
    // new signals, hence the second condition.
    QVERIFY(finished.wait(TestSupport::kPatience) || finished.size() == 1);
    QCOMPARE(QDir(dest).entryList(QDir::Files).size(), 2);
    // Both photos leave the library when moved and stay when copied, whatever the switch says.
    QTRY_COMPARE(screen.photos().assets().size(), move ? 0 : 2);
    QCOMPARE(Defaults::shared().string(QStringLiteral("recentPhotoTargets")), QStringLiteral("/x"));
}

void PhotosImportViewTest::chooserAndReload()
{
    Library fixture(1);
    const QString dest = TestSupport::makeFolder(QStringLiteral("gewaehlt"));
    // The destination is also the pane's current folder, which is what the last two checks depend
    // on.
    Screen screen(*fixture.library, dest);
    QTRY_COMPARE(screen.photos().assets().size(), 1);
    // In place before the entry is triggered, so the question goes to the script and no real
    // dialog opens.
    TestSupport::ScriptedChooser chooser;
    std::unique_ptr<QMenu> menu(screen.view->photoMenu(screen.asset(0)));
    QMenu* sendTo = menu->actions().constFirst()->menu();
    QAction* other = screen.menuEntry(*sendTo, QStringLiteral("Anderer Ordner …"));
    QVERIFY(other);
    other->trigger();
    // The clicked photo is taken before asking.
    QCOMPARE(screen.photos().selected(), screen.ids({0}));
    QCOMPARE(chooser.title, QStringLiteral("Fotos übertragen nach …"));
    QCOMPARE(chooser.prompt, QStringLiteral("Hierhin übertragen"));
    // The chooser starts in the pane's current folder.
    QCOMPARE(chooser.start, dest);
    QSignalSpy finished(&screen.photos(), &PhotosModel::exportFinished);
    chooser.answer(dest);
    QVERIFY(finished.wait(TestSupport::kPatience) || finished.size() == 1);
    // The pane shows the destination: it lists the new file.
    QTRY_COMPARE(screen.browser.items().size(), 1);
    // The current folder is never remembered.
    QCOMPARE(Defaults::shared().string(QStringLiteral("recentPhotoTargets")), std::nullopt);
}

void PhotosImportViewTest::viewerKeysAndEnds()
{
    Library fixture(3);
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 3);
    screen.view->openViewer(screen.asset(0));
    PhotoViewer* viewer = screen.view->viewer();
    QVERIFY(viewer);
    auto* left = viewer->findChild<QWidget*>(QStringLiteral("viewerLeft"));
    auto* right = viewer->findChild<QWidget*>(QStringLiteral("viewerRight"));
    auto* select = viewer->findChild<QPushButton*>(QStringLiteral("viewerSelect"));
    auto* caption = viewer->findChild<QLabel*>(QStringLiteral("viewerCaption"));
    // At the first photo there is nothing to the left. The arrows are disabled at the ends, and
    // the list doesn't wrap around.
    QVERIFY(!left->isEnabled() && right->isEnabled());
    QTest::keyClick(viewer, Qt::Key_Left);
    QCOMPARE(viewer->index(), 0);
    // Three steps from index 0 in a list of three give 1, 2 and again 2, so the last key has no
    // effect.
    QTest::keyClick(viewer, Qt::Key_Right);
    QTest::keyClick(viewer, Qt::Key_Right);
    QTest::keyClick(viewer, Qt::Key_Right);
    QCOMPARE(viewer->index(), 2);
    QVERIFY(left->isEnabled() && !right->isEnabled());
    // 60 × 40 is the default size in makePicture. The caption counts from one, so index 2 reads as
    // 3.
    QVERIFY(caption->text().endsWith(QStringLiteral("  ·  60 × 40  ·  3 von 3")));

    QCOMPARE(select->text(), QStringLiteral("Auswählen"));
    // Space toggles the photo shown. The button's text and the model's selection have to change
    // together.
    QTest::keyClick(viewer, Qt::Key_Space);
    QCOMPARE(select->text(), QStringLiteral("Ausgewählt"));
    QCOMPARE(screen.photos().selected(), screen.ids({2}));
    QTest::keyClick(viewer, Qt::Key_Space);
    QCOMPARE(select->text(), QStringLiteral("Auswählen"));

    QTest::keyClick(viewer, Qt::Key_Escape);
    QCOMPARE(screen.view->viewerIndex(), std::nullopt);

    // A double-click on the dark area closes as well.
    screen.view->openViewer(screen.asset(1));
    // Fetched anew after opening, since the earlier pointer belongs to a viewer that has been
    // closed.
    viewer = screen.view->viewer();
    // Five pixels from the left and bottom edges lies outside the picture and the controls, on the
    // background.
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(5, viewer->height() - 5));
    QCOMPARE(screen.view->viewerIndex(), std::nullopt);
}

void PhotosImportViewTest::viewerLatePictureDropped()
{
    Library fixture(2);
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    screen.view->openViewer(screen.asset(0));
    PhotoViewer* viewer = screen.view->viewer();
    // Stepped on before the first picture came: only the second one's is shown.
    viewer->step(1);
    QTRY_VERIFY(!viewer->image().isNull());
    // Rows and creation order may differ, so the identifier leads back to the colour the picture
    // was made with.
    const int second = fixture.ids.indexOf(screen.asset(1).localIdentifier);
    QCOMPARE(viewer->image().pixelColor(viewer->image().rect().center()), kColours.at(second));
    // Gives a late first picture the chance to arrive; the comparison is then repeated, as it must
    // not replace the second one.
    QCoreApplication::processEvents();
    QCOMPARE(viewer->image().pixelColor(viewer->image().rect().center()), kColours.at(second));
}

void PhotosImportViewTest::viewerListShrinks()
{
    Library fixture(2);
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    screen.view->openViewer(screen.asset(1));
    PhotoViewer* viewer = screen.view->viewer();
    screen.photos().replaceSelection(screen.ids({1}));
    screen.photos().deleteSelected();
    QVERIFY(screen.answerDeletion(true));
    QTRY_COMPARE(screen.photos().assets().size(), 1);
    // Past the end: only the dark background.
    QCOMPARE(viewer->index(), 1);
    QVERIFY(!viewer->asset());
    QVERIFY(!viewer->findChild<QWidget*>(QStringLiteral("viewerTopBar"))->isVisible());
    QVERIFY(!viewer->findChild<QWidget*>(QStringLiteral("viewerRight"))->isVisible());
    // The message box under the view is closed and the focus set, so that Escape reaches the
    // viewer.
    screen.view->findChild<QMessageBox*>()->close();
    viewer->setFocus();
    // Closing has to work with no photo to show as well.
    QTest::keyClick(viewer, Qt::Key_Escape);
    QCOMPARE(screen.view->viewerIndex(), std::nullopt);
}

void PhotosImportViewTest::viewerOpensCopy()
{
    Library fixture(1);
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 1);
    screen.view->openViewer(screen.asset(0));
    PhotoViewer* viewer = screen.view->viewer();
    auto* open = viewer->findChild<QPushButton*>(QStringLiteral("viewerOpen"));
    // The name comes from the desktop entry written in initTestCase().
    QCOMPARE(open->text(), QStringLiteral("In Bildbetrachter öffnen"));
    QSignalSpy opened(viewer, &PhotoViewer::openedFile);
    // Opened twice to show that the second time uses the same path again and doesn't leave another
    // copy in the folder.
    for (int time = 1; time <= 2; ++time) {
        // Without this the marker of the first round would satisfy the second one.
        QFile::remove(m_viewerMarker);
        open->click();
        // The state is set by the click itself, before the event loop runs.
        QVERIFY(viewer->isOpening());
        // The spy collects over both rounds, so the number of signals has to match the round.
        QVERIFY(opened.wait(TestSupport::kPatience) || opened.size() == time);
        QTRY_VERIFY(!viewer->isOpening());
        // The program named opens it, not the desktop's opener.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_viewerMarker), TestSupport::kPatience);
        QCOMPARE(TestSupport::readFile(m_viewerMarker), Paths::encode(opened.last().at(0).toString()) + '\n');
    }
    const QString path = opened.last().at(0).toString();
    QCOMPARE(opened.first().at(0).toString(), path);
    QCOMPARE(m_opened, QStringList());
    const QString folder = Paths::parent(path);
    QCOMPARE(Paths::fileName(folder), QStringLiteral("Orvalis-Vorschau"));
    // One file after two rounds: the copy was replaced, not added to.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{Paths::fileName(path)});
    // Neither the group nor others may read the folder with the copies of the user's photos.
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void PhotosImportViewTest::viewerOpenFolderIsPrivate_data()
{
    QTest::addColumn<QString>("original");
    // What stands in the way before opening: a link or a folder in place of the file, or a link in
    // place of the whole folder. Empty means nothing.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("written");
    // An empty name, a dot and two dots can't name a file, so all three fall back to Foto.
    QTest::newRow("Name leer") << QString() << QString() << true << QStringLiteral("Foto");
    QTest::newRow("Name Punkt") << QStringLiteral(".") << QString() << true << QStringLiteral("Foto");
    QTest::newRow("Name Punkt Punkt") << QStringLiteral("..") << QString() << true << QStringLiteral("Foto");
    // Each slash becomes an underscore, which turns the path into a plain name, and the copy stays
    // inside its folder.
    QTest::newRow("Name mit Schrägstrich") << QStringLiteral("../../x.jpg") << QString() << true
                                           << QStringLiteral(".._.._x.jpg");
    // The link is replaced by a new file, so opening succeeds and what the link points at keeps
    // its content.
    QTest::newRow("Verknüpfung statt Datei") << QStringLiteral("bild.jpg") << QStringLiteral("link im Ordner") << true
                                             << QStringLiteral("bild.jpg");
    // A folder in the file's place is not cleared away; opening is given up and its content stays.
    QTest::newRow("Ordner statt Datei") << QStringLiteral("bild.jpg") << QStringLiteral("ordner im Ordner") << false
                                        << QString();
    QTest::newRow("Ordner ist eine Verknüpfung") << QStringLiteral("bild.jpg") << QStringLiteral("ordner als link")
                                                 << false << QString();
}

void PhotosImportViewTest::viewerOpenFolderIsPrivate()
{
    QFETCH(QString, original);
    QFETCH(QString, planted);
    QFETCH(bool, opens);
    QFETCH(QString, written);
    // Has to be the same place the viewer writes to, or the planted obstacles would have no
    // effect.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = Paths::appending(cache, QStringLiteral("Orvalis-Vorschau"));
    QDir(folder).removeRecursively();
    // Handles a link in the folder's place, whereas the call before is for a real folder.
    QFile::remove(folder);
    QDir().mkpath(cache);
    // Something of the user's that a planted link points at.
    const QString precious = TestSupport::writeFile(
        Paths::appending(TestSupport::makeFolder(QStringLiteral("wertvoll")), QStringLiteral("bild.jpg")), "meins");
    if (planted == u"link im Ordner") {
        QDir().mkpath(folder);
        QVERIFY(QFile::link(precious, Paths::appending(folder, QStringLiteral("bild.jpg"))));
    } else if (planted == u"ordner im Ordner") {
        QDir().mkpath(Paths::appending(folder, QStringLiteral("bild.jpg")));
        TestSupport::writeFile(Paths::appending(folder, QStringLiteral("bild.jpg/inhalt")), "bleibt");
    } else if (planted == u"ordner als link") {
        // The whole folder leads into the one with the precious file, which even has the name the
        // copy would get. Writing through the link would overwrite it.
        QVERIFY(QFile::link(Paths::parent(precious), folder));
    }

    ScriptedPhotoLibrary library;
    ScriptedPhotoLibrary::Item item =
        ScriptedPhotoLibrary::photo(QStringLiteral("a"), std::nullopt, original, AssetResource::Type::photo);
    // Differs from the content of the precious file, so the checks below can tell which of the two
    // was written.
    item.data = "neu";
    item.resources = {AssetResource{AssetResource::Type::photo, original}};
    library.items << item;
    Screen screen(library);
    QTRY_COMPARE(screen.photos().assets().size(), 1);
    screen.view->openViewer(screen.asset(0));
    PhotoViewer* viewer = screen.view->viewer();
    QSignalSpy opened(viewer, &PhotoViewer::openedFile);
    viewer->openInPreview();
    if (opens) {
        QVERIFY(opened.wait(TestSupport::kPatience) || opened.size() == 1);
        const QString path = opened.first().at(0).toString();
        QCOMPARE(path, Paths::appending(folder, written));
        QCOMPARE(TestSupport::readFile(path), QByteArray("neu"));
    } else {
        // A refusal sends no signal to wait for, so pending work is run to its end before checking
        // that nothing was opened.
        TestSupport::drainQueue();
        QCOMPARE(opened.size(), 0);
    }
    // Holds for each row, whether opening succeeds or not.
    QCOMPARE(TestSupport::readFile(precious), QByteArray("meins"));
    QVERIFY(QFileInfo::exists(cache));
    if (planted == u"ordner im Ordner")
        QCOMPARE(TestSupport::readFile(Paths::appending(folder, QStringLiteral("bild.jpg/inhalt"))),
                 QByteArray("bleibt"));
    if (planted == u"ordner als link")
        QVERIFY(QFileInfo(folder).isSymLink());
    // Takes away the planted link. A real folder is not affected, as QFile::remove() doesn't
    // delete folders.
    QFile::remove(folder);
}

void PhotosImportViewTest::viewerVideo()
{
    Library fixture(1, true);
    if (fixture.ids.size() != 2)
        QSKIP("ffmpeg could not make the fixture video");
    Screen screen(*fixture.library);
    QTRY_COMPARE(screen.photos().assets().size(), 2);
    int video = -1;
    for (int row = 0; row < 2; ++row)
        if (screen.asset(row).isVideo())
            video = row;
    QVERIFY(video >= 0);
    QCOMPARE(screen.view->findChild<QLabel*>(QStringLiteral("assetCount"))->text(), QStringLiteral("2 Objekte"));
    screen.view->openViewer(screen.asset(video));
    PhotoViewer* viewer = screen.view->viewer();
    QString failure;
    // Connected after the viewer was opened and before the event loop runs; the text tells a
    // backend that can't play from a test that fails.
    connect(viewer, &PhotoViewer::playbackFailed, viewer, [&failure](const QString& reason) { failure = reason; });
#ifndef ORVALIS_HAVE_MULTIMEDIA
    QSKIP("built without Qt Multimedia");
#else
    // Ends on either outcome, so a machine without a usable backend skips the test instead of
    // waiting for the whole time.
    QVERIFY(QTest::qWaitFor([&] { return viewer->isPlaying() || !failure.isEmpty(); }, TestSupport::kPatience));
    if (!failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the multimedia backend cannot play here: ") + failure));
    QMediaPlayer* player = viewer->player();
    QVERIFY(player);
    // Stepping away pauses it.
    viewer->step(video == 0 ? 1 : -1);
    // Checked without waiting, so playback has to end within the step itself.
    QVERIFY(player->playbackState() != QMediaPlayer::PlayingState);
    viewer->step(video == 0 ? -1 : 1);
    QTRY_VERIFY(viewer->isPlaying());
    // Read again, since coming back to the video may have created another player. It is used after
    // Escape, so it has to outlive the key event that closes the viewer.
    QMediaPlayer* second = viewer->player();
    QTest::keyClick(viewer, Qt::Key_Escape);
    QVERIFY(second->playbackState() != QMediaPlayer::PlayingState);
#endif
}

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp and not in a
// header.
ORVALIS_TEST_MAIN(PhotosImportViewTest)

#include "tst_PhotosImportView.moc"
