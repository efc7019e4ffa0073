// The program as main runs it (OrvalisApp::run), steered by lines on its standard
// input, for the tests that quit it while something waits on a share:
//   entf PATH              selects PATH in the first window's pane and puts it in the
//                          Trash (Entf)
//   kopiere PATH<tab>INTO  copies PATH into the folder INTO, as a paste does once
//                          planned (the copy engine)
//   verschiebe PATH<tab>INTO  moves PATH into the folder INTO the same way
//   komprimiere PATH       selects PATH, an entry of the folder the first window's pane
//                          shows, and packs it into a ZIP archive there
//   antworte WORT          answers the question quitting asks while work runs with the
//                          button whose text begins with WORT ("Fertigstellen",
//                          "Abbrechen", "Nicht"), writing "gefragt" once answered
//   eigenschaften PATH     opens the properties sheet of PATH over the first window
//   markiere PATH          opens the tag menu of PATH and chooses its first tag
//   umbenennen PATH        has the first window's pane open the batch rename sheet for
//                          PATH, and writes "bereit" once its "Umbenennen" may be clicked
//   klicke TEXT            clicks the button TEXT of the batch rename sheet
//   lies PATH              reads PATH on a worker of the shared pool: work that quitting
//                          waits for, stuck where nobody foresaw it
//   blättere PATH          reads the file PATH through a mapping of it in memory, as
//                          Exiv2 reads TIFF and raw files and the mail helper an mbox
//                          file, as work of its own on a worker
//   zurücklassen           once quitting says which work it must leave unfinished (the
//                          wait sheet offers "Beenden"), writes "zurückgelassen: " and the
//                          sheet's text on one line, and clicks "Beenden"
//   warte                  writes "wartet" once quitting shows that it waits for the work
//                          (its wait sheet is up)
//   leer                   writes "leer" once no writing work of the user runs
//   beenden                quits as Strg+Q does
//   schließe               closes the first window as its close button does
// Each command but the last writes its first word back once it is under way. It
// writes "gestartet" once its window is open, and "geladen" once the first window's
// pane has listed its folder. The process ends as the program does.
#include "app/BrowserWindow.h"
#include "app/OrvalisApp.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "features/BatchRenameSheet.h"
#include "features/PropertiesView.h"
#include "features/TagMenu.h"
#include "platform/Background.h"
#include "platform/FileRead.h"
#include "platform/GermanLocale.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/UniqueFd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

void say(const char* line)
{
    std::cout << line << std::endl;
}

// Calls step from the event loop every few milliseconds until it says it is done.
void pollUntil(QObject* parent, std::function<bool()> step)
{
    auto* look = new QTimer(parent);
    QObject::connect(look, &QTimer::timeout, look, [look, step = std::move(step)] {
        // A step that clicks may run an event loop of its own: it is not called again
        // meanwhile.
        look->stop();
        if (step())
            look->deleteLater();
        else
            look->start();
    });
    look->start(10);
}

// The shown window of the program with that object name, if there is one.
QWidget* shownWindow(QStringView name)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.cbegin(), windows.cend(), [name](const QWidget* widget) {
        return widget->isVisible() && widget->objectName() == name;
    });
    return found == windows.cend() ? nullptr : *found;
}

// Answers the quit question, once it is shown, with the button whose text begins with word.
void answerWith(OrvalisApp& app, const QString& word)
{
    pollUntil(&app, [word] {
        auto* box = qobject_cast<QMessageBox*>(shownWindow(u"quitQuestion"));
        for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>()) {
            if (button->text().startsWith(word)) {
                button->click();
                // Said once the answer is given: the test goes on from there.
                say("gefragt");
                return true;
            }
        }
        return false;
    });
}

// Waits for the wait sheet of quitting to name the work it leaves, says what it says on
// one line and quits.
void leaveWhenTold(OrvalisApp& app)
{
    pollUntil(&app, [] {
        QWidget* sheet = shownWindow(u"quitWait");
        const auto* text = sheet ? sheet->findChild<QLabel*>(QStringLiteral("quitWaitText")) : nullptr;
        for (QPushButton* button : text ? sheet->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (button->text() == u"Beenden") {
                const QString line = QStringLiteral("zurückgelassen: ") + text->text().replace(u'\n', u' ');
                say(line.toUtf8().constData());
                button->click();
                return true;
            }
        }
        return false;
    });
}

// Says "wartet" once the wait sheet of quitting is up.
void sayOnceQuittingWaits(OrvalisApp& app)
{
    pollUntil(&app, [] {
        if (!shownWindow(u"quitWait"))
            return false;
        say("wartet");
        return true;
    });
}

