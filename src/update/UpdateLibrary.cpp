/*
 * Passes the program's archive and signing calls on to a module loaded on demand. Each forwarder
 * asks get() for the module's table and calls the entry of its own name; with no table it returns
 * missing(), an error carrying the text of unavailable(). The one module object in loaded() stands
 * behind both the table and the failure text.
 */
#include "update/UpdateLibrary.h"

#include "platform/PlatformModule.h"

namespace {

const PlatformModule::Module<UpdateLibrary>& loaded()
{
    // Built on the first call and only once, even when several threads arrive together, since the
    // language makes the others wait. Every later call gets this same object.
    static const PlatformModule::Module<UpdateLibrary> once(
        ORVALIS_UPDATE_MODULE_FILE, "orvalis_update_library", ORVALIS_UPDATE_MODULE_PATH);
    return once;
}

Error missing()
{
    return Error::message(UpdateLibrary::unavailable());
}

} // namespace

const UpdateLibrary* UpdateLibrary::get()
{
    return loaded().table();
}

QString UpdateLibrary::failure()
{
    return loaded().failure();
}

QString UpdateLibrary::unavailable()
{
    return PlatformModule::unavailable(QStringLiteral("Die Update-Funktion"), failure());
}

// While the module is missing every step fails with the reason.

namespace UpdateArchive {

Expected<void> write(const QString& zip, const QList<Entry>& entries)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->write(zip, entries) : missing();
}

Expected<QList<Entry>> entries(const QString& folder, const QString& top)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->entries(folder, top) : Expected<QList<Entry>>(missing());
}

Expected<void> pack(const QString& folder, const QString& top, const QString& zip)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->pack(folder, top, zip) : missing();
}

Expected<void> unpack(const QString& zip, const QString& into, const UpdateLimits::Limits& limits)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    // The module's error comes back unchanged, so UpdateStaging can still tell EFBIG and ENOSPC
    // apart by their code.
    return library ? library->unpack(zip, into, limits) : missing();
}

} // namespace UpdateArchive

namespace SignedList {

Expected<QByteArray> describe(const QString& programFolder)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->describe(programFolder) : Expected<QByteArray>(missing());
}

Expected<KeyPair> makeKeys()
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->makeKeys() : Expected<KeyPair>(missing());
}

Expected<void> sign(const QString& programFolder, const QByteArray& privateKey)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    return library ? library->sign(programFolder, privateKey) : missing();
}

Expected<void> verify(const QString& programFolder, const QByteArray& publicKey)
{
    const UpdateLibrary* library = UpdateLibrary::get();
    // A missing module counts as a failed check, so UpdateStaging::prepare, which goes on only
    // after success, never takes an unchecked folder for a signed one.
    return library ? library->verify(programFolder, publicKey) : missing();
}

} // namespace SignedList
