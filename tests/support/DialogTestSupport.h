#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// Driving a dialog's controls the way a person does: by name, by click and key by key.
namespace testsupport {

template <typename Control> Control* control(QWidget& dialog, const char* name) {
    auto* found = dialog.findChild<Control*>(name);
    if (!found)
        qFatal("the dialog has no control %s", name);
    return found;
}

inline void click(QWidget& dialog, const char* button) {
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

// Key by key, as typed; QTest::keyClicks takes ASCII only.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()), QString(letter),
                            Qt::NoModifier);
}

inline void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

inline QString focusName(QWidget& dialog) {
    return dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
}

} // namespace testsupport
