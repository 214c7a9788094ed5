/*
 * Builds every control of one work with its default text or value, all parented to a control home
 * widget that the Controller owns, so the controls exist before any window and without one. The
 * undo stack is the exception: it is parented to the Controller itself. Small helpers make labels
 * that show text as plain text, and line edits, one kind of which carries an integer "tag"
 * property.
 */
#include "editor/controller.h"

#include "editor/fitcomparison.h"
#include "editor/pagecanvas.h"
#include "look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QSlider>
#include <QTabWidget>
#include <QUndoStack>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, bool wraps = false) {
    auto* label = new QLabel(parent);
    // Photo titles and messages are shown as written, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wraps);
    return label;
}

QLineEdit* textField(const QString& text, QWidget* parent) {
    return new QLineEdit(text, parent);
}

// The tag is a dynamic property on the field; below, widthField gets 0 and heightField gets 1.
QLineEdit* taggedField(int tag, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setProperty("tag", tag);
    return field;
}

} // namespace

// The body runs after every member, including m_controlHome, is initialised, so the home widget
// exists before any control is given it as parent.
Controller::Controller(QObject* parent) : QObject(parent), m_controlHome(std::make_unique<QWidget>()) {
    QWidget* home = m_controlHome.get();
    workPicker = new QComboBox(home);
    saveStatus = textLabel(QStringLiteral("Kaydedilmedi"), 11, QFont::Normal, Theme::muted, home);
    toolTabs = new QTabWidget(home);
    // Parented to the Controller rather than the home, the undo stack is deleted with the work and
    // not with the control home or the window.
    editorUndo = new QUndoStack(this);
    sameSize = new QCheckBox(QStringLiteral("Hepsini aynı ölçüde bas"), home);
    // The texts 10 and 14 equal PageSettings' default common photo size of 100 × 140 divided by
    // ten.
    commonWidth = textField(QStringLiteral("10"), home);
    commonHeight = textField(QStringLiteral("14"), home);
    copiesField = textField(QStringLiteral("1"), home);
    commonFit = new QComboBox(home);
    equalPreset = new QComboBox(home);
    fitPreview = new FitComparison(home);
    fitSelectedEntirely = new QCheckBox(QStringLiteral("Seçili fotoğrafı kırpma"), home);
    cutMarksBox = new QCheckBox(QStringLiteral("Kesim çizgisi (giyotin / makas)"), home);
    equalHint = plainLabel(QString(), home, true);
    widthField = taggedField(0, home);
    heightField = taggedField(1, home);
    paper = new QComboBox(home);
    count = new QComboBox(home);
    fit = new QComboBox(home);
    margin = new QComboBox(home);
    gap = new QComboBox(home);
    landscape = new QCheckBox(QStringLiteral("Yatay"), home);
    status = plainLabel(QStringLiteral("Chrome’da fotoğraf seçmek için Chrome bağlantısını bir kez kurun. "
                                       "Bilgisayardaki fotoğrafları da ekleyebilirsiniz."),
                        home, true);
    pageLabel = plainLabel(QString(), home);
    galleryCount = plainLabel(QStringLiteral("0"), home);
    sheetInfo = plainLabel(QStringLiteral("A4 · Dikey"), home);
    selectedName = plainLabel(QStringLiteral("Bir fotoğraf seç"), home);
    zoomValue = plainLabel(QStringLiteral("%100"), home);
    physicalSize = plainLabel(QString(), home);
    zoomSlider = new QSlider(Qt::Horizontal, home);
    // The slider runs from 25 to 300 and starts at 100, the value that the zoomValue label's
    // initial "%100" text shows.
    zoomSlider->setRange(25, 300);
    zoomSlider->setValue(100);
    table = new QListView(home);
    preview = new PageCanvas(home);
}

// Controls placed in the window go with it; the others still belong to the control home.
Controller::~Controller() = default;
