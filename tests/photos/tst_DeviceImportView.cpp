/*
 * Drives the photo import screen against a camera that is a plain directory, clicking its widgets
 * and then checking widget state, session state and the files on disk. Each test starts from a
 * fresh temporary folder and reset settings, writes pictures with fixed dates to the device,
 * adjusts settings where needed and only then opens the screen. Imports run asynchronously, so
 * tests attach a spy to the session's finished signal before clicking and wait on it before
 * looking at the target folder. The last tests check pure functions and defaults without showing a
 * window.
 */
#include "photos/CameraPreview.h"
#include "photos/CameraSession.h"
#include "photos/DeviceImportView.h"
#include "photos/DeviceTileGrid.h"
#include "photos/FolderPhotoLibrary.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/ElidedLabel.h"
#include "platform/EmptyStateView.h"

#include "support/CameraFixture.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QLayout>
#include <QDirIterator>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// libgphoto2 keeps a few bytes of its driver lists; only the full stack shows the leak
// check where they come from (see lsan.supp).
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer's runtime calls this hook at startup. The slow unwinder follows unwind
    // tables instead of frame pointers, so it gets through libraries built without them, at the
    // price of slower allocations.
    return "fast_unwind_on_malloc=0";
}

using namespace CameraFixture;

namespace {

// Paths are relative to the folder and sorted, because QDirIterator promises no order. A folder
// that does not exist gives an empty list, which the cancelled import in deleteQuestion relies on.
QStringList filesIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// Searches all descendants for both type and object name. A miss aborts the program, since a
// reference cannot be null and QVERIFY does not work in a function that returns a value.
template <typename T>
T& child(const QWidget& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return *found;
}

// Finds an answer by its visible label, which must match to the letter; otherwise the result is
// null.
QPushButton* button(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row where a _data
// slot supplies rows, so no row sees the folder of another.
class DeviceImportViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void importsIntoDatedFoldersAndLibraryThenDeletes();
    void emptyStates_data();
    void emptyStates();
    void selectAllFollowsFilter();
    void hiddenTickStillImports();
    void deleteQuestion_data();
    void deleteQuestion();
    void tickAndPreviewClicks();
    void previewReusesCopyByName();
    void videos_data();
    void videos();
    void captionAndTarget();

private:
    // A shown screen over the directory camera, its first listing done.
    std::unique_ptr<DeviceImportView> openScreen();

    // Owns everything on disk: the device and target paths below both lie inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_device;
    QString m_target;
};

// The settings outlive a single test, so whatever an earlier one stored has to go. The target
// folder is only named, not created; an import has to make it.
void DeviceImportViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_device = m_dir->filePath(QStringLiteral("device"));
    m_target = m_dir->filePath(QStringLiteral("Import"));
    QVERIFY(QDir().mkpath(m_device));
    Defaults& defaults = Defaults::shared();
    // All tests use the same camera name and so share one record of imported files. Left in place,
    // it would hide pictures from the next test while the filter for new ones is on.
    defaults.remove(CameraSession::importedKey(cameraName));
    defaults.setValue(QStringLiteral("deviceImportTarget"), m_target);
    defaults.remove(QStringLiteral("deviceImportByDate"));
    defaults.remove(QStringLiteral("deviceImportToPhotos"));
}

void DeviceImportViewTest::cleanup()
{
    // Deletes the folder with all its contents. The views are locals of the tests and are gone by
    // now.
    m_dir.reset();
}

// Returns null when the window does not appear or the listing does not finish, so callers check it
// with QVERIFY. Pictures and settings belong in place before the call, because the first listing
// is over when it returns.
std::unique_ptr<DeviceImportView> DeviceImportViewTest::openScreen()
{
    auto view = std::make_unique<DeviceImportView>(directoryCamera(m_device));
    view->resize(1100, 700);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()) || !waitReady(view->session()))
        return nullptr;
    return view;
}

