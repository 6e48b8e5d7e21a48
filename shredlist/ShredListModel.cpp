/*
 * Presents the Shred list's tree to a Qt view as a four-column item model: Name, Type, Path and
 * Size. Each index carries a pointer to its ShredListEntry, and rows and parents are asked of the
 * list, so the model holds no copy of the tree. As the list's observer, it turns each change
 * notice into the matching pair of Qt model signals, and carries persistent indexes across a sort
 * by entry. Entries are filled when first drawn, a folder's children are read through fetchMore,
 * and a set of expanded entries chooses between the closed and open icons.
 */
#include "shredlist/ShredListModel.h"

#include <QCursor>
#include <QGuiApplication>

#include <QLocale>

#include "platform/ReadableName.h"
#include "platform/qt/QtShell.h"
#include "shredlist/PathInfo.h"

namespace quenlo::gui {
namespace {

// A name as every other place shows it: a line break stays on the entry's
// one line, and a bidirectional control cannot make it read as another.
QString Shown(const std::filesystem::path& path) {
    return QString::fromStdString(platform::ReadablePath(path));
}

}  // namespace

using shredlist::ShredListEntry;

namespace {
const char* const kHeaders[] = {"Name", "Type", "Path", "Size"};
}

ShredListModel::ShredListModel(shredlist::ShredList& list, QObject* parent)
    : QAbstractItemModel(parent), list_(list) {
    // The list keeps only this raw pointer; the destructor clears it so the list stops calling
    // into a model that is gone.
    list_.setObserver(this);
}

ShredListModel::~ShredListModel() {
    list_.setObserver(nullptr);
}

// An index's internal pointer is the entry itself, set by createIndex in index() and indexOf(); an
// invalid index stands for the root and gives null.
ShredListEntry* ShredListModel::entryAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<ShredListEntry*>(index.internalPointer()) : nullptr;
}

// The row is asked of the list each time, so an index made after a sort or a removal has the
// entry's current row; a null entry gives the root index, which is the parent of every top-level
// entry.
QModelIndex ShredListModel::indexOf(const ShredListEntry* entry, int column) const {
    if (entry == nullptr) {
        return {};
    }
    return createIndex(static_cast<int>(list_.rowOf(*entry)), column,
                       const_cast<ShredListEntry*>(entry));
}

void ShredListModel::setExpanded(const QModelIndex& index, bool expanded) {
    if (const ShredListEntry* entry = entryAt(index)) {
        if (expanded) {
            expanded_.insert(entry);
        } else {
            expanded_.erase(entry);
        }
        // Only column 0's icon depends on whether the entry is expanded, so only that cell is
        // redrawn.
        emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(0), {Qt::DecorationRole});
    }
}

QModelIndex ShredListModel::index(int row, int column, const QModelIndex& parent) const {
    // Four columns, matching columnCount and kHeaders.
    if (row < 0 || column < 0 || column >= 4) {
        return {};
    }
    const ShredListEntry* parentEntry = entryAt(parent);
    const auto r = static_cast<std::size_t>(row);
    if (parentEntry == nullptr) {
        if (r >= list_.topLevelCount()) {
            return {};
        }
        // Making an index must not fill the entry; filling waits until data() is asked.
        return createIndex(row, column, &list_.topLevelUnfilled(r));
    }
    if (r >= parentEntry->children().size()) {
        return {};
    }
    return createIndex(row, column, parentEntry->children()[r].get());
}

QModelIndex ShredListModel::parent(const QModelIndex& child) const {
    const ShredListEntry* entry = entryAt(child);
    return entry ? indexOf(entry->parent()) : QModelIndex();
}

int ShredListModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt tree views expect.
    if (parent.column() > 0) {
        return 0;
    }
    const ShredListEntry* entry = entryAt(parent);
    return static_cast<int>(entry ? entry->children().size() : list_.topLevelCount());
}

int ShredListModel::columnCount(const QModelIndex&) const {
    return 4;
}

bool ShredListModel::hasChildren(const QModelIndex& parent) const {
    ShredListEntry* entry = entryAt(parent);
    if (entry == nullptr) {
        return list_.topLevelCount() > 0;
    }
    if (parent.column() > 0) {
        return false;
    }
    // The view asks this of every row when it lays the list out, so it must
    // not fill; a file is told apart from a folder by one look, so no file
    // ever offers an expand button.
    return list_.MayHaveChildren(*entry);
}

bool ShredListModel::canFetchMore(const QModelIndex& parent) const {
    const ShredListEntry* entry = entryAt(parent);
    // False until the entry is filled, so a folder is read only after data() has filled it; after
    // LoadChildren, childrenLoaded stays true and the folder is never read again.
    return entry && entry->filled() && entry->hasChildren() && !entry->childrenLoaded();
}

