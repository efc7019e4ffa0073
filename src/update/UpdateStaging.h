#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

// Turns an update archive into a checked program folder beside the installed one. The
// archive is unpacked into a staging folder of its own (".Orvalis-Update-XXXXXX", only
// for the user) and the new folder checked: the same identifier and a higher build in
// its Info.json, and its signed list good by the trusted key and exact. Only then does
// it take the staged place. The installed folder is never touched.
namespace UpdateStaging {

// Where a checked new version waits for the swap: ".<appName>-neu" beside installed.
QString stagedPath(const QString& installed);

// Unpacks zip beside installed and checks it; gives stagedPath(installed), or the
// German sentence for the user, with nothing new left beside installed. Blocks.
Expected<QString> prepare(const QString& zip, const QString& installed, const QByteArray& publicKey);

} // namespace UpdateStaging
