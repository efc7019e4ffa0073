#include "photos/CameraSession.h"

#include "support/CameraFixture.h"
#include "support/ScriptedCameraDevice.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace CameraFixture;

// The folder a device import writes into may lie on a stick or a share: the import
// makes it, cleans it and looks into it on the camera's worker, never on the window's
// thread.
class CameraImportTargetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetOnAShareThatStoppedAnswering_data()
    {
        QTest::addColumn<bool>("byDate");
        QTest::newRow("in den Ordner") << false;
        QTest::newRow("nach Datum") << true;
    }
    void targetOnAShareThatStoppedAnswering()
    {
        QFETCH(bool, byDate);
        auto share = std::make_unique<TestSupport::StoppingShare>(QStringList{QStringLiteral("Import")}, QStringList{});
        if (!share->isMounted())
            QSKIP(qPrintable(share->reason()));
        auto script = std::make_shared<ScriptedCameraDevice::Script>();
        script->files.append(
            {CameraItem{QStringLiteral("/"), QStringLiteral("IMG_0001.jpg"), 500, at(2024, 3, 15), {}}, QByteArray(500, 'a')});
        CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
        // Whatever the outcome, the share is cut before the session goes: the camera's
        // worker may wait on it.
        const auto cut = qScopeGuard([&share] { share.reset(); });
        QVERIFY(waitReady(session));
        QSignalSpy finished(&session, &CameraSession::finished);
        share->stopAnswering();
        session.download(session.files(), share->path() + QStringLiteral("/Import"), byDate, false, false);
        // The import waits for the share on its worker; the window asked it nothing.
        QTRY_VERIFY_WITH_TIMEOUT(share->waiting() > 0, TestSupport::kPatience);
        QCOMPARE(session.status(), QStringLiteral("Importiere 1 von 1: IMG_0001.jpg …"));
        QVERIFY2(share->askedByWindow().isEmpty(), qPrintable(share->askedByWindow().join(QStringLiteral(", "))));
        // Cut off, the share fails what waits: the file has failed and the import ends.
        share.reset();
        QVERIFY(!finished.isEmpty() || finished.wait(TestSupport::kPatience));
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QCOMPARE(finished.first().at(1).toInt(), 1);
    }
};

ORVALIS_TEST_GUI_MAIN(CameraImportTargetTest)
#include "tst_CameraImportTarget.moc"