void DeviceImportViewTest::importsIntoDatedFoldersAndLibraryThenDeletes()
{
    // The file's date decides the dated folder: 15 March 2024 becomes 2024/2024-03, and 2 January
    // 2025 becomes 2025/2025-01.
    writeFile(m_device + QStringLiteral("/DCIM/rot.jpg"), picture(Qt::red, 400), at(2024, 3, 15));
    writeFile(m_device + QStringLiteral("/DCIM/gruen.jpg"), picture(Qt::green, 400), at(2024, 3, 16));
    writeFile(m_device + QStringLiteral("/blau.jpg"), picture(Qt::blue, 400), at(2025, 1, 2));
    Defaults::shared().setValue(QStringLiteral("deviceImportToPhotos"), true);
    FolderPhotoLibrary library(m_dir->filePath(QStringLiteral("Mediathek")));
    auto view = openScreen();
    QVERIFY(view);
    view->session().setLibrary(&library);
    QCOMPARE(view->area(), DeviceImportView::Area::tiles);
    QCOMPARE(view->grid().files().size(), 3);
    // Thumbnails arrive after the listing, so this polls where the file count above can be
    // compared at once.
    QTRY_COMPARE(view->session().thumbs().size(), 3);
    auto& import = child<QPushButton>(*view, QStringLiteral("import"));
    QVERIFY(!import.isEnabled());

    // One picture first, with the filter off, so the others keep their tiles.
    child<QCheckBox>(*view, QStringLiteral("onlyNew")).setChecked(false);
    // Tile 2 is the last of three and holds rot.jpg, the oldest picture; the check of the target
    // folder after the run depends on that order.
    QTest::mouseClick(view->grid().viewport(), Qt::LeftButton, {}, view->grid().tickButton(2).center());
    QCOMPARE(child<QLabel>(*view, QStringLiteral("chosenCount")).text(), QStringLiteral("1 ausgewählt"));
    QVERIFY(import.isEnabled());
    QSignalSpy finished(&view->session(), &CameraSession::finished);
    import.click();
    // The click returns with the run still under way, so the busy state is checked here, before
    // finished.wait() hands control to the event loop.
    QVERIFY(view->session().running());
    // Screenshots are saved only when the variable names a folder. Activating the layout first
    // applies pending changes, such as the progress row just shown, before the grab.
    if (const QString grabs = qEnvironmentVariable("ORVALIS_TEST_GRABS"); !grabs.isEmpty()) {
        view->layout()->activate();
        view->grab().save(grabs + QStringLiteral("/device-import-running.png"));
    }
    QCOMPARE(import.text(), QStringLiteral("Läuft …"));
    QVERIFY(!import.isEnabled());
    QVERIFY(!view->grid().isEnabled());
    QVERIFY(child<QWidget>(*view, QStringLiteral("progressRow")).isVisible());
    QVERIFY(finished.wait(TestSupport::kPatience));
    QVERIFY(!child<QWidget>(*view, QStringLiteral("progressRow")).isVisible());
    QVERIFY(view->grid().isEnabled());
    QCOMPARE(filesIn(m_target), QStringList{QStringLiteral("2024/2024-03/rot.jpg")});
    QCOMPARE(library.fetchAssets({}).size(), 1);
    // A finished run clears the choice. The list still has 3 files, because the filter is off and
    // nothing was deleted.
    QCOMPARE(view->chosen().size(), 0);
    QCOMPARE(view->grid().files().size(), 3);
    if (const QString grabs = qEnvironmentVariable("ORVALIS_TEST_GRABS"); !grabs.isEmpty()) {
        view->layout()->activate();
        view->grab().save(grabs + QStringLiteral("/device-import.png"));
    }

    // The rest, deleted from the device afterwards: everything arrived.
    child<QCheckBox>(*view, QStringLiteral("onlyNew")).setChecked(true);
    // rot.jpg now counts as imported, so the filter leaves 3 - 1 = 2 files.
    QCOMPARE(view->grid().files().size(), 2);
    child<QPushButton>(*view, QStringLiteral("selectAll")).click();
    child<QCheckBox>(*view, QStringLiteral("deleteAfter")).setChecked(true);
    import.click();
    // With deletion ticked, the import button only opens the question; the run starts with the
    // answer. The wait below needs a new signal, so the one from the first run does not satisfy
    // it.
    QVERIFY(view->confirmation());
    button(*view->confirmation(), QStringLiteral("Importieren und vom Gerät löschen"))->click();
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(view->session().status(), QStringLiteral("2 importiert · vom Gerät gelöscht"));
    QCOMPARE(filesIn(m_target), (QStringList{QStringLiteral("2024/2024-03/gruen.jpg"), QStringLiteral("2024/2024-03/rot.jpg"),
                                             QStringLiteral("2025/2025-01/blau.jpg")}));
    // Only files of this run are deleted. rot.jpg stays, although it was imported earlier, because
    // it was hidden and therefore not selected.
    QCOMPARE(filesIn(m_device), QStringList{QStringLiteral("DCIM/rot.jpg")});
    QCOMPARE(library.fetchAssets({}).size(), 3);
    QVERIFY(!child<QCheckBox>(*view, QStringLiteral("deleteAfter")).isChecked());
    // The one left on the device was imported before: nothing new to show.
    QTRY_COMPARE(view->session().files().size(), 1);
    QCOMPARE(view->area(), DeviceImportView::Area::empty);
}

