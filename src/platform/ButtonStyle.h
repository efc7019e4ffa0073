#pragma once

class QPushButton;

// The looks a push button takes beyond the style's own.
namespace ButtonStyle {

// The prominent button that starts a screen's main action: filled with the accent
// colour, its title in the colour that reads on it.
void makeProminent(QPushButton* button);

} // namespace ButtonStyle
