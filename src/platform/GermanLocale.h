#pragma once

// The program speaks German whatever the system's locale: dates, numbers and the file
// kinds of the MIME database come out in German, and so do Qt's own texts (the key
// names of shortcuts, "Strg+Umschalt+N", and the standard buttons and menus of its
// dialogs and fields) from Qt's German translations as the distribution installs them.
namespace GermanLocale {

// Sets the German default locale and, once an application object exists, installs
// Qt's German translations. False when the translations are not installed; the
// program then shows Qt's English texts for those.
bool apply();

} // namespace GermanLocale
