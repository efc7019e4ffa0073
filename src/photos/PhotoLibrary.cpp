#include "photos/PhotoLibrary.h"

#include "photos/FolderPhotoLibrary.h"

PhotoLibrary& PhotoLibrary::shared()
{
    static PhotoLibrary* instance = new FolderPhotoLibrary(FolderPhotoLibrary::userFolder());
    return *instance;
}

PhotoLibrary::PhotoLibrary(QObject* parent)
    : QObject(parent)
{
}

PhotoLibrary::~PhotoLibrary() = default;
