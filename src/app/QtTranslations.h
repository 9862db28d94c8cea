#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in Chinese,
// as the rest of the program speaks.

class QCoreApplication;

namespace kestrum::app {

// Loads Qt's Chinese translations from where the system keeps them, with the
// few texts they lack, and makes dates and numbers Chinese; false when Qt's
// translations could not be found (most stock texts then stay English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace kestrum::app
