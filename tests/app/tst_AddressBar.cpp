/*
 * Drives an address bar over a browser model and checks that the two stay in step: crumbs, history
 * buttons, path field, search field and file drops. Input goes in as clicks, keys, drop events or
 * calls on the model, and the result is read from the bar or from the model. Most child widgets
 * are looked up by object name, so renaming one in the bar breaks the tests here. The splitting of
 * a path into components is checked apart, through static calls that need no bar. What the bar or
 * model may finish later is waited for with the QTRY macros, the rest is compared at once.
 */
#include "app/pane/AddressBar.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <memory>

class tst_AddressBar : public QObject {
    Q_OBJECT

    QString m_root;
    // The bar is built on a reference to this model, so the model is declared first and thereby
    // destroyed last. makeBar and cleanup keep the same order by hand.
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<AddressBar> m_bar;

    // Crumbs that were replaced lose their name at once and go later.
    QList<QAbstractButton*> crumbs() const
    {
        // The tests count on child order running from the root to the folder shown: last() is that
        // folder, and size() - 3 lies two levels above it. Navigating can replace crumbs, so fetch
        // the list anew afterwards.
        return m_bar->findChildren<QAbstractButton*>(QStringLiteral("crumb"));
    }
    int chevronCount() const
    {
        return static_cast<int>(m_bar->findChildren<QLabel*>(QStringLiteral("chevron")).size());
    }
    void makeBar(const QString& folder)
    {
        // A second call within one test would otherwise replace the model while the old bar still
        // refers to it.
        m_bar.reset();
        m_model = std::make_unique<BrowserModel>(folder);
        m_bar = std::make_unique<AddressBar>(*m_model);
        m_bar->resize(900, 34);
        m_bar->show();
        QApplication::setActiveWindow(m_bar.get());
        // A failure here leaves only makeBar. Called from init it keeps the test from running;
        // called from a test, the rest of that test still runs.
        QVERIFY(QTest::qWaitForWindowActive(m_bar.get()));
    }
    void openPathField()
    {
        QWidget* row = m_bar->findChild<QWidget*>(QStringLiteral("crumbs"));
        QVERIFY(row);
        // Aims at the free space near the right end of the row, since a click on a crumb would
        // navigate instead. The path must be short enough not to reach there.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
        QVERIFY(m_bar->isEditing());
        // The focus can arrive after the field has opened. The test that closes the field by
        // taking the focus away needs it to be there first.
        QTRY_VERIFY(m_bar->pathField()->hasFocus());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Panes shown at "/" would otherwise measure every folder of the machine.
        FolderSizes::shared().setEnabled(false);
    }

