/*
 * Gives ChoiceBox its own accessibility interface through a factory installed with Qt. The
 * interface reports the current text as its value, leaves every other text to QAccessibleWidget,
 * exposes the drop-down view as its only child, and toggles the popup for either action.
 */
#include "platform/widgets/ChoiceBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace {

class ChoiceBoxAccessible : public QAccessibleWidget {
public:
    explicit ChoiceBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    // The list that drops down is the one child, as with Qt's own combo box.
    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return;
        // Both actions toggle: an open list is closed and a closed one is opened.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Qt's accessibility cache owns the interfaces that factories make.
QAccessibleInterface* choiceBoxAccessible(const QString& className, QObject* object) {
    // Only an object whose class name is exactly ChoiceBox gets this interface. Returning nullptr
    // leaves the object to other factories or to Qt's defaults.
    if (className == QLatin1String(ChoiceBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ChoiceBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    // The static runs its lambda once, on the first ChoiceBox built, so the factory is installed a
    // single time.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(choiceBoxAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}
