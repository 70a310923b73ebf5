/*
 * The default locale becomes pt_BR before the translation is loaded, so the locale changes even
 * when the file is missing; the one-argument form looks in Qt's own translations folder.
 */
#include "platform/widgets/Translation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {
const QString translationName = QStringLiteral("qtbase_pt_BR");
}

void installQtTranslation(QApplication& app) {
    installQtTranslation(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void installQtTranslation(QApplication& app, const QString& folder) {
    QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    brazilian.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(brazilian);

    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(translationName, folder)) {
        qWarning("Qt's translation %s was not found in %s; Qt's own texts stay in English.",
                 qPrintable(translationName), qPrintable(folder));
        return;
    }
    // Parented to the application, the translator lives as long as it does; release() gives up the
    // pointer only after a successful load, so a failed load frees it.
    translator->setParent(&app);
    app.installTranslator(translator.release());
}
