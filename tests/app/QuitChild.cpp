// The program as main runs it (OrvalisApp::run), steered by lines on its standard
// input, for the tests that quit it while something waits on a share:
//   entf PATH   selects PATH in the first window's pane and puts it in the Trash
//               (Entf); "entf" is written back once the pane has taken the command
//   beenden     quits as Strg+Q does
// It writes "gestartet" once its window is open, and "geladen" once the first window's
// pane has listed its folder. The process ends as the program does.
#include "app/BrowserWindow.h"
#include "app/OrvalisApp.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "platform/GermanLocale.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

namespace {

void say(const char* line)
{
    std::cout << line << std::endl;
}

void handle(OrvalisApp& app, const QString& line)
{
    BrowserModel* pane = app.windows().isEmpty() ? nullptr : app.windows().constFirst()->model();
    if (line == QLatin1String("beenden")) {
        app.quit();
    } else if (line.startsWith(QLatin1String("entf ")) && pane) {
        pane->setSelection({line.mid(5)});
        pane->trashSelection();
        say("entf");
    }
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
