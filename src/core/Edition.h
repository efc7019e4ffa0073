#pragma once

#include <QString>

// The build switches of the program. They are fixed when the program is built:
// the values are defined in one small source file generated per edition, which the
// model library links. Nothing at run time changes them. (They are functions, not
// constants, so that a test program can link another edition's definitions ahead
// of the library's.)
struct Edition final {
    Edition() = delete;

    // Public edition (true) or in-house edition (false).
    static bool kelvora();
    // Demo build: standard folders in the demo persona's home, no volumes.
    static bool demo();

    // Product name: window title and the name used in messages.
    static QString appName();
    // Home folder of the demo persona. Only a path; nothing creates it.
    static const QString& demoRoot();
};
