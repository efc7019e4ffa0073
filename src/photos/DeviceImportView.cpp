#include "photos/DeviceImportView.h"

DeviceImportView::DeviceImportView(const Camera& camera, QWidget* parent)
    : StandInScreen(QStringLiteral("camera-photo"), camera.name.isEmpty() ? QStringLiteral("Gerät") : camera.name,
                    QStringLiteral("Der Import von Kameras und Telefonen ist in dieser Version noch nicht enthalten."),
                    parent)
    , m_camera(camera)
{
}
