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
