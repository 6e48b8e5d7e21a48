/*
 * Maps the image-list indices the program uses onto picture names and builds icons from them. Each
 * icon holds its picture drawn at 16 and 32 pixels, so both small and larger uses get a sharp one;
 * an unknown index gives a null icon.
 */
#include "app/gui/Pictures.h"

#include <map>

namespace quenlo::gui {
namespace {

// The drawing of each imgMenu index the program uses.
const std::map<int, const char*> kMenuPictures = {
    {0, "menu-add"},       {1, "menu-remove"},    {5, "menu-help"},
    {6, "menu-wipe-disk"}, {7, "menu-about"},     {9, "menu-remove-all"},
    {11, "menu-updates"},  {13, "menu-settings"}, {15, "menu-related"},
};

QIcon IconOf(const char* name) {
    QIcon icon;
    for (const int side : {16, 32}) {
        icon.addPixmap(Picture(name, QSize(side, side)));
    }
    return icon;
}

}  // namespace

QIcon MenuIcon(int index) {
    const auto it = kMenuPictures.find(index);
    return it == kMenuPictures.end() ? QIcon() : IconOf(it->second);
}

QIcon LogIcon(int index) {
    return IconOf(index == 1 ? "log-warning" : "log-information");
}

}  // namespace quenlo::gui
