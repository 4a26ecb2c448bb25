#pragma once

class QCoreApplication;
class QLocale;

namespace vellomar {

// Installs Qt's own translations (qtbase_<language>, Debian's qt6-translations-l10n) for locale into
// application, so that what Qt itself writes, the edit boxes' context menus and the message box buttons,
// speaks the user's language; the application object passes the user's message locale, QLocale::system(),
// which follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG. Without a translation for it Qt keeps its English
// texts. Returns whether one was installed.
bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale);

}  // namespace vellomar