// Both rows end in the same empty area but for different reasons: in one the filter hides the only
// picture, in the other the device has none.
void DeviceImportViewTest::emptyStates_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("onlyNew");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("alles schon importiert") << true << true << QStringLiteral("Alles schon importiert")
                                            << QStringLiteral("Schalte „Nur neue zeigen“ aus, um alle Bilder auf dem Gerät zu sehen.");
    QTest::newRow("Gerät ohne Bilder") << false << false << QStringLiteral("Keine Bilder") << QString();
}

void DeviceImportViewTest::emptyStates()
{
    QFETCH(bool, withPicture);
    QFETCH(bool, onlyNew);
    QFETCH(QString, title);
    QFETCH(QString, text);

    if (withPicture) {
        writeFile(m_device + QStringLiteral("/bild.jpg"), picture(Qt::red), at(2024, 3, 15));
        // A separate session lists the device first, so that the stored key is computed from a
        // listed item just as the screen will see it. It has to be stored before the screen opens.
        CameraSession probe(directoryCamera(m_device));
        QVERIFY(waitReady(probe));
        Defaults::shared().setValue(CameraSession::importedKey(cameraName), QStringList{CameraSession::key(probe.files().first())});
    }
    auto view = openScreen();
    QVERIFY(view);
    child<QCheckBox>(*view, QStringLiteral("onlyNew")).setChecked(onlyNew);
    QCOMPARE(view->area(), DeviceImportView::Area::empty);
    const auto* empty = view->findChild<EmptyStateView*>();
    QCOMPARE(empty->title(), title);
    QCOMPARE(empty->text(), text);
}

void DeviceImportViewTest::selectAllFollowsFilter()
{
    writeFile(m_device + QStringLiteral("/alt.jpg"), picture(Qt::red), at(2024, 3, 15));
    writeFile(m_device + QStringLiteral("/neu.jpg"), picture(Qt::green), at(2024, 3, 16));
    {
        CameraSession probe(directoryCamera(m_device));
        QVERIFY(waitReady(probe));
        // Marks the last listed file as imported, which leaves the first as the only new one.
        Defaults::shared().setValue(CameraSession::importedKey(cameraName), QStringList{CameraSession::key(probe.files().last())});
    }
    auto view = openScreen();
    QVERIFY(view);
    auto& onlyNew = child<QCheckBox>(*view, QStringLiteral("onlyNew"));
    onlyNew.setChecked(false);
    QCOMPARE(view->shown().size(), 2);
    child<QPushButton>(*view, QStringLiteral("selectAll")).click();
    QCOMPARE(view->chosen().size(), 2);
    onlyNew.setChecked(true);
    child<QPushButton>(*view, QStringLiteral("selectAll")).click();
    // Both files were chosen before, and exactly one is now: selecting all replaces the choice
    // with what the filter shows instead of adding to it.
    QCOMPARE(view->chosen(), QSet<QString>{CameraSession::key(view->session().files().first())});
    child<QPushButton>(*view, QStringLiteral("selectNone")).click();
    QVERIFY(view->chosen().isEmpty());
    QVERIFY(!child<QPushButton>(*view, QStringLiteral("import")).isEnabled());
}

// The filter changes what is shown, not what is chosen. A ticked picture that it hides is still
// imported, even though it is already on record as imported.
void DeviceImportViewTest::hiddenTickStillImports()
{
    writeFile(m_device + QStringLiteral("/alt.jpg"), picture(Qt::red), at(2024, 3, 15));
    {
        CameraSession probe(directoryCamera(m_device));
        QVERIFY(waitReady(probe));
        Defaults::shared().setValue(CameraSession::importedKey(cameraName), QStringList{CameraSession::key(probe.files().first())});
    }
    // Without dated folders the file lands directly in the target, hence the bare alt.jpg expected
    // below.
    Defaults::shared().setValue(QStringLiteral("deviceImportByDate"), false);
    auto view = openScreen();
    QVERIFY(view);
    auto& onlyNew = child<QCheckBox>(*view, QStringLiteral("onlyNew"));
    onlyNew.setChecked(false);
    QTest::mouseClick(view->grid().viewport(), Qt::LeftButton, {}, view->grid().tickButton(0).center());
    onlyNew.setChecked(true);
    QCOMPARE(view->area(), DeviceImportView::Area::empty);
    QSignalSpy finished(&view->session(), &CameraSession::finished);
    child<QPushButton>(*view, QStringLiteral("import")).click();
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(filesIn(m_target), QStringList{QStringLiteral("alt.jpg")});
}

