#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vellomar {

bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale) {
  // Owned by the application, so that it lives exactly as long as the texts it translates.
  auto* translator = new QTranslator(&application);
  // The load tries each of the locale's languages in turn (de_DE, then de).
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace vellomar
