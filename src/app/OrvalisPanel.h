#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The program's own chooser for a folder or an image file, the one way any feature
// asks the user for either. Every call opens a floating window of its own that shows
// a complete browser pane with a list of places; the window is not modal, so the rest
// of the program stays usable, and several choosers may be open at once. The future
// finishes exactly once, with the chosen path or with nothing when the user cancelled,
// however the window ends; callers continue with then(context, …) or a watcher. The
// folder of the last choice is remembered for the next chooser. Main thread only.
class OrvalisPanel final {
public:
    OrvalisPanel() = delete;

    // What a chooser accepts.
    enum class Mode { image, folder };

    static QFuture<std::optional<QString>> chooseFolder(const QString& title = QStringLiteral("Ordner wählen"),
                                                        const QString& prompt = QStringLiteral("Diesen Ordner wählen"),
                                                        const std::optional<QString>& start = std::nullopt);
    static QFuture<std::optional<QString>> chooseImage(const QString& title = QStringLiteral("Bild wählen"),
                                                       const QString& prompt = QStringLiteral("Auswählen"),
                                                       const std::optional<QString>& start = std::nullopt);

    // Lets the models and the views below the application ask for folders and images
    // through this chooser (see FolderChooser).
    static void installAsFolderChooser();

    // The windows of the choosers that have not finished yet, oldest first.
    static QList<QWidget*> openWindows();

private:
    static QFuture<std::optional<QString>> choose(Mode mode, const QString& title, const QString& prompt,
                                                  const std::optional<QString>& start);
};
