#pragma once

#include "features/StandIn.h"

#include <QStringList>

// The properties sheet of one or more items (sizes, counts, dates). onClose is its way
// to end itself.
//
// Stand-in: the properties sheet does not exist yet; this one names the items and
// offers "Fertig", which calls onClose. The real sheet replaces this class, keeping
// its constructor.
class PropertiesView final : public StandInSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PropertiesView)

public:
    PropertiesView(const QStringList& urls, std::function<void()> onClose, QWidget* parent = nullptr);

    const QStringList& urls() const { return m_urls; }

private:
    QStringList m_urls;
};
