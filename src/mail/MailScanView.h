#pragma once

#include "features/StandIn.h"

// The receipt screen, shown as the agent window's area "Belege aus Mail".
//
// Stand-in: the receipt screen does not exist yet; this one only names it. The real
// screen replaces this class, keeping its constructor.
class MailScanView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanView)

public:
    explicit MailScanView(QWidget* parent = nullptr);
};
