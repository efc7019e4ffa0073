#pragma once

// What a pane shows: its files, or one of the screens that take their place (the
// Photos library, the network, the cleanup agent, a camera or phone). A pane shows
// one screen at a time.
enum class PaneMode { files, photos, network, agent, device };
