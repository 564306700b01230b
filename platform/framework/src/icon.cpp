/*
 * Turns icons registered as rows of palette characters into Qt icons, each built when its ID is
 * first loaded and then kept. RegisterIcon fills one table of the store and LoadIconResource fills
 * a second one from it, so an icon has to be registered before its ID is loaded; only the
 * placeholder ID has a picture to fall back on. The second table owns the handles that callers
 * receive. SetWindowIcon keeps a window's big and small handles as widget properties and merges
 * both into one QIcon.
 */
#include <framework/icon.h>

#include "icon_handle.h"
#include "placeholder_icon.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <map>
#include <memory>

namespace {

constexpr std::array<unsigned, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

struct IconStore {
    std::map<UINT, IconResource> resources;
    std::map<UINT, std::unique_ptr<FrameworkIconHandle>> loaded;
};

IconStore& TheStore()
{
    static IconStore store;
    return store;
}

// A character is a palette index in lowercase hex: 'a' gives 10, which is drawn as 0xFF00FF00.
// Other characters leave the pixel transparent, as do missing rows and short ones, while whatever
// lies beyond the picture's size is ignored.
QImage ToImage(const IconImage& picture)
{
    QImage image(picture.size, picture.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < picture.size && y < static_cast<int>(picture.rows.size()); ++y) {
        const std::string_view row = picture.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < picture.size && x < static_cast<int>(row.size()); ++x) {
            const char c = row[static_cast<std::size_t>(x)];
            int index = -1;
            if (c >= '0' && c <= '9') {
                index = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                index = c - 'a' + 10;
            }
            if (index >= 0) {
                image.setPixel(x, y, 0xFF000000u | kPalette[static_cast<std::size_t>(index)]);
            }
        }
    }
    return image;
}

}  // namespace

std::span<const unsigned> IconPalette() { return kPalette; }

void RegisterIcon(IconResource icon)
{
    IconStore& store = TheStore();
    const UINT id = icon.id;
    // The next load then builds from the new pictures. Handles loaded earlier for this ID end
    // here, and the ID was copied out first because the icon is moved from below.
    store.loaded.erase(id);
    store.resources[id] = std::move(icon);
}

HICON LoadIconResource(UINT id)
{
    IconStore& store = TheStore();
    if (auto it = store.loaded.find(id); it != store.loaded.end()) {
        return it->second.get();
    }
    const IconResource* resource = nullptr;
    if (auto it = store.resources.find(id); it != store.resources.end()) {
        resource = &it->second;
    } else if (id == framework::detail::kPlaceholderIconID) {
        resource = &framework::detail::PlaceholderIcon();
    } else {
        return nullptr;
    }
    auto handle = std::make_unique<FrameworkIconHandle>();
    for (const IconImage& picture : resource->images) {
        handle->icon.addPixmap(QPixmap::fromImage(ToImage(picture)));
    }
    return store.loaded.emplace(id, std::move(handle)).first->second.get();
}

namespace framework::detail {

// The new handle is stored before the loop, so the loop merges it with the one kept for the other
// size. A null icon just drops its share. The widget does not own either handle.
HICON SetWindowIcon(QWidget& widget, HICON icon, bool big)
{
    const char* property = big ? "mv_bigIcon" : "mv_smallIcon";
    auto* previous = static_cast<HICON>(widget.property(property).value<void*>());
    widget.setProperty(property, QVariant::fromValue(static_cast<void*>(icon)));
    QIcon combined;
    for (const char* name : {"mv_bigIcon", "mv_smallIcon"}) {
        if (auto* part = static_cast<HICON>(widget.property(name).value<void*>())) {
            for (const QSize& size : part->icon.availableSizes()) {
                combined.addPixmap(part->icon.pixmap(size));
            }
        }
    }
    widget.setWindowIcon(combined);
    return previous;
}

}  // namespace framework::detail
