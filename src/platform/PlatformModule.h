#pragma once

#include <QString>

// Modules of this program that carry the users of large libraries (documents, text in
// pictures, picture formats, cameras): opened the first time one of their features is
// used rather than when the program starts, since loading those libraries and the
// libraries they load in turn took a good part of the program's start.
//
// A module lies in the program's library folder (lib/ beside bin/ once installed) or,
// in a build that is not installed, where the build made it. It offers one function,
// named by entry, that returns its table of functions; the table starts with its own
// size, which must match the size this program was built with.
namespace PlatformModule {

// The table of the module file (its file name) by its entry function; null when the
// module or a library it needs cannot be loaded, with the reason in failure (German,
// naming what is missing, also written to the log). Kept loaded for the rest of the run.
const void* open(const char* file, const char* entry, const char* buildPath, size_t tableSize, QString* failure);

// One module's table of type Table, loaded when the object is made (keep it in a
// function's static, so that it is loaded on first use from any thread).
template <typename Table> class Module final {
public:
    Module(const char* file, const char* entry, const char* buildPath)
        : m_table(static_cast<const Table*>(open(file, entry, buildPath, sizeof(Table), &m_failure)))
    {
    }

    // Null when the module did not load, and then failure() says why.
    const Table* table() const { return m_table; }
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
    const Table* m_table;
};

// The German message for a feature that cannot be used because its module did not
// load: what, the feature in a few words ("Texterkennung"), and the loader's reason.
QString unavailable(const QString& what, const QString& reason);

} // namespace PlatformModule
