/*
 * Gives the program's shell answers through Qt. Type names come from the MIME database, attributes
 * from the file system, and icon indexes from the icon theme. Every icon lives in one IconCache,
 * is made once per key through indexFor, and is afterwards referred to by index. iconIndex and
 * overlaid both add through indexFor, and the cache only grows, so an index they hand out keeps
 * naming the same icon.
 */
#include "platform/qt/QtShell.h"

#include "platform/DesktopNotice.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>

#include "platform/PathText.h"

namespace quenlo::platform {

IconCache& IconCache::instance() {
    static IconCache cache;
    return cache;
}

const QIcon& IconCache::icon(std::int32_t index) const {
    // One empty icon, returned by reference for every index out of range, -1 included.
    static const QIcon none;
    if (index < 0 || static_cast<std::size_t>(index) >= icons_.size()) {
        return none;
    }
    return icons_[static_cast<std::size_t>(index)];
}

const QIcon& IconCache::overlaid(std::int32_t index, Overlay overlay) {
    // A negative index gives the empty icon without drawing anything.
    if (index < 0) {
        return icon(index);
    }
    // One key per overlay and base icon, e.g. "link:3", so each pair is drawn only once.
    const QString key =
        QString("%1:%2").arg(overlay == Overlay::Link ? "link" : "share").arg(index);
    const std::int32_t made = indexFor(key, [&] {
        // The base icon at 16 by 16, or a transparent picture when it yields none.
        QPixmap picture = icon(index).pixmap(16, 16);
        if (picture.isNull()) {
            picture = QPixmap(16, 16);
            picture.fill(Qt::transparent);
        }
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // A small white square with an arrow (shortcut) or a hand-like dot (share).
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        // The badge is 7 pixels square in the lower left corner.
        painter.drawRect(0, 8, 7, 7);
        painter.setPen(
            QPen(overlay == Overlay::Link ? QColor(20, 60, 160) : QColor(20, 120, 40), 1.5));
        if (overlay == Overlay::Link) {
            painter.drawLine(QPointF(1.5, 13.5), QPointF(5.5, 9.5));
            painter.drawLine(QPointF(3, 9.5), QPointF(5.5, 9.5));
            painter.drawLine(QPointF(5.5, 9.5), QPointF(5.5, 12));
        } else {
            painter.drawEllipse(QPointF(3.5, 11.5), 1.5, 1.5);
        }
        return QIcon(picture);
    });
    return icon(made);
}

std::string QtShell::typeName(const std::filesystem::path& path) {
    // By the name alone, as the shell is asked to trust the given attributes.
    static const QMimeDatabase database;
    // Only the extension is matched, so the file is never opened. An unknown or default type gives
    // an empty name.
    const QMimeType type =
        database.mimeTypeForFile(displayText(path.filename()), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return {};
    }
    return type.comment().toStdString();
}

std::string QtShell::folderTypeName() {
    // The desktop's name for a folder is the description of its type in the
    // shared MIME database ("folder"), shown as file managers show types.
    static const QString name = [] {
        // Worked out once, on the first call.
        QString comment = QMimeDatabase().mimeTypeForName("inode/directory").comment();
        if (comment.isEmpty()) {
            comment = QStringLiteral("Folder");
        }
        // The first letter is raised: "folder" becomes "Folder".
        comment[0] = comment[0].toUpper();
        return comment;
    }();
    return name.toStdString();
}

std::uint32_t QtShell::attributes(const std::filesystem::path& path) {
    namespace sa = ShellAttribute;
    // A path the file system cannot find gets no attributes at all.
    const auto entry = files_.findEntry(path);
    if (!entry) {
        return 0;  // the shell cannot parse it: no attributes
    }
    std::uint32_t result = sa::FileSystem;
    // A reparse point counts as a link only when it is not a folder.
    const bool isLink = (entry->attributes & FileAttribute::ReparsePoint) != 0 &&
                        (entry->attributes & FileAttribute::Directory) == 0;
    if (isLink) {
        result |= sa::Link;
    }
    if ((entry->attributes & FileAttribute::Hidden) != 0) {
        result |= sa::Hidden;
    }
    if ((entry->attributes & FileAttribute::ReadOnly) != 0) {
        result |= sa::ReadOnly;
    }
    if ((entry->attributes & FileAttribute::Directory) != 0) {
        result |= sa::Folder | sa::FileSystemAncestor;
        // The listing stops at the first subfolder. A folder that cannot be listed simply lacks
        // HasSubfolder.
        if (auto search = files_.findFirst(path)) {
            FindData child;
            while (search->next(child)) {
                if ((child.attributes & FileAttribute::Directory) != 0) {
                    result |= sa::HasSubfolder;
                    break;
                }
            }
        }
    }
    return result;
}

std::int32_t QtShell::iconIndex(const std::filesystem::path& path, bool open) {
    static const QMimeDatabase database;
    // -1 for a path not found, which icon() turns into the empty icon.
    const auto entry = files_.findEntry(path);
    if (!entry) {
        return -1;
    }
    const bool folder = (entry->attributes & FileAttribute::Directory) != 0;
    const QString text = displayText(path);
    if (folder) {
        // Folders are keyed by theme name, with the open and closed looks kept apart.
        const QString name = open ? "folder-open" : "folder";
        return IconCache::instance().indexFor(name, [&] {
            static const QFileIconProvider provider;
            return QIcon::fromTheme(name, provider.icon(QFileIconProvider::Folder));
        });
    }
    const QMimeType type = database.mimeTypeForFile(text, QMimeDatabase::MatchExtension);
    // Files are keyed by MIME type name, so all files of one type share one icon. The theme's icon
    // is tried first, then its generic icon, then Qt's plain file icon.
    return IconCache::instance().indexFor(type.name(), [&] {
        static const QFileIconProvider provider;
        return QIcon::fromTheme(
            type.iconName(),
            QIcon::fromTheme(type.genericIconName(), provider.icon(QFileIconProvider::File)));
    });
}

bool QtShell::notify(const std::string& summary, const std::string& body) {
    return ShowDesktopNotice(summary, body);
}

bool QtShell::openWebAddress(std::string_view address) {
    // The address is taken as UTF-8 text.
    return QDesktopServices::openUrl(
        QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

QtShell& programShell() {
    // Made on the first call over the system file system and shared from then on.
    static QtShell shell;
    return shell;
}

}  // namespace quenlo::platform
