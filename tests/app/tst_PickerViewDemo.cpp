#include "app/PickerView.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "support/WidgetTestMain.h"

// The demo edition keeps the machine's volumes out of the chooser and names the
// persona's home folder after her.
class tst_PickerViewDemo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsNoVolumesAndTheDemoHome()
    {
        BrowserModel model(TestSupport::makeFolder(QStringLiteral("demo")));
        PickerView view(model, Pins::shared(), OrvalisPanel::Mode::folder, QStringLiteral("Diesen Ordner wählen"),
                        [](const std::optional<QString>&) {});
        QCOMPARE(view.sections(), (QStringList{QStringLiteral("Schnellzugriff"), QStringLiteral("Dieser Computer")}));
        QVERIFY(view.places().contains(
            PickerView::Place{QStringLiteral("Talvi"), QStringLiteral("house"), KnownFolders::home(), false}));
    }
};

ORVALIS_TEST_MAIN(tst_PickerViewDemo)
#include "tst_PickerViewDemo.moc"
