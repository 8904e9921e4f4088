// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace wave {

QTranslator* install_qt_translations(QCoreApplication& application) {
    const QString program_folder = QCoreApplication::applicationDirPath();
    const QStringList folders = {QDir(program_folder).filePath(QStringLiteral("translations")), program_folder,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // The window speaks Japanese whatever the system's language is.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    auto* translator = new QTranslator(&application);
    for (const QString& folder : folders) {
        // Qt's base modules are all the program uses of Qt: their catalogue
        // alone, which the Windows archive ships beside the program.
        if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

}  // namespace wave
