#include "platform/PlatformModule.h"

#include "platform/Paths.h"

#include <QDebug>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

namespace PlatformModule {

namespace {

// The folder of the object that holds this code: the program, or the model library in
// a build with shared libraries.
QString ownFolder()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(reinterpret_cast<const void*>(&ownFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)
            != 0
        && map && map->l_name && map->l_name[0] != '\0')
        return QFileInfo(Paths::decode(QByteArray(map->l_name))).absolutePath();
    // The program itself carries no name in its map.
    return QFileInfo(Paths::decode(QByteArray("/proc/self/exe"))).canonicalFilePath().section(u'/', 0, -2);
}

// The library a failed dlopen names ("libtesseract.so.5: cannot open shared object file: …").
QString missingName(const QString& error)
{
    const qsizetype colon = error.indexOf(u':');
    return colon > 0 ? error.left(colon).section(u'/', -1) : error;
}

const void* load(const char* file, const char* entry, const char* buildPath, size_t tableSize, QString* failure)
{
    const QString name = QString::fromUtf8(file);
    const QString installed = ownFolder() + QStringLiteral("/../lib/") + name;
    const QString path = QFileInfo::exists(installed) ? installed : QString::fromUtf8(buildPath);
    if (!QFileInfo::exists(path)) {
        *failure = QStringLiteral("Die Programmdatei „%1“ fehlt.").arg(name);
        return nullptr;
    }
    // Never unloaded: its threads' engines and its libraries' state live as long as the program.
    void* handle = ::dlopen(Paths::encode(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* error = ::dlerror();
        const QString reason = error ? QString::fromLocal8Bit(error) : name;
        *failure = reason.contains(QStringLiteral("cannot open shared object file"))
            ? QStringLiteral("Die Bibliothek „%1“ fehlt.").arg(missingName(reason))
            : QStringLiteral("„%1“ lässt sich nicht laden (%2).").arg(name, reason);
        return nullptr;
    }
    using Entry = const void* (*)();
    const auto function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const void* table = function ? function() : nullptr;
    if (!table || *static_cast<const size_t*>(table) != tableSize) {
        *failure = QStringLiteral("„%1“ gehört zu einer anderen Version des Programms.").arg(name);
        return nullptr;
    }
    return table;
}

} // namespace

const void* open(const char* file, const char* entry, const char* buildPath, size_t tableSize, QString* failure)
{
    const void* table = load(file, entry, buildPath, tableSize, failure);
    if (!table)
        qWarning().noquote() << *failure;
    return table;
}

QString unavailable(const QString& what, const QString& reason)
{
    return QStringLiteral("%1 ist nicht verfügbar: %2").arg(what, reason);
}

} // namespace PlatformModule