void ShredListModel::fetchMore(const QModelIndex& parent) {
    if (ShredListEntry* entry = entryAt(parent)) {
        // The hourglass while a folder's children are read: a large folder
        // on a slow medium takes a moment.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // An exception from LoadChildren still restores the cursor before it passes on, so no
        // override cursor is left stacked.
        try {
            list_.LoadChildren(*entry);
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
    }
}

QVariant ShredListModel::data(const QModelIndex& index, int role) const {
    ShredListEntry* entry = entryAt(index);
    if (entry == nullptr) {
        return {};
    }
    if (!entry->filled()) {
        // An entry is filled when it is first drawn. Its expand button was a
        // guess; have the view lay the list out again, once for all the
        // entries filled in this round of drawing.
        list_.Fill(*entry);
        // Filling found no children, so an expand button drawn from MayHaveChildren's guess may be
        // wrong. The flag lets many fills in one round of drawing share a single queued relayout,
        // which runs after the current drawing returns.
        if (!entry->hasChildren() && !relayoutPending_) {
            relayoutPending_ = true;
            QMetaObject::invokeMethod(
                const_cast<ShredListModel*>(this),
                [this] {
                    // Cleared before emitting, so entries filled while the relayout is drawn can
                    // schedule one more round.
                    relayoutPending_ = false;
                    auto* self = const_cast<ShredListModel*>(this);
                    emit self->layoutAboutToBeChanged();
                    emit self->layoutChanged();
                },
                Qt::QueuedConnection);
        }
    }
    const shredlist::TFileNodeData& data = entry->data();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return Shown(data.Name);
            case 1:
                return QString::fromStdString(list_.TypeNameOf(data));
            case 2:
                return Shown(data.Path);
            case 3:
                // A size of 0, which every folder has, leaves the cell blank; any other size is
                // formatted with the locale's decimal point.
                return data.Size == 0 ? QString()
                                      : QString::fromStdString(shredlist::FormatSize(
                                            data.Size, QLocale().decimalPoint().toStdString()));
        }
    }
    // What a narrow column cuts is read whole in its tooltip: the full path
    // on the name and the path, the type on the type.
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
            case 0:
            case 2:
                return platform::displayText(data.FullPath);
            case 1:
                return QString::fromStdString(list_.TypeNameOf(data));
            default:
                return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Keyed by entry pointer, so an entry stays expanded through a sort; entryAboutToBeRemoved
        // and aboutToReset drop the pointers before their entries go.
        const bool open = expanded_.count(entry) != 0;
        const std::int32_t image = open ? data.OpenImageIndex : data.ImageIndex;
        auto& icons = platform::IconCache::instance();
        // Share is checked first, so an item with both attributes shows only the share overlay.
        if ((data.Attributes & platform::ShellAttribute::Share) != 0) {
            return icons.overlaid(image, platform::IconCache::Overlay::Share);
        }
        if ((data.Attributes & platform::ShellAttribute::Link) != 0) {
            return icons.overlaid(image, platform::IconCache::Overlay::Link);
        }
        return icons.icon(image);
    }
    if (role == Qt::TextAlignmentRole && index.column() == 3) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant ShredListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
        return QString(kHeaders[section]);
    }
    return {};
}

Qt::ItemFlags ShredListModel::flags(const QModelIndex& index) const {
    // The empty area of the view, the invalid index, takes drops; items are only enabled and
    // selectable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsDropEnabled;
}

void ShredListModel::entriesAboutToBeAppended(ShredListEntry* parent, std::size_t first,
                                              std::size_t count) {
    // Appending 3 entries to a level of 5 announces rows 5 to 7.
    beginInsertRows(indexOf(parent), static_cast<int>(first), static_cast<int>(first + count - 1));
}

void ShredListModel::entriesAppended() {
    endInsertRows();
}

void ShredListModel::entryAboutToBeRemoved(ShredListEntry& entry, std::size_t row) {
    expanded_.erase(&entry);
    beginRemoveRows(indexOf(entry.parent()), static_cast<int>(row), static_cast<int>(row));
}

void ShredListModel::entryRemoved() {
    endRemoveRows();
}

void ShredListModel::aboutToReset() {
    expanded_.clear();
    beginResetModel();
}

void ShredListModel::reset() {
    endResetModel();
}

void ShredListModel::aboutToReorder() {
    emit layoutAboutToBeChanged();
    // Notes the entry and column behind every persistent index before the list sorts; reordered()
    // rebuilds each index from its entry, so the selection and expanded folders follow their
    // entries to the new rows.
    reorderedIndexes_ = persistentIndexList();
    reorderedEntries_.clear();
    for (const QModelIndex& index : reorderedIndexes_) {
        reorderedEntries_.emplace_back(entryAt(index), index.column());
    }
}

void ShredListModel::reordered() {
    QModelIndexList now;
    for (const auto& [entry, column] : reorderedEntries_) {
        now.push_back(indexOf(entry, column));
    }
    changePersistentIndexList(reorderedIndexes_, now);
    reorderedIndexes_.clear();
    reorderedEntries_.clear();
    emit layoutChanged();
}

void ShredListModel::entryChanged(ShredListEntry& entry) {
    const QModelIndex index = indexOf(&entry);
    // All four cells of the entry's row are redrawn, since filling can change any of them.
    emit dataChanged(index, index.siblingAtColumn(3));
}

}  // namespace quenlo::gui
