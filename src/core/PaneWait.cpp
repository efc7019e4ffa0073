/*
 * Decides for run() whether work goes to a worker, and supplies the text shown meanwhile.
 */
#include "core/PaneWait.h"

#include "core/Volumes.h"

#include <algorithm>

namespace PaneWait {

QString text()
{
    return QStringLiteral("Warte auf das Laufwerk …");
}

bool mayHang(const QStringList& paths)
{
    // An empty list gives false, so work without paths runs at once.
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return Volumes::mayHang(path); });
}

} // namespace PaneWait
