// Icon resources as data: small palette-indexed pictures, 16 colours.
#pragma once

#include <framework/types.h>

#include <span>
#include <string_view>
#include <vector>

// One picture: `size` rows of `size` characters. '0'-'9' and 'a'-'f' index the
// standard 16-colour palette (IconPalette); '.' is transparent.
struct IconImage {
    int size;
    std::span<const std::string_view> rows;
};

struct IconResource {
    UINT id;
    std::vector<IconImage> images;  // e.g. 32x32 and 16x16
};

// Later registrations of the same ID replace earlier ones. Icon 128 has a
// built-in placeholder (a telephone handset) until a program registers its own.
void RegisterIcon(IconResource icon);
// A handle that stays valid for the program's life; nullptr for unknown IDs.
HICON LoadIconResource(UINT id);

struct IconRegistrar {
    explicit IconRegistrar(IconResource icon) { RegisterIcon(std::move(icon)); }
};

// The 16 colours as 0xRRGGBB.
std::span<const unsigned> IconPalette();
