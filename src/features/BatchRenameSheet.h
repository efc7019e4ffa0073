#pragma once

#include "features/StandIn.h"

#include <QStringList>

// The sheet that renames several items at once. onDone is its way to end itself.
//
// Stand-in: batch renaming does not exist yet; the sheet says how many items were
// chosen and offers "Fertig", which calls onDone. The real sheet replaces this class,
// keeping its constructor.
class BatchRenameSheet final : public StandInSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchRenameSheet)

public:
    BatchRenameSheet(const QStringList& urls, std::function<void()> onDone, QWidget* parent = nullptr);

    const QStringList& urls() const { return m_urls; }

private:
    QStringList m_urls;
};
