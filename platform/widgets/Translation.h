#pragma once

class QApplication;
class QString;

// Qt's own texts speak Brazilian Portuguese: the standard buttons ("&Sim", "&Não", "Cancelar"),
// the font and colour dialogs and the text fields' context menus. Loads Qt's translation
// qtbase_pt_BR from Qt's translations folder and makes pt_BR the default locale; integers keep
// showing without group separators, as the grids always showed them. Without the translation
// file the program goes on with Qt's English texts, after a warning on standard error.
void installQtTranslation(QApplication& app);
// The same with the translation taken from the given folder.
void installQtTranslation(QApplication& app, const QString& folder);
