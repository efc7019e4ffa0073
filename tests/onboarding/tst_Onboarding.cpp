/*
 * Drives the first-start sheet through its own widgets and checks what the user reads, what
 * reaches the settings file and how often the closing callback runs. Each test builds a Sheet,
 * which puts one Onboarding window over a photo sorter and a mail scanner that share a settings
 * object, pages forward with the main button where it has to, and compares the widgets with the
 * sorter, the scanner and the stored keys. A place search answers later, so its outcome is polled
 * for. The language model and the geocoder are set for the whole process, so a test that swaps one
 * sets a usual one again before the next test.
 */
#include "core/Edition.h"
#include "mail/MailScanner.h"
#include "onboarding/Onboarding.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "platform/ElidedLabel.h"
#include "platform/SymbolIcons.h"
#include "platform/TableGeocoder.h"
#include "support/Buttons.h"
#include "support/ScriptedChooser.h"
#include "support/ScriptedGeocoder.h"
#include "support/ScriptedLanguageModel.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>

#include <memory>

// The sheet over a sorter and a scanner of its own settings.
struct Sheet {
    // The order of these members matters: they are built from top to bottom and destroyed the
    // other way round. So the sheet goes first, then the scanner and the sorter, and last the
    // settings both were built on.
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(
        TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
    PhotoSorter photos{*defaults};
    MailScanner mail{*defaults};
    // Counts the calls of the callback handed to the sheet. The sheet stays open across such a
    // call, so the count can go past one.
    int done = 0;
    std::unique_ptr<Onboarding> sheet;

    Sheet() { open(); }

    // Puts a new sheet over the same settings, sorter, scanner and count. It is shown at once
    // because isVisible() of a child widget is false while its window is hidden, and the tests
    // read it for the back button.
    void open()
    {
        // The callback holds this, so a Sheet has to stay at the address where it was built for as
        // long as its window lives.
        sheet = std::make_unique<Onboarding>(mail, photos, [this] { ++done; });
        sheet->show();
    }

    // Goes forwards only, one click per page, and takes steps 0 to 2. On the last page a click
    // calls the callback instead of turning the page, so a higher step would keep the loop
    // running; a page already passed skips the loop and fails the comparison.
    void toPage(int step)
    {
        while (sheet->step() < step)
            sheet->mainButton()->click();
        QCOMPARE(sheet->step(), step);
    }

    QWidget* row(const QString& name) const { return sheet->findChild<QWidget*>(name); }
    // Gives the whole text of the row's label, not the shortened one it draws. The row has to
    // exist, as the pointer from the search by object name is used unchecked.
    QString pathShown(const QString& rowName) const { return row(rowName)->findChild<ElidedLabel*>()->text(); }
};

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data runs before its namesake and fills the table from which that one fetches its rows.
class tst_Onboarding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Pages ---

