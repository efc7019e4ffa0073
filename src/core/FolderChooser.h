#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

// The way code without widgets asks the user for a folder or an image file. The
// application installs its chooser window as the handlers at start; the model library
// and the views below the application only see these functions. The future delivers
// the chosen path, or nothing when the user cancelled. Main thread only.
namespace FolderChooser {

using Handler = std::function<QFuture<std::optional<QString>>(const QString& title, const QString& prompt,
                                                                const std::optional<QString>& start)>;

// Replaces the process-wide handler; an empty function removes it.
void setHandler(Handler handler);

// Asks the installed handler. Without one the choice counts as cancelled: the future
// is already finished with nothing.
QFuture<std::optional<QString>> chooseFolder(const QString& title, const QString& prompt,
                                             const std::optional<QString>& start = std::nullopt);

// The same for image files: the handler the application installs for chooseImage.
void setImageHandler(Handler handler);

// Asks the installed image handler; without one the choice counts as cancelled.
QFuture<std::optional<QString>> chooseImage(const QString& title, const QString& prompt,
                                            const std::optional<QString>& start = std::nullopt);

} // namespace FolderChooser
