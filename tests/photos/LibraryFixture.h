#pragma once

#include "photos/FolderPhotoLibrary.h"

#include "support/TestSupport.h"

#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// The folder library driven as the screens drive it, shared by the tests of this area.
namespace LibraryFixture {

// Waits for a library call that answers through the event loop.
template <typename T>
Expected<T> await(const std::function<void(QObject*, std::function<void(Expected<T>)>)>& call)
{
    QObject context;
    std::optional<Expected<T>> result;
    call(&context, [&](Expected<T> value) { result.emplace(std::move(value)); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, TestSupport::kPatience))
        return Error::message(QStringLiteral("keine Antwort"));
    return std::move(*result);
}

inline Expected<QStringList> import(PhotoLibrary& library, const QStringList& files)
{
    return await<QStringList>([&](QObject* context, auto done) { library.createAssets(files, context, done); });
}

// A library that has brought its index in line with its folder.
inline std::unique_ptr<FolderPhotoLibrary> openedLibrary(const QString& folder)
{
    auto library = std::make_unique<FolderPhotoLibrary>(folder);
    QSignalSpy synced(library.get(), &FolderPhotoLibrary::synced);
    library->fetchAssets({});
    if (library->isSyncing())
        synced.wait(TestSupport::kPatience);
    return library;
}

} // namespace LibraryFixture
