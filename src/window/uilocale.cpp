/*
 * Translates the interface's Turkish-authored texts into English when the interface language is
 * not Turkish. The language is decided once per process, from the language environment variable
 * first and the system's preferred languages second. `tr` looks a text up in a fixed table and
 * falls back to two prefix rules. `apply` walks a built window's widget tree, handing each known
 * widget kind to its own translator. Qt's own dialog texts are loaded separately through a
 * QTranslator.
 */
#include "window/uilocale.h"

#include "core/supportfolder.h"
#include "look/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonValue>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QTabWidget>
#include <QTranslator>

namespace {

// English product name: returned by brand() and swapped into texts that start with the
// Turkish-interface name.
const QString englishProductName = QStringLiteral("Folimo");

// Builds the lookup from a static array of pairs; matching is exact and whole-string, so "Yazdır…"
// and "Yazdır / PDF" need separate entries. English values may repeat ("Kayıtlı işler" and
// "Kaydedildi" both give "Saved"), which is harmless because lookups only go from Turkish to
// English.
QHash<QString, QString> buildMap() {
    static const char16_t* const pairs[][2] = {
        {u"Vellumo", u"Folimo"},
        {u"Geri al", u"Undo"},
        {u"Yinele", u"Redo"},
        {u"Yazdır / PDF", u"Print / PDF"},
        {u"Yazdır…", u"Print…"},
        {u"Çalışma", u"Project"},
        {u"Yeni", u"New"},
        {u"Kayıtlı işler", u"Saved"},
        {u"Kaydet", u"Save"},
        {u"Taslağı sil…", u"Delete draft…"},
        {u"Yeni çalışma", u"New project"},
        {u"Otomatik korunuyor", u"Auto-saved"},
        {u"Kaydedildi", u"Saved"},
        {u"Otomatik kayıt hatası", u"Autosave error"},
        {u"+ Fotoğraf seç", u"+ Select photos"},
        {u"Fotoğraf ekle", u"+ Add photos"},
        {u"Yapıştır · Ctrl+V", u"Paste · Ctrl+V"},
        {u"Yukarı", u"Up"},
        {u"Aşağı", u"Down"},
        {u"Kaldır", u"Remove"},
        {u"‹ Önceki", u"‹ Prev"},
        {u"Sonraki ›", u"Next ›"},
        {u"Sayfa düzeni", u"Page layout"},
        {u"Kâğıt", u"Paper"},
        {u"Yatay", u"Landscape"},
        {u"Baskı", u"Print"},
        {u"Düzen", u"Grid"},
        {u"Ölçü", u"Size"},
        {u"Fotoğraf", u"Photo"},
        {u"Otomatik · Tamamı görünsün", u"Auto · Fit all"},
        {u"Tam sayfa", u"Full page"},
        {u"2 eşit fotoğraf", u"2 equal photos"},
        {u"4 eşit fotoğraf", u"4 equal photos"},
        {u"Cüzdan · 9’lu", u"Wallet · 9-up"},
        {u"Vesikalık…", u"Passport…"},
        {u"2 × A5 · Kapak", u"2 × A5 · Cover"},
        {u"Kimlik · 1:1", u"ID · 1:1"},
        {u"Tamamı görünsün", u"Fit entire"},
        {u"Doldur", u"Fill frame"},
        {u"Kesim çizgisi (giyotin / makas)", u"Cut marks (guillotine / scissors)"},
        {u"Seçili fotoğrafı kırpma", u"Do not crop selected photo"},
        {u"Otomatik yerleştir", u"Auto arrange"},
        {u"Sayfada", u"Per page"},
        {u"Kenar · mm", u"Margin · mm"},
        {u"Ara · mm", u"Gap · mm"},
        {u"Ortak fotoğraf ölçüsü", u"Fixed photo size"},
        {u"Hepsini aynı ölçüde bas", u"Print all at same size"},
        {u"Özel ölçü", u"Custom size"},
        {u"En · cm", u"Width · cm"},
        {u"Boy · cm", u"Height · cm"},
        {u"Seçili fotoğraf", u"Selected photo"},
        {u"En · mm", u"Width · mm"},
        {u"Boy · mm", u"Height · mm"},
        {u"Sıfırla", u"Reset"},
        {u"Bir fotoğraf ekle veya seç", u"Add or select a photo"},
        {u"Eşit kutular için açın. Görseller esnetilmez.",
         u"Enable for equal photo boxes. Images are never stretched."},
        {u"Yapıştır", u"Paste"},
        {u"Çıkış", u"Quit"},
        {u"Vellumo Güncelleme", u"Folimo Update"},
        {u"Bu sürümdeki yenilikler:", u"What's new in this version:"},
        {u"Şimdi İndir ve Yükle", u"Download & Install"},
        {u"Daha Sonra", u"Later"},
    };
    QHash<QString, QString> map;
    for (const auto& pair : pairs)
        map.insert(QString::fromUtf16(pair[0]), QString::fromUtf16(pair[1]));
    return map;
}

void translateButton(QAbstractButton* button) {
    // Empty texts are skipped, so icon-only buttons stay untouched.
    if (!button->text().isEmpty())
        button->setText(UiLocale::tr(button->text()));
}

void translateLabel(QLabel* label) {
    if (!label->text().isEmpty())
        label->setText(UiLocale::tr(label->text()));
}

void translateLineEdit(QLineEdit* field) {
    // Fields the user types into are never touched.
    if (field->isReadOnly() && !field->text().isEmpty())
        field->setText(UiLocale::tr(field->text()));
}

// Only non-editable pop-ups reach here; translateOne filters out editable ones.
void translatePopUp(QComboBox* popUp) {
    // setItemText keeps the order and the current index.
    for (int i = 0; i < popUp->count(); ++i)
        popUp->setItemText(i, UiLocale::tr(popUp->itemText(i)));
}

void translateTabs(QTabWidget* tabs) {
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setTabText(i, UiLocale::tr(tabs->tabText(i)));
        // Each tab's page is walked from here with applyView, so its texts are translated too.
        if (QWidget* page = tabs->widget(i))
            UiLocale::applyView(page);
    }
}

