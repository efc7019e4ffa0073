#pragma once

// The style's standard icons (the arrows of the menu bar's and tool bars' overflow
// buttons, the line edits' clear button, the message boxes' signs …) are read from their
// picture files only when one is first drawn or measured, not when a widget that might
// show one is made. Reading any picture file makes Qt load every picture-format plugin
// it has, and the menu bar and tool bars of a window ask for their overflow arrows as they
// are made: the first window of the program was waiting for a dozen libraries it did
// not show.
namespace StyleIcons {

// Wraps the application's style (the same style, made anew by its name) so that its
// standard icons are read on first use. Once per application; call before the first
// window is made.
void install();

} // namespace StyleIcons
