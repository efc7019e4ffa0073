#include "core/FolderChooser.h"

namespace FolderChooser {

namespace {

Handler& installed()
{
    static Handler handler;
    return handler;
}

} // namespace

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

QFuture<std::optional<QString>> chooseFolder(const QString& title, const QString& prompt,
                                             const std::optional<QString>& start)
{
    if (const Handler& handler = installed())
        return handler(title, prompt, start);
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

} // namespace FolderChooser
