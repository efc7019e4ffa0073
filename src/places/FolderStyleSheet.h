#pragma once

#include "features/StandIn.h"

// The sheet that styles the icon of one folder with a colour, a symbol, an emoji or a
// logo. onClose is its way to end itself.
//
// Stand-in: folder styling does not exist yet; the sheet names the folder and offers
// "Fertig", which calls onClose. The real sheet replaces this class, keeping its
// constructor.
class FolderStyleSheet final : public StandInSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderStyleSheet)

public:
    FolderStyleSheet(const QString& url, std::function<void()> onClose, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }

private:
    QString m_url;
};
