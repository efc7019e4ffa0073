#pragma once

#include <QWidget>

#include <functional>

// The receipt rules and settings. Outside a sheet it ends with the button "Fertig –
// zurück zu den Belegen", which calls close; inside a sheet (inSheet) the sheet's own
// button closes it and that button is left out.
//
// Stand-in: the receipt rules do not exist yet; this editor only names them. The real
// editor replaces this class, keeping its constructor.
class MailRulesEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailRulesEditor)

public:
    MailRulesEditor(std::function<void()> close, bool inSheet, QWidget* parent = nullptr);
};
