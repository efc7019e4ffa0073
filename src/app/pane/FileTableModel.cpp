/*
 * A pane's display rows are offered to Qt's views as a flat table. The model holds a shared
 * pointer to the immutable row set the pane handed over, and cells are read from it on demand.
 * When the pane announces new rows, the refresh compares the two sets and picks the mildest notice
 * that fits: changed data, a new layout or a full reset. Changes of search text, tag filter or
 * icons touch only the name column.
 */
#include "app/pane/FileTableModel.h"

#include "app/pane/PaneDrops.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "features/SizeCell.h"
#include "places/IconStore.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QSet>

// The entries stand in the order of the Column enum, because headerData() uses the section number
// as an index here. A new column needs its place in both, and a case in data().
const std::array<FileTableModel::ColumnSpec, FileTableModel::ColumnCount>& FileTableModel::columns()
{
    static const std::array<ColumnSpec, ColumnCount> table{{
        {QStringLiteral("Name"), SortComparator::Key::name, 200, 340},
        {QStringLiteral("Änderungsdatum"), SortComparator::Key::modified, 110, 140},
        {QStringLiteral("Typ"), SortComparator::Key::kind, 80, 150},
        {QStringLiteral("Größe"), SortComparator::Key::size, 60, 90},
    }};
    return table;
}

FileTableModel::Column FileTableModel::columnOf(SortComparator::Key key)
{
    switch (key) {
    case SortComparator::Key::name: return NameColumn;
    case SortComparator::Key::modified: return ModifiedColumn;
    case SortComparator::Key::kind: return KindColumn;
    case SortComparator::Key::size: return SizeColumn;
    }
    // Reached only by a value outside the enumerators; the name column then stands in.
    return NameColumn;
}

FileTableModel::FileTableModel(BrowserModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model)
    , m_icons(IconStore::shared())
{
    // The pointer is used without a null check throughout, so displayRows() has to return a row
    // set even for an empty folder.
    m_rows = m_model.displayRows();
    connect(&m_model, &BrowserModel::displayedItemsChanged, this, &FileTableModel::refresh);
    // Search text and tag filter decide whether names carry a folder line, so the name cells must
    // be redrawn even when the rows stay the same.
    connect(&m_model, &BrowserModel::searchTextChanged, this, [this] { refreshColumn(NameColumn); });
    connect(&m_model, &BrowserModel::tagFilterChanged, this, [this] { refreshColumn(NameColumn); });
    connect(&m_icons, &IconStore::versionChanged, this, [this] { refreshColumn(NameColumn); });
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : m_rows->count();
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool FileTableModel::showsFolderLines() const
{
    return !m_model.searchText().isEmpty() || m_model.tagFilter().has_value();
}

QString FileTableModel::dateText(const QDateTime& when)
{
    // No date reported yet (the folder where a share that does not answer is mounted)
    // is not known, not the first day of the year 1.
    if (!when.isValid() || when == Clock::distantPast())
        return QStringLiteral("–");
    return QLocale().toString(when.toLocalTime(), QStringLiteral("dd.MM.yyyy, HH:mm"));
}

QString FileTableModel::sizeText(const FileItem& item) const
{
    return SizeCell(item).text();
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and rows out of range, so the row access
    // below stays within the set.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileItem& item = m_rows->at(index.row());
    // These roles describe the entry, not a cell, so they give the same answer in every column of
    // the row.
    switch (role) {
    case UrlRole: return item.url();
    case IsFolderRole: return item.isFolder;
    case IsHiddenRole: return item.isHidden;
    case TagsRole: return item.tags;
    case FolderLineRole:
        return showsFolderLines() ? Paths::abbreviatingHome(Paths::parent(item.url()), KnownFolders::home()) : QString();
    default: break;
    }
    const auto column = static_cast<Column>(index.column());
    // Name and size return from their cases for every role. Date and kind break out for roles
    // other than the display text, to reach the foreground colour below; only these two columns
    // get the muted brush.
    switch (column) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return item.name;
        if (role == Qt::DecorationRole)
            return m_icons.icon(item.url(), item.isFolder);
        return {};
    case ModifiedColumn:
        if (role == Qt::DisplayRole)
            return dateText(item.modified);
        break;
    case KindColumn:
        if (role == Qt::DisplayRole)
            return item.kind;
        break;
    case SizeColumn:
        if (role == Qt::DisplayRole)
            return sizeText(item);
        return {};
    case ColumnCount: return {};
    }
    if (role == Qt::ForegroundRole)
        return QGuiApplication::palette().brush(QPalette::PlaceholderText);
    return {};
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check must come before the cast: a section of -1 would become a huge index, and
    // at() would throw.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return columns().at(static_cast<size_t>(section)).title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FileTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FileTableModel::mimeData(const QModelIndexList& indexes) const
{
    // A selection holds an index for each selected cell, so a row can turn up several times. Two
    // rows selected across four columns give eight indexes but two URLs, in the order the rows
    // first appear.
    QStringList urls;
    QSet<int> rows;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || rows.contains(index.row()))
            continue;
        rows.insert(index.row());
        urls.append(m_rows->at(index.row()).url());
    }
    return PaneDrops::fileData(urls);
}

Qt::DropActions FileTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

void FileTableModel::refresh()
{
    std::shared_ptr<const DisplayRows> rows = m_model.displayRows();
    // The same pointer means the same set, so nothing has to be compared or announced.
    if (rows == m_rows)
        return;
    const int count = rows->count();
    // Compares only which entry stands in each row, not its details; a differing count settles it
    // at once.
    bool sameOrder = count == m_rows->count();
    for (int row = 0; sameOrder && row < count; ++row)
        sameOrder = rows->at(row).sameUrl(m_rows->at(row));
    if (sameOrder) {
        // Re-read entries (sizes, dates, tags) in the same places.
        bool changed = false;
        for (int row = 0; !changed && row < count; ++row)
            changed = !(rows->at(row) == m_rows->at(row));
        // The new set is taken over even if all entries are equal, but only after the comparison,
        // which still needs the old one, and before the signal, on which views read the new
        // values.
        m_rows = std::move(rows);
        if (changed && count > 0)
            Q_EMIT dataChanged(index(0, 0), index(count - 1, ColumnCount - 1));
        return;
    }
    // With equal counts it is enough to find each old entry in the new set. From A, B, C to A, B,
    // D the counts match, but C has no row, so this is a reset.
    bool sameEntries = count == m_rows->count();
    for (int row = 0; sameEntries && row < count; ++row)
        sameEntries = rows->rowOf(m_rows->at(row)) >= 0;
    if (!sameEntries) {
        // The swap has to lie between begin and end, so that views drop their indexes before the
        // rows change. Selection and current row in the views do not survive this.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same entries in another order: a new sort order, or sizes that arrived.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched only after the announcement above, since views may create persistent indexes in
    // answer to it. m_rows must still be the old set here, as the old row numbers are looked up in
    // it. When A, B, C becomes C, B, A, an index on row 0 finds A at row 2 and moves there, so
    // selections follow their entries.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const int row = rows->rowOf(m_rows->at(old.row()));
        after.append(row < 0 ? QModelIndex() : createIndex(row, old.column()));
    }
    m_rows = std::move(rows);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileTableModel::refreshColumn(Column column)
{
    // An empty table has no last row: count - 1 would be -1 and yield an invalid index.
    if (m_rows->count() > 0)
        Q_EMIT dataChanged(index(0, column), index(m_rows->count() - 1, column));
}