// The button of the batch rename sheet over window with that text, once the sheet is up.
QPushButton* renameButton(QWidget* window, const QString& text)
{
    auto* sheet = window->findChild<BatchRenameSheet*>();
    if (!sheet || !sheet->isVisible())
        return nullptr;
    const QList<QPushButton*> buttons = sheet->findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.cbegin(), buttons.cend(),
                                    [&text](const QPushButton* button) { return button->text() == text; });
    return found == buttons.cend() ? nullptr : *found;
}

// Writes "bereit" once the sheet's "Umbenennen" may be clicked: the sheet is up, and
// its folder has answered whether the new names are free.
void sayOnceRenameMayStart(QWidget* window)
{
    pollUntil(window, [window] {
        const QPushButton* button = renameButton(window, QStringLiteral("Umbenennen"));
        if (!button || !button->isEnabled())
            return false;
        say("bereit");
        return true;
    });
}

// Reads every page of the file through a mapping of it.
void readMapped(const QString& path)
{
    const UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_size == 0)
        return;
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED)
        return;
    const auto* bytes = static_cast<const volatile char*>(mapped);
    for (off_t at = 0; at < info.st_size; at += 4096)
        (void)bytes[at];
    ::munmap(mapped, size_t(info.st_size));
}

void handle(OrvalisApp& app, const QString& line)
{
    BrowserWindow* window = app.windows().isEmpty() ? nullptr : app.windows().constFirst();
    BrowserModel* pane = window ? window->model() : nullptr;
    const QString command = line.section(u' ', 0, 0);
    const QString path = line.section(u' ', 1);
    if (command == u"beenden") {
        app.quit();
        return;
    }
    if (command == u"leer") {
        const auto check = [] {
            if (!RunningWork::shared().isEmpty())
                return false;
            say("leer");
            return true;
        };
        if (!check()) {
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(&RunningWork::shared(), &RunningWork::changed, &app, [once, check] {
                if (check())
                    QObject::disconnect(*once);
            });
        }
        return;
    }
    if (command == u"schließe") {
        if (window)
            window->close();
        return;
    }
    if (command == u"entf" && pane) {
        pane->setSelection({path});
        pane->trashSelection();
    } else if (command == u"kopiere" || command == u"verschiebe") {
        const bool move = command == u"verschiebe";
        const QString source = path.section(u'\t', 0, 0);
        const QString into = path.section(u'\t', 1);
        auto* job = new TransferJob(move, Paths::fileName(into), 1, Clock::system(), &app);
        TransferEngine::start(job, {TransferStep(source, Paths::appending(into, Paths::fileName(source)), false)},
                              move);
    } else if (command == u"komprimiere" && pane) {
        pane->setSelection({path});
        pane->compressSelection();
    } else if (command == u"antworte") {
        answerWith(app, path);
    } else if (command == u"zurücklassen") {
        leaveWhenTold(app);
    } else if (command == u"warte") {
        sayOnceQuittingWaits(app);
    } else if (command == u"eigenschaften" && window) {
        (new PropertiesView({path}, {}, window))->show();
    } else if (command == u"markiere" && window) {
        auto* menu = new TagMenu({path}, {}, window);
        menu->actions().constFirst()->trigger();
    } else if (command == u"umbenennen" && pane) {
        pane->setBatchRename(QStringList{path});
        sayOnceRenameMayStart(window);
    } else if (command == u"klicke" && window) {
        QPushButton* button = renameButton(window, path);
        if (!button)
            return;
        button->click();
    } else if (command == u"blättere") {
        auto ticket = std::make_shared<RunningWork::Ticket>(
            RunningWork::shared().begin(QStringLiteral("Lese „%1“").arg(Paths::fileName(path)), [] {}));
        const RunningWork::Serving serving(*ticket);
        Background::start([path, ticket] {
            readMapped(path);
            ticket->end();
        });
    } else if (command == u"lies") {
        Background::start([path] { (void)FileRead::all(UniqueFd(FileRead::openRegular(Paths::encode(path)))); });
    } else {
        return;
    }
    say(command.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(Edition::appName());
    GermanLocale::apply();
    return OrvalisApp::run([](OrvalisApp& app) {
        say("gestartet");
        if (BrowserModel* pane = app.windows().isEmpty() ? nullptr : app.windows().constFirst()->model()) {
            if (!pane->loading()) {
                say("geladen");
            } else {
                auto once = std::make_shared<QMetaObject::Connection>();
                *once = QObject::connect(pane, &BrowserModel::folderLoaded, pane, [once] {
                    QObject::disconnect(*once);
                    say("geladen");
                });
            }
        }
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        auto commands = std::make_shared<std::string>();
        QObject::connect(input, &QSocketNotifier::activated, &app, [&app, input, commands] {
            char chunk[4096];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            commands->append(chunk, size_t(got));
            for (size_t end; (end = commands->find('\n')) != std::string::npos;) {
                const std::string line = commands->substr(0, end);
                commands->erase(0, end + 1);
                handle(app, QString::fromStdString(line));
            }
        });
    });
}
