// Screens name the program as its edition does: the public edition never shows the
// in-house name, nor the other way round. Built for both editions.

#include "agent/CheckReport.h"
#include "agentui/UpdateSection.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "mail/MailScanner.h"
#include "onboarding/Onboarding.h"
#include "photos/PhotosImportView.h"
#include "photosorter/PhotoSorter.h"
#include "photosorter/PhotoSorterView.h"
#include "platform/Defaults.h"
#include "support/ScriptedPhotoLibrary.h"
#include "support/WidgetTestMain.h"

#include <QLabel>

#include <functional>
#include <memory>

namespace {

// The texts a screen holds, shown or on one of its pages.
QStringList labelTexts(const QWidget& screen)
{
    // Works on a screen that was never shown, as labels can be found once the widgets are built.
    QStringList texts;
    for (const QLabel* label : screen.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// The name that must not turn up. It changes with the edition, so the same checks serve both
// builds.
QString otherName()
{
    return Edition::kelvora() ? QStringLiteral("Orvalis") : QStringLiteral("Kelvora");
}

} // namespace

class tst_ProgramName : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;

private Q_SLOTS:
    // Runs before each test function and each row of its table, so every row starts with a
    // settings object of its own.
    void init()
    {
        m_defaults = std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("einstellungen"))
                                                + QStringLiteral("/settings.json"));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("text"); // "%1" stands for the edition's name
        QTest::newRow("Fotos sortieren, während es arbeitet") << "sorter" << "Bitte warten – %1 arbeitet";
        QTest::newRow("Fotos-Mediathek vor dem Zugriff")
            << "photos" << "%1 braucht Zugriff auf deine Fotos-Mediathek, um Bilder in Ordner zu übertragen.";
        QTest::newRow("erster Start") << "onboarding" << "Willkommen bei %1";
    }

    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(QString, text);
        BrowserModel model(TestSupport::makeFolder(QStringLiteral("ordner")));
        PhotoSorter sorter(*m_defaults);
        ScriptedPhotoLibrary library;
        // Set before the view is built, since the text asking for access belongs to a library
        // whose access is still undecided.
        library.status = PhotoLibrary::AuthorizationStatus::notDetermined;
        MailScanner mail(*m_defaults);
        // Declared after the model, sorter, library and scanner, so the view is destroyed before
        // the objects it was built on.
        std::unique_ptr<QWidget> view;
        // Other values than these two build the first-start sheet, so a new row for another screen
        // needs its own branch here.
        if (screen == u"sorter")
            view = std::make_unique<PhotoSorterView>(model, sorter, [] {});
        else if (screen == u"photos")
            view = std::make_unique<PhotosImportView>(model, library);
        else
            view = std::make_unique<Onboarding>(mail, sorter, [] {});
        const QStringList texts = labelTexts(*view);
        // The whole label has to equal the text with the edition's name filled in. On failure the
        // labels found are listed.
        QVERIFY2(texts.contains(text.arg(Edition::appName())), qPrintable(texts.join(u'\n')));
        for (const QString& shown : texts)
            QVERIFY2(!shown.contains(otherName()), qPrintable(shown));
    }

    // Texts the program composes outside a screen.
    void composedTexts()
    {
        QVERIFY(UpdateSection::editionDescription().startsWith(Edition::appName() + QStringLiteral(" sucht auf ")));
        const QString request = CheckReport::request(QStringLiteral("/r.md"), std::nullopt);
        // Looks for the name inside its phrase, "meines … -Agenten", so a mention elsewhere in the
        // request does not satisfy the check.
        QVERIFY2(request.contains(QStringLiteral("meines ") + Edition::appName() + QStringLiteral("-Agenten")),
                 qPrintable(request));
    }
};

ORVALIS_TEST_MAIN(tst_ProgramName)
#include "tst_ProgramName.moc"
