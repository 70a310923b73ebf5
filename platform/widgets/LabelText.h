#pragma once

#include <QLabel>

// A label known by its accessible name ("Status", "Versão") shows changing text: the text is its
// accessible description too, so a screen reader hears what the label says now.
inline void setLabelText(QLabel& label, const QString& text) {
    label.setText(text);
    label.setAccessibleDescription(text);
}