    // Qt Test calls this before every test function and every data row, so none sees the folder,
    // history or search text of another.
    void init()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("adresse"));
        // Tests rely on these names: Eins/Zwei gives two crumbs below m_root, and Datei.txt is the
        // one entry that a search for "Dat" finds.
        TestSupport::makeTree(m_root, {QStringLiteral("Eins/Zwei/"), QStringLiteral("Datei.txt")});
        makeBar(m_root);
    }
    void cleanup()
    {
        m_bar.reset();
        m_model.reset();
    }

    void componentsRunFromTheRootDown()
    {
        QCOMPARE(AddressBar::components(QStringLiteral("/")), QStringList{QStringLiteral("/")});
        // The path is cleaned before it is split: "." drops out and "Bilder/.." cancels itself,
        // which leaves /home/al/Musik and so four components.
        QCOMPARE(AddressBar::components(QStringLiteral("/home/al/./Bilder/../Musik")),
                 (QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/al"),
                              QStringLiteral("/home/al/Musik")}));
        const QStringList demo = AddressBar::components(Edition::demoRoot() + QStringLiteral("/Dokumente"));
        // The edition decides which expectation holds, so one run checks one branch only. The
        // table test below passes the demo home itself and covers the demo rules in either
        // edition.
        if (Edition::demo()) {
            QCOMPARE(demo, (QStringList{QStringLiteral("/"), QStringLiteral("/home"), Edition::demoRoot(),
                                        Edition::demoRoot() + QStringLiteral("/Dokumente")}));
            // Here the persona's home lies wherever this machine allows: the presenter's
            // own home is not on the way to it.
            const QStringList persona = AddressBar::components(KnownFolders::demoHome());
            QCOMPARE(persona.last(), KnownFolders::demoHome());
            if (KnownFolders::demoHome() != Edition::demoRoot())
                QVERIFY(!persona.contains(Paths::home()));
        } else {
            // Without the demo rules every folder on the way counts: the root, the four names of
            // the demo root and Dokumente make six.
            QCOMPARE(demo.size(), 6);
            QVERIFY(demo.contains(QStringLiteral("/home/Shared")));
        }
    }

    // In the demo edition the persona's folder follows the users folder, wherever its
    // home lies: no shared folder and no login name of the presenter shows on the way.
    void demoHomeFollowsTheUsersFolder_data()
    {
        QTest::addColumn<QString>("demoHome");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expected");
        const QString shared = Edition::demoRoot();
        // Two folders lie between /home and this one. The rows whose folder is inside it expect
        // both to be left out.
        const QString own = QStringLiteral("/home/anna/Kelvora Demo/Talvi");
        QTest::newRow("gemeinsamer Ordner: Zuhause")
            << shared << shared << QStringList{QStringLiteral("/"), QStringLiteral("/home"), shared};
        QTest::newRow("gemeinsamer Ordner: Unterordner")
            << shared << shared + QStringLiteral("/Dokumente")
            << QStringList{QStringLiteral("/"), QStringLiteral("/home"), shared, shared + QStringLiteral("/Dokumente")};
        QTest::newRow("eigener Ordner: Zuhause")
            << own << own << QStringList{QStringLiteral("/"), QStringLiteral("/home"), own};
        QTest::newRow("eigener Ordner: Unterordner")
            << own << own + QStringLiteral("/Bilder/Urlaub")
            << QStringList{QStringLiteral("/"), QStringLiteral("/home"), own, own + QStringLiteral("/Bilder"),
                           own + QStringLiteral("/Bilder/Urlaub")};
        // No /home is on this way, so the demo home follows the root directly and /root itself is
        // left out.
        QTest::newRow("eigener Ordner unter /root")
            << QStringLiteral("/root/Kelvora Demo/Talvi") << QStringLiteral("/root/Kelvora Demo/Talvi/Musik")
            << QStringList{QStringLiteral("/"), QStringLiteral("/root/Kelvora Demo/Talvi"),
                           QStringLiteral("/root/Kelvora Demo/Talvi/Musik")};
        // The presenter's own folders, opened by the presenter, show as they are.
        QTest::newRow("eigener Ordner: das eigene Zuhause")
            << own << QStringLiteral("/home/anna/Musik")
            << QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/anna"),
                           QStringLiteral("/home/anna/Musik")};
        // An empty demo home turns the skipping off: the same path that gave three components
        // above now gives all five.
        QTest::newRow("ohne Demo: jeder Ordner")
            << QString() << own
            << QStringList{QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/anna"),
                           QStringLiteral("/home/anna/Kelvora Demo"), own};
    }

    void demoHomeFollowsTheUsersFolder()
    {
        QFETCH(QString, demoHome);
        QFETCH(QString, current);
        QFETCH(QStringList, expected);
        QCOMPARE(AddressBar::components(current, demoHome), expected);
    }

    void crumbsShowThePathWithChevronsBetween()
    {
        makeBar(QStringLiteral("/"));
        QCOMPARE(crumbs().size(), 1);
        QCOMPARE(crumbs().first()->text(), QStringLiteral("/"));
        QCOMPARE(chevronCount(), 0);

        const QString deep = Paths::appending(m_root, QStringLiteral("Eins/Zwei"));
        m_model->navigate(deep);
        // How deep the test folder lies depends on the machine, so the expected count comes from
        // components() and not from a fixed number.
        const QStringList expected = AddressBar::components(deep);
        QCOMPARE(crumbs().size(), expected.size());
        QCOMPARE(crumbs().last()->text(), QStringLiteral("Zwei"));
        QCOMPARE(crumbs().at(crumbs().size() - 2)->text(), QStringLiteral("Eins"));
        // Chevrons stand only between crumbs, so n crumbs have n - 1 of them; the single "/" above
        // has none.
        QCOMPARE(chevronCount(), expected.size() - 1);

        // A crumb navigates to its folder.
        crumbs().at(crumbs().size() - 3)->click();
        // Zwei is the last crumb and Eins the one before it, so the third from the end belongs to
        // m_root.
        QCOMPARE(m_model->current(), m_root);
        QVERIFY(m_model->canGoBack());
    }

    void historyButtonsFollowTheModel()
    {
        auto* back = m_bar->findChild<QToolButton*>(QStringLiteral("back"));
        auto* forward = m_bar->findChild<QToolButton*>(QStringLiteral("forward"));
        auto* up = m_bar->findChild<QToolButton*>(QStringLiteral("up"));
        auto* reload = m_bar->findChild<QToolButton*>(QStringLiteral("reload"));
        QCOMPARE(back->toolTip(), QStringLiteral("Zurück (Alt+←)"));
        QCOMPARE(forward->toolTip(), QStringLiteral("Vorwärts (Alt+→)"));
        QCOMPARE(up->toolTip(), QStringLiteral("Übergeordneter Ordner (Alt+↑)"));
        QCOMPARE(reload->toolTip(), QStringLiteral("Aktualisieren (Strg+R)"));
        QVERIFY(!back->isEnabled());
        QVERIFY(!forward->isEnabled());
        // One navigation fills the way back only; forward stays disabled until back has been used.
        m_model->navigate(Paths::appending(m_root, QStringLiteral("Eins")));
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(m_model->current(), m_root);
        QVERIFY(forward->isEnabled());
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(m_model->current(), Paths::parent(m_root));
    }

    void returnInThePathFieldNavigates_data()
    {
        // Qt Test builds the rows before init has made the folder, so they carry placeholders: %1
        // becomes m_root, and %2 its path below the home folder.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolut") << QStringLiteral("%1/Eins") << QStringLiteral("%1/Eins");
        QTest::newRow("mit Tilde") << QStringLiteral("~/%2/Eins/Zwei") << QStringLiteral("%1/Eins/Zwei");
        QTest::newRow("relativ") << QStringLiteral("Eins/../Eins/Zwei") << QStringLiteral("%1/Eins/Zwei");
    }
    void returnInThePathFieldNavigates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Both paths are standardized so that the home folder's length fits as a prefix, and the +
        // 1 skips the slash. With /home/u (7 characters) and /home/u/t/x, mid(8) leaves t/x. This
        // needs the test folder to lie below the home folder.
        const QString fromHome = Paths::standardized(m_root).mid(Paths::standardized(QDir::homePath()).size() + 1);
        const QString previous = QDir::currentPath();
        // The row with a relative path is resolved against the working directory, so that has to
        // be m_root when Return is pressed.
        QDir::setCurrent(m_root);
        openPathField();
        QCOMPARE(m_bar->pathField()->text(), m_model->current());
        // The field opens filled with the current folder; emptying it keeps that text out of what
        // is typed.
        m_bar->pathField()->clear();
        QTest::keyClicks(m_bar->pathField(), QString(typed).replace(QStringLiteral("%1"), m_root).replace(QStringLiteral("%2"), fromHome));
        QTest::keyClick(m_bar->pathField(), Qt::Key_Return);
        // The working directory belongs to the whole process. It is put back before the checks
        // below, because a failing one leaves the function at once.
        QDir::setCurrent(previous);
        QCOMPARE(m_model->current(), QString(expected).replace(QStringLiteral("%1"), m_root));
        QVERIFY(!m_bar->isEditing());
        QVERIFY(m_model->canGoBack());
    }

    void aFileInThePathFieldIsReportedByTheModel()
    {
        openPathField();
        const QString file = Paths::appending(m_root, QStringLiteral("Datei.txt"));
        m_bar->pathField()->setText(file);
        QTest::keyClick(m_bar->pathField(), Qt::Key_Return);
        // An existing file counts as not found here, since the field takes folders. The model
        // stays where it was and the message names the full path, yet the field closes as it does
        // after a success.
        QCOMPARE(m_model->current(), m_root);
        QCOMPARE(m_model->errorMessage(), QStringLiteral("„") + file + QStringLiteral("“ wurde nicht gefunden."));
        QVERIFY(!m_bar->isEditing());
    }

    void escapeAndLosingTheFocusCloseWithoutNavigating()
    {
        openPathField();
        QTest::keyClicks(m_bar->pathField(), QStringLiteral("/tmp"));
        QTest::keyClick(m_bar->pathField(), Qt::Key_Escape);
        QVERIFY(!m_bar->isEditing());
        QCOMPARE(m_model->current(), m_root);

        openPathField();
        // The abandoned "/tmp" is gone: opening the field again starts from the folder shown.
        QCOMPARE(m_bar->pathField()->text(), m_root);
        m_bar->searchField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!m_bar->isEditing());
        QCOMPARE(m_model->current(), m_root);
    }

    void searchFieldIsBoundToTheModel()
    {
        QCOMPARE(m_bar->searchField()->placeholderText(),
                 QStringLiteral("„") + Paths::fileName(m_root) + QStringLiteral("“ durchsuchen"));
        auto* clear = m_bar->findChild<QToolButton*>(QStringLiteral("clearSearch"));
        auto* spinner = m_bar->findChild<QWidget*>(QStringLiteral("searchSpinner"));
        // isHidden() asks for the widget's own state, whereas isVisible() would also depend on its
        // parents and the window.
        QVERIFY(clear->isHidden());
        QVERIFY(spinner->isHidden());

        QTest::keyClicks(m_bar->searchField(), QStringLiteral("Dat"));
        QCOMPARE(m_model->searchText(), QStringLiteral("Dat"));
        QVERIFY(!clear->isHidden());
        // The search may still be running after the last key, and the items are final only once it
        // has ended.
        QTRY_VERIFY(!m_model->searching());
        QCOMPARE(m_model->items().size(), 1);

        // Set by hand, so the spinner is checked without depending on how long a real search
        // takes.
        m_model->setSearching(true);
        QVERIFY(!spinner->isHidden());
        m_model->setSearching(false);
        QVERIFY(spinner->isHidden());

        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(m_model->searchText(), QString());
        QCOMPARE(m_bar->searchField()->text(), QString());
        QVERIFY(clear->isHidden());

        // The other direction: a text set on the model has to appear in the field.
        m_model->setSearchText(QStringLiteral("von außen"));
        QCOMPARE(m_bar->searchField()->text(), QStringLiteral("von außen"));
        m_model->showTag(QStringLiteral("Rot"));
        QCOMPARE(m_bar->searchField()->placeholderText(), QStringLiteral("„Markierung: Rot“ durchsuchen"));
    }

    void escapeEmptiesTheSearchField()
    {
        m_bar->searchField()->setFocus();
        QTest::keyClicks(m_bar->searchField(), QStringLiteral("Dat"));
        QCOMPARE(m_model->searchText(), QStringLiteral("Dat"));
        QTest::keyClick(m_bar->searchField(), Qt::Key_Escape);
        QCOMPARE(m_model->searchText(), QString());
        QCOMPARE(m_bar->searchField()->text(), QString());
    }

    // A path longer than the bar shows its end: crumbs that do not fit in full make
    // way for "…", none is cut at the edge, and the folder shown is always there.
    void aLongPathShowsItsEndInFullCrumbs_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("breit") << 900;
        QTest::newRow("schmal") << 420;
        QTest::newRow("sehr schmal") << 320;
    }

    void aLongPathShowsItsEndInFullCrumbs()
    {
        QFETCH(int, width);
        const QString deep = Paths::appending(m_root, QStringLiteral("Berichte und Auswertungen/Quartal drei/Entwürfe"));
        QVERIFY(QDir().mkpath(deep));
        m_model->navigate(deep);
        m_bar->resize(width, 34);
        // The row of crumbs can be wider than what is seen of it; its parent is taken as the
        // visible area.
        auto* scroll = m_bar->findChild<QWidget*>(QStringLiteral("crumbs"))->parentWidget();
        // Gives the number of visible crumbs, or -1 while the arrangement is wrong: a visible
        // crumb reaches out of the area or has no width, or the last crumb is hidden. Crumb and
        // area have different parents, so both are mapped to the bar before they are compared.
        const auto fitted = [&] {
            const QRect area(scroll->mapTo(m_bar.get(), QPoint()), scroll->size());
            int visible = 0;
            for (QAbstractButton* crumb : crumbs()) {
                if (!crumb->isVisible())
                    continue;
                ++visible;
                const QRect place(crumb->mapTo(m_bar.get(), QPoint()), crumb->size());
                if (!area.contains(place) || place.width() == 0)
                    return -1;
            }
            return crumbs().last()->isVisible() ? visible : -1;
        };
        // The crumbs may be arranged some time after the resize, so -1 means keep waiting here,
        // not failure.
        QTRY_VERIFY(fitted() > 0);
        const int shown = fitted();
        auto* ellipsis = m_bar->findChild<QLabel*>(QStringLiteral("crumbEllipsis"));
        // Hidden crumbs call for the ellipsis, except when the shown folder is the only crumb
        // left; then it may be missing too.
        if (shown < crumbs().size())
            QVERIFY(ellipsis->isVisible() || shown == 1);
        else
            QVERIFY(!ellipsis->isVisible());
        if (width == 900)
            QVERIFY(shown >= 3);
    }

    // A bar that grows again (the second pane closed, the window widened) shows the
    // whole path once there is room.
    void aWiderBarShowsEveryCrumbAgain()
    {
        const QString deep = Paths::appending(m_root, QStringLiteral("Berichte und Auswertungen/Quartal drei"));
        QVERIFY(QDir().mkpath(deep));
        m_model->navigate(deep);
        m_bar->resize(320, 34);
        // Waits until the narrow layout has really dropped the first crumb. Otherwise the check
        // below could pass on a bar that never shrank.
        QTRY_VERIFY(!crumbs().first()->isVisible());
        m_bar->resize(1400, 34);
        const auto whole = [this] {
            // crumbs() returns a new list on each call, so begin and end must come from one kept
            // copy.
            const QList<QAbstractButton*> all = crumbs();
            return std::all_of(all.cbegin(), all.cend(), [](QAbstractButton* crumb) {
                // Being visible is not enough: a crumb squeezed below its size hint would show its
                // name cut.
                return crumb->isVisible() && crumb->width() >= crumb->sizeHint().width();
            });
        };
        QTRY_VERIFY(whole());
        QVERIFY(!m_bar->findChild<QLabel*>(QStringLiteral("crumbEllipsis"))->isVisible());
    }

    void crumbsTakeFileDrops()
    {
        QAbstractButton* crumb = crumbs().last();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(Paths::appending(m_root, QStringLiteral("Datei.txt")))});
        // Sent straight to the crumb, with a position in the crumb's own coordinates, so no real
        // drag has to run.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(crumb, &enter);
        QVERIFY(enter.isAccepted());

        QMimeData text;
        text.setText(QStringLiteral("nur Text"));
        QDragEnterEvent refused(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(crumb, &refused);
        QVERIFY(!refused.isAccepted());
    }

    void aDropOnACrumbMovesOrCopiesIntoItsFolder_data()
    {
        QTest::addColumn<bool>("ctrl");
        QTest::newRow("verschieben") << false;
        QTest::newRow("mit Strg kopieren") << true;
    }
    void aDropOnACrumbMovesOrCopiesIntoItsFolder()
    {
        QFETCH(bool, ctrl);
        const QString deep = Paths::appending(m_root, QStringLiteral("Eins/Zwei"));
        const QString source = TestSupport::writeFile(Paths::appending(deep, QStringLiteral("Brief.txt")), "Hallo");
        m_model->navigate(deep);
        // The crumb of the folder two levels up.
        QAbstractButton* crumb = crumbs().at(crumbs().size() - 3);
        QCOMPARE(crumb->text(), Paths::fileName(m_root));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(source)});
        const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, modifiers);
        // A drop is preceded by an enter event, as in a real drag, with the same modifiers on
        // both.
        QApplication::sendEvent(crumb, &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, modifiers);
        QApplication::sendEvent(crumb, &drop);
        QVERIFY(drop.isAccepted());
        // The source is told it was a copy, so it removes nothing itself.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        const QString target = Paths::appending(m_root, QStringLiteral("Brief.txt"));
        QTRY_VERIFY(QFile::exists(target));
        // The target can exist while the job is still at work, and a move may remove its source
        // only afterwards. The source is therefore checked once the job is gone.
        QTRY_VERIFY(m_model->job() == nullptr);
        // The flag is itself the expected value: with Ctrl the source stays (true), without it the
        // move has taken it away (false).
        QCOMPARE(QFile::exists(source), ctrl);
        QFile::remove(target);
    }
};

ORVALIS_TEST_MAIN(tst_AddressBar)
#include "tst_AddressBar.moc"
