#pragma once

#include <QFont>

// A font sized in pixels, as the windows are laid out in pixels.
inline QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