void DeviceImportViewTest::deleteQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("imports");
    QTest::addColumn<bool>("deletes");
    // Whether the delete box is still ticked afterwards. Only cancelling keeps it; importing
    // without deletion unticks it too.
    QTest::addColumn<bool>("boxAfter");

    QTest::newRow("importieren und löschen") << QStringLiteral("Importieren und vom Gerät löschen") << true << true << false;
    QTest::newRow("nur importieren") << QStringLiteral("Nur importieren") << true << false << false;
    QTest::newRow("abbrechen") << QStringLiteral("Abbrechen") << false << false << true;
}

void DeviceImportViewTest::deleteQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, imports);
    QFETCH(bool, deletes);
    QFETCH(bool, boxAfter);

    writeFile(m_device + QStringLiteral("/bild.jpg"), picture(Qt::red), at(2024, 3, 15));
    Defaults::shared().setValue(QStringLiteral("deviceImportByDate"), false);
    auto view = openScreen();
    QVERIFY(view);
    child<QPushButton>(*view, QStringLiteral("selectAll")).click();
    auto& deleteAfter = child<QCheckBox>(*view, QStringLiteral("deleteAfter"));
    deleteAfter.setChecked(true);
    child<QPushButton>(*view, QStringLiteral("import")).click();
    QMessageBox* box = view->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Nach dem Import vom Gerät löschen?"));
    QCOMPARE(box->informativeText(), QStringLiteral("Gelöscht wird nur, wenn alle ausgewählten Dateien sicher angekommen sind."));
    QSignalSpy finished(&view->session(), &CameraSession::finished);
    button(*box, answer)->click();
    QTRY_VERIFY(!view->confirmation());
    // The import may already have ended while the box went away.
    if (imports)
        QTRY_COMPARE(finished.count(), 1);
    // Checks the exact count, so a cancelled question must not have started a run, and the other
    // answers must have started just one.
    QCOMPARE(finished.count(), imports ? 1 : 0);
    QCOMPARE(filesIn(m_target), imports ? QStringList{QStringLiteral("bild.jpg")} : QStringList());
    QCOMPARE(QFileInfo::exists(m_device + QStringLiteral("/bild.jpg")), !deletes);
    QCOMPARE(deleteAfter.isChecked(), boxAfter);
    // A run empties the choice, while cancelling keeps it so that the user can try again.
    QCOMPARE(view->chosen().isEmpty(), imports);
}

void DeviceImportViewTest::tickAndPreviewClicks()
{
    writeFile(m_device + QStringLiteral("/klick.jpg"), picture(Qt::red), at(2024, 3, 15));
    auto view = openScreen();
    QVERIFY(view);
    DeviceTileGrid& grid = view->grid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tickButton(0).center());
    QCOMPARE(view->chosen().size(), 1);
    QVERIFY(!view->preview());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tickButton(0).center());
    QVERIFY(view->chosen().isEmpty());

    // Clicks the picture away from its tick button: 30 pixels in from the left edge and 30 up from
    // the bottom. For a box from (0, 0) to (199, 199) that is (30, 169).
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.pictureBox(0).bottomLeft() + QPoint(30, -30));
    QVERIFY(view->chosen().isEmpty());
    // QPointer turns null when the sheet is destroyed, so the check after Return proves deletion
    // and not just hiding, without touching a dead object.
    QPointer<CameraPreview> preview = view->preview();
    QVERIFY(preview);
    QCOMPARE(preview->file().name, QStringLiteral("klick.jpg"));
    QTRY_VERIFY(!preview->loading());
    QVERIFY(preview->url());
    // The preview holds the full file byte for byte, not a scaled thumbnail.
    QCOMPARE(readFile(*preview->url()), readFile(m_device + QStringLiteral("/klick.jpg")));
    // Return closes the sheet.
    QTest::keyClick(preview.data(), Qt::Key_Return);
    QTRY_VERIFY(!preview);
    QVERIFY(!view->preview());

    // During a run neither click does anything.
    child<QPushButton>(*view, QStringLiteral("selectAll")).click();
    QSignalSpy finished(&view->session(), &CameraSession::finished);
    child<QPushButton>(*view, QStringLiteral("import")).click();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tickButton(0).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.pictureBox(0).center());
    // A tick that got through would have emptied the choice, so a count of 1 shows the click was
    // ignored.
    QCOMPARE(view->chosen().size(), 1);
    QVERIFY(!view->preview());
    QVERIFY(finished.wait(TestSupport::kPatience));
}

