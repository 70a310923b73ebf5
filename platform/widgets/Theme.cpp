/*
 * Reads the compiled-in style sheet as UTF-8 and sets it on the whole application; when the
 * resource cannot be opened, it shows an error and leaves the style untouched.
 */
#include "platform/widgets/Theme.h"

#include "platform/widgets/GuardedApplication.h"

#include <QApplication>
#include <QFile>

void applyTheme(QApplication& app) {
    QFile theme(":/auric.qss");
    if (!theme.open(QIODevice::ReadOnly)) {
        showApplicationError(
            "O tema \"Auric\" não foi encontrado; o sistema continua com a aparência padrão.");
        return;
    }
    app.setStyleSheet(QString::fromUtf8(theme.readAll()));
}
