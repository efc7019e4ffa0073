#pragma once

#include <QString>

// Menus, tabs and buttons take a "&" as the mark of a shortcut letter. Names from
// data (files, folders, tags, colours) go through literal() so that "Tom & Jerry"
// shows as it is written.
namespace MenuText {

inline QString literal(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace MenuText
