#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// The value of one selectable sidebar row. A window keeps one optional value as its
// sidebar selection: the sidebar writes it when the user picks a row, and the window
// applies it (a folder or tag to the active pane, a screen in place of the panes) and
// moves it back to the row of the active pane's folder.
// Every path in a value is standardized, so the same folder always gives the same
// value; a quick-access row and a tree row of one folder are different values.
struct SidebarItem {
    enum class Kind {
        quick,   // a quick-access pin with a folder: url
        tree,    // a folder of the folder tree: root and url
        photos,  // the Photos-library screen
        network, // the network screen
        agent,   // the cleanup agent's screen
        place,   // a fixed place (the Trash): url
        tag,     // a tag: name
        device,  // a connected camera: name holds its identifier
    };

    Kind kind = Kind::quick;
    QString url;
    QString root;
    QString name;

    static SidebarItem quick(const QString& url) { return {Kind::quick, url, {}, {}}; }
    static SidebarItem tree(const QString& root, const QString& url) { return {Kind::tree, url, root, {}}; }
    static SidebarItem photos() { return {Kind::photos, {}, {}, {}}; }
    static SidebarItem network() { return {Kind::network, {}, {}, {}}; }
    static SidebarItem agent() { return {Kind::agent, {}, {}, {}}; }
    static SidebarItem place(const QString& url) { return {Kind::place, url, {}, {}}; }
    static SidebarItem tag(const QString& name) { return {Kind::tag, {}, {}, name}; }
    static SidebarItem device(const QString& id) { return {Kind::device, {}, {}, id}; }

    friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
};

inline size_t qHash(const SidebarItem& item, size_t seed = 0)
{
    return qHashMulti(seed, int(item.kind), item.url, item.root, item.name);
}

Q_DECLARE_METATYPE(SidebarItem)