    void pagesAndTheirButtons()
    {
        Sheet f;
        Onboarding& sheet = *f.sheet;
        QCOMPARE(sheet.size(), QSize(560, 470));
        const QStringList labels{QStringLiteral("Weiter"), QStringLiteral("Weiter"), QStringLiteral("Los geht’s")};
        // Return is pressed three times: the first two presses turn the page from 0 to 1 and from
        // 1 to 2, the third falls on the last page, where the step stays 2 and the callback is
        // counted once.
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(sheet.step(), step);
            QCOMPARE(sheet.mainButton()->text(), labels.at(step));
            QCOMPARE(sheet.backButton()->isVisible(), step > 0);
            QVERIFY(sheet.mainButton()->isDefault());
            // Return presses the main button.
            QTest::keyClick(&sheet, Qt::Key_Return);
        }
        QCOMPARE(sheet.step(), 2);
        QCOMPARE(f.done, 1);
        // The last page keeps no note of having called back, so a second click counts again. Going
        // back afterwards leaves the count at 2.
        sheet.mainButton()->click();
        QCOMPARE(f.done, 2);
        sheet.backButton()->click();
        QCOMPARE(sheet.step(), 1);
        QCOMPARE(sheet.mainButton()->text(), QStringLiteral("Weiter"));
        sheet.backButton()->click();
        QCOMPARE(sheet.step(), 0);
        QVERIFY(!sheet.backButton()->isVisible());
        QCOMPARE(f.done, 2);
    }

    void pagesDrawTheirSymbols()
    {
        // The pages need not be visited: findChildren() also reaches labels on pages that are not
        // shown.
        Sheet f;
        QStringList symbols;
        for (const QLabel* icon : f.sheet->findChildren<QLabel*>(QStringLiteral("symbol"))) {
            const QString symbol = icon->property("symbol").toString();
            symbols.append(symbol);
            // Checked apart from the pixmap, so that a name the drawing code does not know can be
            // told from a label left without its picture. The name comes from a dynamic property
            // of the label.
            QVERIFY2(SymbolIcons::canDraw(symbol), qPrintable(symbol));
            QVERIFY2(!icon->pixmap().isNull(), qPrintable(symbol));
        }
        // One name stands here twice. Sorting takes the order of the widgets out of the comparison
        // but keeps duplicates, so losing one of the two uses still makes the lists differ.
        QStringList wanted{"folder", "sparkles", "photo.on.rectangle", "doc.text.magnifyingglass",
                           "lock.shield", "hand.raised", "sparkles", "arrow.uturn.backward"};
        symbols.sort();
        wanted.sort();
        QCOMPARE(symbols, wanted);
    }

    // --- Texts ---

    // The welcome page promises the AI only where a language model runs on this
    // machine, and the program is named as its edition is.
    void textsSayWhatIsTrue_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<QString>("privacy");
        QTest::newRow("ohne Sprachmodell") << false
                                           << QStringLiteral("Alles läuft auf deinem Rechner. Nichts wird hochgeladen.");
        QTest::newRow("mit Sprachmodell") << true
                                          << QStringLiteral("Die KI läuft auf deinem Rechner. Nichts wird hochgeladen.");
    }

    void textsSayWhatIsTrue()
    {
        QFETCH(bool, model);
        QFETCH(QString, privacy);
        const std::shared_ptr<LanguageModel> system = LanguageModel::current();
        // The row without a model relies on this: were a model available from the start, the sheet
        // would have reason to show the other privacy text.
        QVERIFY(!system->isAvailable());
        // Puts the first model back also when a failed check leaves the function early. The copy
        // in the lambda keeps that model alive meanwhile.
        const auto restore = qScopeGuard([system] { LanguageModel::setCurrent(system); });
        // The model is swapped before the sheet is built, as the texts are read right after that,
        // without any wait in which they could change.
        if (model)
            LanguageModel::setCurrent(std::make_shared<ScriptedLanguageModel>());
        Sheet f;
        QStringList texts;
        for (const QLabel* label : f.sheet->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY2(texts.contains(privacy), qPrintable(texts.join(u'\n')));
        QVERIFY(texts.contains(QStringLiteral("Willkommen bei ") + Edition::appName()));
        QVERIFY(texts.contains(QStringLiteral("Netzlaufwerke fragen beim ersten Verbinden nach Zugangsdaten. ")
                               + Edition::appName() + QStringLiteral(" braucht sie nur für die jeweilige Funktion.")));
        // The agent's button is the first of the toolbar's items, which stand at its
        // right end with their captions: near the window's middle, not "oben rechts".
        QVERIFY(texts.contains(QStringLiteral("Den Agenten öffnest du oben in der Werkzeugleiste mit „Agent“. "
                                              "Dort steht unter „?“ eine Anleitung.")));
        const QString otherName = Edition::kelvora() ? QStringLiteral("Orvalis") : QStringLiteral("Kelvora");
        for (const QString& text : std::as_const(texts)) {
            QVERIFY2(!text.contains(otherName), qPrintable(text));
            // The search minds upper and lower case, so only the capitals count and a word with
            // "ki" inside it passes.
            if (!model)
                QVERIFY2(!text.contains(QStringLiteral("KI")), qPrintable(text));
        }
    }

    // --- Home town ---

    void homeTownSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<QString>("searching");
        QTest::addColumn<QString>("outcome");
        // An empty cell stands for a search that finds nothing; the test then expects an empty
        // home name and no stored latitude.
        QTest::addColumn<QString>("stored");
        // The sheet's own example, with blanks around it.
        QTest::newRow("Beispiel mit Leerzeichen") << QStringLiteral("  München\t ") << false
                                                  << QStringLiteral("Suche „München“ …")
                                                  << QStringLiteral("Wohnort: München ✓") << QStringLiteral("München");
        // While searching, the status line quotes what was typed, "berlin"; the outcome and the
        // stored name take the spelling of the place found, "Berlin".
        QTest::newRow("klein geschrieben, mit Return")
            << QStringLiteral("berlin") << true << QStringLiteral("Suche „berlin“ …")
            << QStringLiteral("Wohnort: Berlin ✓") << QStringLiteral("Berlin");
        QTest::newRow("nicht gefunden") << QStringLiteral("Nirgendwo am See") << false
                                        << QStringLiteral("Suche „Nirgendwo am See“ …")
                                        << QStringLiteral("Ort nicht gefunden – bitte anders schreiben.") << QString();
    }

    void homeTownSearch()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(QString, searching);
        QFETCH(QString, outcome);
        QFETCH(QString, stored);
        Sheet f;
        f.toPage(1);
        QLineEdit* field = f.sheet->homeField();
        QCOMPARE(field->placeholderText(), QStringLiteral("z. B. München"));
        QCOMPARE(f.sheet->homeStatusText(), QStringLiteral("Fotos mehr als 60 km entfernt gelten als Reise."));
        QVERIFY(!f.sheet->applyButton()->isEnabled());
        field->setText(typed);
        QVERIFY(f.sheet->applyButton()->isEnabled());
        // The main button is the default button and answers Return as well. The key therefore goes
        // to the focused field, where it has to start the search and not turn the page.
        if (byReturn) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            f.sheet->applyButton()->click();
        }
        // Return searches and leaves the page where it is.
        QCOMPARE(f.sheet->step(), 1);
        // Read without waiting, to catch the state between the start of the search and its answer.
        // The next line then polls for the outcome.
        QCOMPARE(f.sheet->homeStatusText(), searching);
        QTRY_COMPARE(f.sheet->homeStatusText(), outcome);
        // The field is not tidied up: "  München\t " keeps its blanks although "München" is
        // searched for and stored.
        QCOMPARE(field->text(), typed);
        QCOMPARE(f.photos.homeName(), stored);
        // The latitude is written along with a found place, so the key is there for "Berlin" and
        // missing after a failed search.
        QCOMPARE(f.defaults->contains(QStringLiteral("photoHomeLat")), !stored.isEmpty());
    }

    // A field of blanks enables the button, which then does nothing at all.
    void blanksSearchNothing()
    {
        Sheet f;
        f.toPage(1);
        f.sheet->homeField()->setText(QStringLiteral("  \t "));
        QVERIFY(f.sheet->applyButton()->isEnabled());
        f.sheet->applyButton()->click();
        // The second way to start a search has to end the same. The step checked below also shows
        // that Return did not slip through to the main button.
        QTest::keyClick(f.sheet->homeField(), Qt::Key_Return);
        QCOMPARE(f.sheet->homeStatusText(), Onboarding::homeHint());
        QCOMPARE(f.sheet->step(), 1);
        QVERIFY(!f.defaults->contains(QStringLiteral("photoHomeName")));
    }

    // Going to the tips and back keeps the field and the status line; another sheet
    // starts afresh on the first page with the stored home in its field.
    void stateLivesWithTheSheet()
    {
        Sheet f;
        f.toPage(1);
        f.sheet->homeField()->setText(QStringLiteral("Hamburg"));
        f.sheet->applyButton()->click();
        QTRY_COMPARE(f.sheet->homeStatusText(), QStringLiteral("Wohnort: Hamburg ✓"));
        // Typed but not applied, so the status line goes on naming Hamburg. The second sheet below
        // therefore shows the stored "Hamburg" and not this text.
        f.sheet->homeField()->setText(QStringLiteral("Hamb"));
        f.toPage(2);
        f.sheet->backButton()->click();
        QCOMPARE(f.sheet->homeField()->text(), QStringLiteral("Hamb"));
        QCOMPARE(f.sheet->homeStatusText(), QStringLiteral("Wohnort: Hamburg ✓"));

        Onboarding second(f.mail, f.photos, [] {});
        second.show();
        QCOMPARE(second.step(), 0);
        QCOMPARE(second.homeField()->text(), QStringLiteral("Hamburg"));
        QCOMPARE(second.homeStatusText(), Onboarding::homeHint());
    }

    // A search is never cancelled: one answered after its sheet has gone still stores
    // the home and touches nothing of the sheet.
    void searchAnsweredAfterTheSheetClosed()
    {
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        // Declared before the guard below, which is thus destroyed first and still finds the
        // semaphore to release.
        QSemaphore answer;
        // The held answer goes out also when a check fails.
        const auto letGo = qScopeGuard([&answer] { answer.release(10); });
        // Blocks until the test releases it. The test goes on after the click meanwhile, so the
        // lookup must run on another thread than the window's.
        geocoder->setScript([&answer](const ScriptedGeocoder::Request&) -> Geocoder::Answer {
            answer.acquire();
            Placemark place;
            place.locality = QStringLiteral("Bremen");
            place.location = GeoPosition{53.08, 8.80};
            return QList<Placemark>{place};
        });
        Geocoder::setCurrent(geocoder);
        Sheet f;
        f.toPage(1);
        f.sheet->homeField()->setText(QStringLiteral("bremen"));
        f.sheet->applyButton()->click();
        QCOMPARE(f.sheet->homeStatusText(), QStringLiteral("Suche „bremen“ …"));
        f.sheet->close();
        // The sheet is destroyed while its search is still held, and the answer goes out after
        // that. The sorter and the settings live on in f and receive the place.
        f.sheet.reset();
        answer.release();
        QTRY_COMPARE(f.photos.homeName(), QStringLiteral("Bremen"));
        QCOMPARE(f.defaults->string(QStringLiteral("photoHomeName")), std::optional<QString>(QStringLiteral("Bremen")));
        QCOMPARE(f.defaults->number(QStringLiteral("photoHomeLat")), std::optional<double>(53.08));
        // Later tests get a geocoder that answers from its table again, not one whose script
        // refers to locals of this test.
        Geocoder::setCurrent(std::make_shared<TableGeocoder>());
    }

    // --- Receipts ---

    void toggleDisablesTheRowsAndStores()
    {
        Sheet f;
        f.toPage(1);
        QCheckBox* toggle = f.sheet->mailToggle();
        QCOMPARE(toggle->text(), QStringLiteral("Mails nach Belegen durchsuchen"));
        QVERIFY(toggle->isChecked());
        QLineEdit* accounts = f.sheet->findChild<QLineEdit*>(QStringLiteral("businessAccounts"));
        QCOMPARE(accounts->placeholderText(), QStringLiteral("optional, z. B. Firma"));
        // The toggle governs these three together: both folder rows and the account field.
        const QList<QWidget*> rows{f.row(QStringLiteral("Privat")), f.row(QStringLiteral("Geschäftlich")), accounts};
        for (QWidget* row : rows)
            QVERIFY(row->isEnabled());

        toggle->click();
        QCOMPARE(f.mail.enabled(), false);
        // Switching off stores false and does not remove the key; a missing key would read as an
        // empty optional and fail here.
        QCOMPARE(f.defaults->boolValue(MailScanner::enabledKey), std::optional<bool>(false));
        for (QWidget* row : rows)
            QVERIFY(!row->isEnabled());
        toggle->click();
        QCOMPARE(f.defaults->boolValue(MailScanner::enabledKey), std::optional<bool>(true));
        for (QWidget* row : rows)
            QVERIFY(row->isEnabled());

        // Every keystroke in the account field reaches the scanner (from an empty field:
        // the in-house edition presets an account).
        f.mail.setBusinessAccounts(QString());
        accounts->setFocus();
        QTest::keyClicks(accounts, QStringLiteral("Fi"));
        QCOMPARE(f.mail.businessAccounts(), QStringLiteral("Fi"));
        QCOMPARE(f.defaults->string(MailScanner::businessAccountsKey), std::optional<QString>(QStringLiteral("Fi")));
        // A change elsewhere shows here.
        f.mail.setEnabled(false);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!accounts->isEnabled());
    }

    void choosingAFolder_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("Privat") << QStringLiteral("Privat") << false;
        QTest::newRow("Geschäftlich") << QStringLiteral("Geschäftlich") << false;
        QTest::newRow("abgebrochen") << QStringLiteral("Privat") << true;
    }

    void choosingAFolder()
    {
        QFETCH(QString, row);
        QFETCH(bool, cancelled);
        Sheet f;
        f.toPage(1);
        const QString before = row == u"Privat" ? f.mail.privatePath() : f.mail.businessPath();
        // Exists before the click, because it records the question put to it and holds the reply
        // back until answer() is called.
        TestSupport::ScriptedChooser chooser;
        TestSupport::buttonNamed(f.row(row), QStringLiteral("Wählen …"))->click();
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.title, QStringLiteral("Ordner für ") + row + QStringLiteral("-Belege"));
        QCOMPARE(chooser.prompt, QStringLiteral("Wählen"));
        QCOMPARE(chooser.start, std::nullopt);
        const QString chosen = TestSupport::makeFolder(QStringLiteral("gewählt"));
        chooser.answer(cancelled ? std::nullopt : std::optional<QString>(chosen));
        // Runs what the answer has queued, so that the paths are read after it has taken effect.
        TestSupport::drainQueue();
        const QString now = row == u"Privat" ? f.mail.privatePath() : f.mail.businessPath();
        QCOMPARE(now, cancelled ? before : chosen);
        const QString key = row == u"Privat" ? MailScanner::privatePathKey : MailScanner::businessPathKey;
        // Cancelling writes nothing: the key stays absent and the scanner goes on with the path it
        // had before.
        QCOMPARE(f.defaults->contains(key), !cancelled);
        // The home folder is replaced by "~": a folder "gewählt" directly below it would show as
        // "~/gewählt". This also holds for the path kept after cancelling.
        QCOMPARE(f.pathShown(row), QStringLiteral("~") + now.mid(TestSupport::home().size()));
    }

    void folderPathsAreShortened()
    {
        Sheet f;
        f.toPage(1);
        f.mail.setPrivatePath(TestSupport::home() + QStringLiteral("/Dokumente/Belege"));
        QCOMPARE(f.pathShown(QStringLiteral("Privat")), QStringLiteral("~/Dokumente/Belege"));
        // An empty path has to show as nothing, not as a lone "~".
        f.mail.setPrivatePath(QString());
        QCOMPARE(f.pathShown(QStringLiteral("Privat")), QString());
        // 207 characters outside the home folder: 12 for the start, 8 times 23 for the middle and
        // 11 for the end. That is more than the row of a sheet 560 wide can draw.
        const QString longPath = QStringLiteral("/srv/ablage/") + QStringLiteral("sehr-langer-ordnername/").repeated(8)
                                 + QStringLiteral("Belege-Ende");
        f.mail.setBusinessPath(longPath);
        auto* shown = f.row(QStringLiteral("Geschäftlich"))->findChild<ElidedLabel*>();
        QCOMPARE(shown->text(), longPath);
        // The label keeps the full path as its text and shortens just what it draws, in the
        // middle, so that both the root and the last folder stay readable.
        const QString drawn = shown->shownText();
        QVERIFY2(drawn.startsWith(QStringLiteral("/srv/")) && drawn.endsWith(QStringLiteral("Belege-Ende"))
                     && drawn.contains(u'…'),
                 qPrintable(drawn));
    }
};

// The class with Q_OBJECT is defined in this source file, so the code moc makes for it has to be
// included after it.
ORVALIS_TEST_MAIN(tst_Onboarding)
#include "tst_Onboarding.moc"
