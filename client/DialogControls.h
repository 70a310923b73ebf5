#pragma once

#include "platform/widgets/ChoiceBox.h"
#include "platform/widgets/QueryTableModel.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

// Controls of the dialogs, created with the object names the code and the tests find them by.

template <typename Widget> Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

inline QFrame* createPanel(QWidget* parent, const char* name) {
    auto* panel = named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

inline QPushButton* createButton(QWidget* parent, const char* name, const QString& caption) {
    return named(new QPushButton(caption, parent), name);
}

// A choice among code values shown by their captions; nothing is chosen at first. A screen
// reader knows it by its label.
inline QComboBox* createChoice(QWidget* parent, const char* name, const CodeCaptions& options) {
    auto* choice = named(new ChoiceBox(parent), name);
    for (const CodeCaption& option : options)
        choice->addItem(option.caption, option.code);
    choice->setCurrentIndex(-1);
    return choice;
}

inline bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
