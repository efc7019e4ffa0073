#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ColourDot;
class QLabel;
class QPushButton;
class SymbolGrid;

// The sheet in which the user gives one folder its own look: a folder colour with a
// symbol, an emoji or a logo on it, or a whole picture in place of the folder icon.
// "Übernehmen" writes the drawn icon into the folder through the icon store and
// "Standard wiederherstellen" removes it; a refused write shows a red line and keeps
// every choice. The sheet always opens on yellow without a mark, whatever the folder
// shows now. onClose is its way to end itself (it closes the sheet); choices that
// arrive after the sheet is gone change nothing.
class FolderStyleSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderStyleSheet)

public:
    FolderStyleSheet(const QString& url, std::function<void()> onClose, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }

    int colorIndex() const { return m_colorIndex; }
    const std::optional<QString>& symbol() const { return m_symbol; }
    const std::optional<QImage>& logo() const { return m_logo; }
    const std::optional<QImage>& customImage() const { return m_customImage; }
    const std::optional<QString>& error() const { return m_error; }

    // The icon shown in the header and written by "Übernehmen": the whole picture when
    // one is chosen, else the folder drawn at 512 pixels.
    QImage preview() const;

    // What the user does, in the sheet's own terms.
    void chooseColour(int index);
    void pickSymbol(const std::optional<QString>& symbol);
    void chooseLogo();
    void choosePicture();
    void apply();
    void restoreDefault();

    SymbolGrid* grid() const { return m_grid; }
    const QList<ColourDot*>& dots() const { return m_dots; }

    void reject() override;

Q_SIGNALS:
    // A logo or picture choice has ended, applied or not (tests wait on it).
    void choiceEnded();

private:
    void setupViews();
    void refresh();
    void finish();
    void write(const std::optional<QImage>& image);

    QString m_url;
    std::function<void()> m_onClose;
    int m_colorIndex = 0;
    std::optional<QString> m_symbol;
    std::optional<QImage> m_customImage;
    std::optional<QImage> m_logo;
    std::optional<QString> m_error;

    QLabel* m_preview = nullptr;
    QList<ColourDot*> m_dots;
    SymbolGrid* m_grid = nullptr;
    QLabel* m_errorLine = nullptr;
};
