/*
 * Keeps one replaceable handler for folders and another for images, and passes each question
 * unchanged to the matching one through ask().
 */
#include "core/FolderChooser.h"

namespace FolderChooser {

namespace {

Handler& installed()
{
    // Built on the first call, so a handler can be set even while other static objects are still
    // being initialised.
    static Handler handler;
    return handler;
}

Handler& installedForImages()
{
    static Handler handler;
    return handler;
}

QFuture<std::optional<QString>> ask(const Handler& handler, const QString& title, const QString& prompt,
                                    const std::optional<QString>& start)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (handler)
        return handler(title, prompt, start);
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

} // namespace

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

QFuture<std::optional<QString>> chooseFolder(const QString& title, const QString& prompt,
                                             const std::optional<QString>& start)
{
    return ask(installed(), title, prompt, start);
}

void setImageHandler(Handler handler)
{
    // The folder handler stays as it is: with only this one set, chooseFolder() still yields
    // nothing.
    installedForImages() = std::move(handler);
}

QFuture<std::optional<QString>> chooseImage(const QString& title, const QString& prompt,
                                            const std::optional<QString>& start)
{
    return ask(installedForImages(), title, prompt, start);
}

} // namespace FolderChooser