// Only the first matching cast is handled. Other widget kinds are left as they are, but applyView
// still walks their children.
void translateOne(QWidget* view) {
    if (auto* popUp = qobject_cast<QComboBox*>(view)) {
        if (!popUp->isEditable())
            translatePopUp(popUp);
    } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        translateButton(button);
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        translateLabel(label);
    } else if (auto* field = qobject_cast<QLineEdit*>(view)) {
        translateLineEdit(field);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(view)) {
        translateTabs(tabs);
    }
}

} // namespace

// The variable wins only with an "en" or "tr" prefix, case-insensitive. "en_US" gives false and
// "TR" gives true. "de", or a set but empty value, falls through to the first preferred language:
// ["tr-TR", "en"] gives true. An empty list counts as "en", giving false.
bool UiLocale::decideTurkish(const std::optional<QString>& variable, const QStringList& preferredLanguages) {
    if (variable) {
        const QString value = variable->toLower();
        if (value.startsWith(QLatin1String("en")))
            return false;
        if (value.startsWith(QLatin1String("tr")))
            return true;
    }
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    return first.toLower().startsWith(QLatin1String("tr"));
}

bool UiLocale::isTurkish() {
    // The lambda runs once on first call, so later changes to the environment or the system locale
    // are ignored.
    static const bool turkish = [] {
        std::optional<QString> variable;
        if (qEnvironmentVariableIsSet("VELLUMO_LANG"))
            variable = qEnvironmentVariable("VELLUMO_LANG");
        return decideTurkish(variable, QLocale::system().uiLanguages());
    }();
    return turkish;
}

bool UiLocale::installQtTranslations() {
    // The translator lives as long as the application it serves.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Loads "qtbase_tr" or "qtbase_en" from Qt's translations folder.
    const QString language = isTurkish() ? QStringLiteral("tr") : QStringLiteral("en");
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On failure nothing stays installed and the caller gets false.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString UiLocale::brand() {
    return isTurkish() ? productName : englishProductName;
}

const QHash<QString, QString>& UiLocale::map() {
    // Built on first use and shared afterwards.
    static const QHash<QString, QString> table = buildMap();
    return table;
}

// The order of the rules matters. An exact table match comes first. Then a "Konum: " prefix is
// swapped, keeping the rest: "Konum: 3 / 5" becomes "Position: 3 / 5". Then a text starting with
// the product name has every occurrence replaced. Anything else comes back unchanged.
QString UiLocale::tr(const QString& text) {
    if (isTurkish() || text.isEmpty())
        return text;
    if (const auto found = map().constFind(text); found != map().constEnd())
        return *found;
    const QString position = QStringLiteral("Konum: ");
    if (text.startsWith(position))
        return QStringLiteral("Position: ") + text.mid(position.size());
    if (text.startsWith(productName))
        return QString(text).replace(productName, englishProductName);
    return text;
}

// A null window is ignored. For a QMainWindow only the central widget is walked, so the menu bar,
// toolbars and docks outside it keep their texts.
void UiLocale::apply(QWidget* window) {
    if (isTurkish() || !window)
        return;
    window->setWindowTitle(tr(window->windowTitle()));
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    QWidget* content = mainWindow ? mainWindow->centralWidget() : window;
    if (content)
        applyView(content);
}

void UiLocale::applyView(QWidget* view) {
    // Depth-first: a widget is translated before its children.
    translateOne(view);
    const QObjectList children = view->children(); // a copy: the walk must not trip over changes
    for (QObject* child : children) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            applyView(widget);
    }
}

QString appVersion() {
    const QJsonValue version = applicationInfo(QStringLiteral("CFBundleShortVersionString"));
    // Fallback version when the key is missing or not a string.
    return version.isString() ? version.toString() : QStringLiteral("1.1.2");
}
