#include "app/OrvalisPanel.h"

#include "app/PickerView.h"
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

const QString kLastFolderKey = QStringLiteral("pickerLastFolder");
constexpr QSize kWindowSize(940, 620);

// One chooser from its start until its result is delivered: the window (which owns
// the pane model and the view), the mode and the caller's promise. Only the table of
// open choosers owns it; the window, the view and the model reach it weakly.
struct Call {
    OrvalisPanel::Mode mode = OrvalisPanel::Mode::folder;
    QPointer<QWidget> window;
    QPromise<std::optional<QString>> promise;
    bool finished = false;
};

QList<std::shared_ptr<Call>>& openCalls()
{
    static QList<std::shared_ptr<Call>> calls;
    return calls;
}

std::optional<QString> lastFolder()
{
    return Defaults::shared().string(kLastFolderKey);
}

void setLastFolder(const QString& folder)
{
    Defaults::shared().setValue(kLastFolderKey, folder);
}

// The given start, else the remembered folder, else home; whichever is chosen must be
// an existing folder, or the chooser opens at home (never at the remembered folder
// in place of a given start).
QString startFolder(const std::optional<QString>& start)
{
    const std::optional<QString> candidate = start ? start : lastFolder();
    if (candidate && FileTree::isFolder(*candidate))
        return *candidate;
    return KnownFolders::home();
}

// Folders are always listed so that the user can walk into them; files only when the
// type their extension names is a picture.
bool acceptsInImageMode(const FileItem& item)
{
    if (item.isFolder)
        return true;
    const QString extension = Paths::extension(Paths::fileName(item.url()));
    return FileTypes::conformances(extension).testFlag(FileTypes::Conformance::Image);
}

// The single way a chooser ends; every call after the first does nothing.
void finish(const std::weak_ptr<Call>& weak, const std::optional<QString>& url)
{
    const std::shared_ptr<Call> call = weak.lock();
    if (!call || call->finished)
        return;
    call->finished = true;
    if (url)
        setLastFolder(call->mode == OrvalisPanel::Mode::folder ? *url : Paths::parent(*url));
    openCalls().removeOne(call);
    if (QWidget* window = call->window) {
        // A close that is already under way (the user closed the window) is not
        // started again; the window, its model and its view go once control is back
        // in the event loop, since the caller of finish may be one of them.
        window->close();
        window->deleteLater();
    }
    call->promise.addResult(url);
    call->promise.finish();
}

// A floating utility window that reports its closing, however it is asked to close.
class ChooserWindow final : public QWidget {
public:
    explicit ChooserWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Tool)
        , m_onClose(std::move(onClose))
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

void centre(QWidget* window)
{
    const QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

QFuture<std::optional<QString>> OrvalisPanel::chooseFolder(const QString& title, const QString& prompt,
                                                           const std::optional<QString>& start)
{
    return choose(Mode::folder, title, prompt, start);
}

QFuture<std::optional<QString>> OrvalisPanel::chooseImage(const QString& title, const QString& prompt,
                                                          const std::optional<QString>& start)
{
    return choose(Mode::image, title, prompt, start);
}

void OrvalisPanel::installAsFolderChooser()
{
    FolderChooser::setHandler([](const QString& title, const QString& prompt, const std::optional<QString>& start) {
        return chooseFolder(title, prompt, start);
    });
    FolderChooser::setImageHandler([](const QString& title, const QString& prompt, const std::optional<QString>& start) {
        return chooseImage(title, prompt, start);
    });
}

QList<QWidget*> OrvalisPanel::openWindows()
{
    QList<QWidget*> windows;
    for (const std::shared_ptr<Call>& call : std::as_const(openCalls()))
        if (call->window)
            windows.append(call->window);
    return windows;
}

QFuture<std::optional<QString>> OrvalisPanel::choose(Mode mode, const QString& title, const QString& prompt,
                                                     const std::optional<QString>& start)
{
    auto call = std::make_shared<Call>();
    call->mode = mode;
    call->promise.start();
    QFuture<std::optional<QString>> future = call->promise.future();
    const std::weak_ptr<Call> weak = call;
    const auto end = [weak](const std::optional<QString>& url) { finish(weak, url); };

    auto* window = new ChooserWindow([end] { end(std::nullopt); });
    call->window = window;
    // A chooser torn down without being closed (the program ends while it is open)
    // answers nothing at that moment, while its caller's objects still exist, rather
    // than when the table of open choosers goes with the program's static data.
    QObject::connect(window, &QObject::destroyed, [weak] {
        if (const std::shared_ptr<Call> call = weak.lock())
            call->window = nullptr;
        finish(weak, std::nullopt);
    });
    window->setWindowTitle(title);
    window->resize(kWindowSize);

    // The pane lists and watches its folder like any browser pane; the view mode goes
    // through the setter so that it is kept as the folder's view setting.
    auto* model = new BrowserModel(startFolder(start), window);
    model->setViewMode(mode == Mode::image ? ViewMode::icons : ViewMode::details);
    if (mode == Mode::image)
        model->setItemFilter(acceptsInImageMode);
    else
        model->setItemFilter([](const FileItem& item) { return item.isFolder; });
    // Opening a file (a double-click on a picture) chooses it at once.
    model->setOnOpenFile([end](const FileItem& item) { end(item.url()); });

    openCalls().append(call);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PickerView(*model, Pins::shared(), mode, prompt, end, window));

    centre(window);
    window->show();
    window->raise();
    window->activateWindow();
    return future;
}
