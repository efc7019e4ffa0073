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

PhotoLibrary::FileLookup PhotoLibrary::originalFiles() const
{
    return [](const QString&) { return std::optional<QString>(); };
}

int PhotoLibrary::openImageRequest()
{
    const int requestID = m_nextRequest++;
    m_liveRequests.insert(requestID);
    return requestID;
}

void PhotoLibrary::cancelImageRequest(int requestID)
{
    closeImageRequest(requestID);
}
