#pragma once

#include "core/QuickEntry.h"

#include <QDialog>
#include <QList>

#include <functional>

class ColourDot;
class QLabel;
class SymbolGrid;
class SymbolImage;

// The sheet in which the user changes the look of one quick-access pin: its symbol or
// emoji, a logo shown instead of them, and its colour. It edits a copy of the pin;
// "Übernehmen" hands the copy to the pin list, "Abbrechen" leaves the pin as it was
// (a logo copied meanwhile stays in the logo folder). onClose is its way to end
// itself (it closes the sheet); a logo that arrives after the sheet is gone changes
// nothing.
class QuickSymbolSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickSymbolSheet)

public:
    QuickSymbolSheet(const QuickEntry& entry, std::function<void()> onClose, QWidget* parent = nullptr);

    // The working copy.
    const QuickEntry& entry() const { return m_entry; }

    // What the user does, in the sheet's own terms.
    void chooseColour(const std::optional<QString>& color);
    void pickSymbol(const std::optional<QString>& symbol);
    void chooseLogo();
    void apply();

    // The logo the preview shows: the picture in imagePath when it loads.
    bool showsLogo() const { return !m_logo.isNull(); }

    SymbolGrid* grid() const { return m_grid; }
    // "Standard", "Bunt (Originalfarben)", then one dot per folder colour.
    const QList<ColourDot*>& dots() const { return m_dots; }

    void reject() override;

Q_SIGNALS:
    // A logo choice has ended, applied or not, and the preview shows its outcome.
    void choiceEnded();

private:
    void setupViews();
    void refresh();
    void loadLogo();
    void finish();

    QuickEntry m_entry;
    std::function<void()> m_onClose;
    QImage m_logo;
    QList<std::optional<QString>> m_dotValues;

    QLabel* m_logoView = nullptr;
    SymbolImage* m_symbolView = nullptr;
    QList<ColourDot*> m_dots;
    SymbolGrid* m_grid = nullptr;
};
