#include "core/PaneClipboard.h"

#include "platform/Clipboard.h"

#include <QSet>

namespace PaneClipboard {

namespace {

// The cut marker, one for the whole process: what was cut last, and the clipboard's
// change count right after that write. A paste moves only while the count still
// matches, that is, while the clipboard holds exactly our own cut.
QSet<QString> cutURLs;
qint64 cutChangeCount = -1;

} // namespace

void write(const QStringList& urls, bool cut)
{
    if (urls.isEmpty())
        return;
    Clipboard& clipboard = Clipboard::shared();
    clipboard.writeFiles(urls);
    cutURLs = cut ? QSet<QString>(urls.cbegin(), urls.cend()) : QSet<QString>();
    cutChangeCount = clipboard.changeCount();
}

bool hasFiles()
{
    return Clipboard::shared().hasFiles();
}

std::optional<Taken> take()
{
    Clipboard& clipboard = Clipboard::shared();
    Taken taken{clipboard.files(), false};
    if (taken.urls.isEmpty())
        return std::nullopt;
    taken.move = clipboard.changeCount() == cutChangeCount && !cutURLs.isEmpty();
    if (taken.move) {
        // Cut items are pasted once only.
        cutURLs.clear();
        clipboard.clear();
    }
    return taken;
}

} // namespace PaneClipboard
