/*
 * Gives a line edit a proxy style of its own whose only change is the password character, then
 * switches the box to password echo.
 */
#include "platform/widgets/PasswordMask.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {

class AsteriskMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void maskWithAsterisks(QLineEdit& box) {
    auto* style = new AsteriskMaskStyle;
    // QWidget::setStyle takes no ownership, so the box is made the style's parent, and the style
    // is deleted with it.
    style->setParent(&box);
    box.setStyle(style);
    box.setEchoMode(QLineEdit::Password);
}
