#include "photosorter/PhotoSorter.h"

PhotoSorter& PhotoSorter::shared()
{
    static PhotoSorter* const instance = new PhotoSorter;
    return *instance;
}

PhotoSorter::PhotoSorter(QObject* parent)
    : QObject(parent)
{
}

void PhotoSorter::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged();
}

void PhotoSorter::setGroups(const QList<PhotoGroup>& groups)
{
    m_groups = groups;
    Q_EMIT groupsChanged();
}
