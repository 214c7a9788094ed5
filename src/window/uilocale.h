#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The interface language and the translation of the window's static texts. Texts are written
// in Turkish; in English the labels of a built window go through a fixed table once.
namespace UiLocale {

// Decided once per process from VELLUMO_LANG, else the system's first preferred language.
bool isTurkish();
// The decision itself: `variable` is VELLUMO_LANG's value when set.
bool decideTurkish(const std::optional<QString>& variable, const QStringList& preferredLanguages);

// Loads Qt's own translations (standard buttons, print and file dialogs) for the interface
// language into the application; false when they are not installed.
bool installQtTranslations();

// The product name in the interface language.
QString brand();

// Turkish text → English text.
const QHash<QString, QString>& map();

// The English form of a Turkish text in English; the text itself otherwise.
QString tr(const QString& text);

// Translates a built window's title and every static text below it; nothing in Turkish.
void apply(QWidget* window);
// Translates one widget and everything below it.
void applyView(QWidget* view);

} // namespace UiLocale

// The version shown in window titles, from the application folder's information.
QString appVersion();