void DeviceImportViewTest::previewReusesCopyByName()
{
    // Two pictures of one name in different folders: the second shows the first's copy.
    writeFile(m_device + QStringLiteral("/A/gleich.jpg"), picture(Qt::red), at(2024, 3, 15));
    writeFile(m_device + QStringLiteral("/B/gleich.jpg"), picture(Qt::blue), at(2024, 3, 16));
    auto view = openScreen();
    QVERIFY(view);
    const QList<CameraItem> files = view->session().files();
    QCOMPARE(files.size(), 2);
    // A copy left by an earlier run would be found at once, and the first preview would then not
    // be loading.
    if (const Expected<QString> old = CameraSession::previewPath(files.first()); old)
        QFile::remove(*old);
    {
        CameraPreview first(view->session(), files.first(), view.get());
        QVERIFY(first.loading());
        QTRY_VERIFY(!first.loading());
    }
    CameraPreview second(view->session(), files.last(), view.get());
    // Not loading straight after construction means that the copy on disk was used. It outlived
    // the first preview, which the block above has already destroyed.
    QVERIFY(!second.loading());
    QCOMPARE(readFile(*second.url()), readFile(m_device + QStringLiteral("/B/gleich.jpg")));
    QVERIFY(!second.findChild<QLabel*>(QStringLiteral("previewDate"))->text().isEmpty());
}

// Either a video/ type or a known file ending is enough. The ending counts in any case and even
// beside a generic type, but a name that is merely "mp4", with no dot, has no ending.
void DeviceImportViewTest::videos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("video");

    QTest::newRow("Typ video/*") << QStringLiteral("clip.bin") << QStringLiteral("video/mp4") << true;
    QTest::newRow("mov klein geschrieben") << QStringLiteral("clip.mov") << QString() << true;
    QTest::newRow("Mts gemischt") << QStringLiteral("clip.Mts") << QStringLiteral("application/octet-stream") << true;
    QTest::newRow("AVI") << QStringLiteral("CLIP.AVI") << QString() << true;
    QTest::newRow("Bild") << QStringLiteral("bild.jpg") << QStringLiteral("image/jpeg") << false;
    QTest::newRow("nur die Endung als Name") << QStringLiteral("mp4") << QString() << false;
}

void DeviceImportViewTest::videos()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, video);
    QCOMPARE(DeviceTileGrid::isVideo(CameraItem{QStringLiteral("/"), name, 1, std::nullopt, type}), video);
}

void DeviceImportViewTest::captionAndTarget()
{
    // The caption is the date if there is one, otherwise the file name, and empty when both are
    // missing.
    QCOMPARE(DeviceTileGrid::caption(CameraItem{QStringLiteral("/"), QStringLiteral("ohne-datum.jpg"), 1, std::nullopt, {}}),
             QStringLiteral("ohne-datum.jpg"));
    QCOMPARE(DeviceTileGrid::caption(CameraItem{QStringLiteral("/"), {}, 1, std::nullopt, {}}), QString());
    QCOMPARE(DeviceTileGrid::caption(CameraItem{QStringLiteral("/"), QStringLiteral("x.jpg"), 1,
                                                QDateTime(QDate(2024, 3, 5), QTime(14, 5)), {}}),
             QStringLiteral("5. März 2024, 14:05"));

    const QString home = KnownFolders::home();
    Defaults::shared().setValue(QStringLiteral("deviceImportTarget"), QString(home + QStringLiteral("/Bilder/Import")));
    {
        DeviceImportView view(directoryCamera(m_device));
        QCOMPARE(child<ElidedLabel>(view, QStringLiteral("targetPath")).text(), QStringLiteral("~/Bilder/Import"));
    }
    Defaults::shared().remove(QStringLiteral("deviceImportTarget"));
    DeviceImportView view(directoryCamera(m_device));
    QCOMPARE(view.target(), KnownFolders::pictures() + QStringLiteral("/Import"));
    // The fallback folder is worked out on demand; merely opening the screen must not write it to
    // the settings.
    QVERIFY(!Defaults::shared().string(QStringLiteral("deviceImportTarget")));
    QVERIFY(child<QCheckBox>(view, QStringLiteral("byDate")).isChecked());
    QVERIFY(!child<QCheckBox>(view, QStringLiteral("toPhotos")).isChecked());
}

// The Q_OBJECT class is declared in this source file, so moc's output has to be included here,
// after the class.
ORVALIS_TEST_MAIN(DeviceImportViewTest)
#include "tst_DeviceImportView.moc"
