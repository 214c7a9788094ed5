// A work's window: its controls, what it shows when the work signals, and its closing.
#include "window/documentwindow.h"

#include "editor/fitcomparison.h"
#include "editor/pagecanvas.h"
#include "editor/phototable.h"
#include "editor/work.h"
#include "look/theme.h"
#include "platform/dialogs.h"
#include "store/workfiles.h"
#include "window/phototable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSlider>
#include <QTabWidget>

namespace {

// The format is set before the text, so the text is never interpreted. A label wraps only when
// asked to.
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

// The tag is read when an edit ends, to tell which side the field sizes: 0 for the width, 1 for
// the height.
QLineEdit* taggedField(int tag, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setProperty("tag", tag);
    return field;
}

// Every control with its default, in a home of its own until the window places it.
void makeControls(DocumentControls& c, QWidget* home) {
    c.workPicker = new QComboBox(home);
    c.saveStatus = textLabel(QStringLiteral("Kaydedilmedi"), 11, QFont::Normal, Theme::muted, home);
    c.toolTabs = new QTabWidget(home);
    c.sameSize = new QCheckBox(QStringLiteral("Hepsini aynı ölçüde bas"), home);
    c.commonWidth = textField(QStringLiteral("10"), home);
    c.commonHeight = textField(QStringLiteral("14"), home);
    c.copiesField = textField(QStringLiteral("1"), home);
    c.commonFit = new QComboBox(home);
    c.equalPreset = new QComboBox(home);
    c.fitPreview = new FitComparison(home);
    c.fitSelectedEntirely = new QCheckBox(QStringLiteral("Seçili fotoğrafı kırpma"), home);
    c.cutMarksBox = new QCheckBox(QStringLiteral("Kesim çizgisi (giyotin / makas)"), home);
    c.equalHint = plainLabel(QString(), home, true);
    c.widthField = taggedField(0, home);
    c.heightField = taggedField(1, home);
    c.paper = new QComboBox(home);
    c.count = new QComboBox(home);
    c.fit = new QComboBox(home);
    c.margin = new QComboBox(home);
    c.gap = new QComboBox(home);
    c.landscape = new QCheckBox(QStringLiteral("Yatay"), home);
    c.status = plainLabel(QStringLiteral("Chrome’da fotoğraf seçmek için Chrome bağlantısını bir kez kurun. "
                                         "Bilgisayardaki fotoğrafları da ekleyebilirsiniz."),
                          home, true);
    c.pageLabel = plainLabel(QString(), home);
    c.galleryCount = plainLabel(QStringLiteral("0"), home);
    c.sheetInfo = plainLabel(QStringLiteral("A4 · Dikey"), home);
    c.selectedName = plainLabel(QStringLiteral("Bir fotoğraf seç"), home);
    c.zoomValue = plainLabel(QStringLiteral("%100"), home);
    c.physicalSize = plainLabel(QString(), home);
    c.zoomSlider = new QSlider(Qt::Horizontal, home);
    // The values are percents. The inspector divides them by 100, so 25 to 300 give zoom factors
    // from 0.25 to 3, starting at 1.
    c.zoomSlider->setRange(25, 300);
    c.zoomSlider->setValue(100);
    c.table = new QListView(home);
    c.preview = new PageCanvas(home);
}

} // namespace

// The controls are made in the parentless home before build places the ones the window shows; the
// rest stay with the home and go with m_controlHome. The work's signals are connected only after
// build, so no handler runs during building.
DocumentWindow::DocumentWindow(Work& work, WorkFiles& files, WorkImports& imports, QWidget* parent)
    : QMainWindow(parent), m_work(work), m_files(files), m_imports(imports),
      m_controlHome(std::make_unique<QWidget>()) {
    makeControls(m_controls, m_controlHome.get());
    build();
    files.setWindow(this);
    connect(&work, &Work::changed, this, &DocumentWindow::showWork);
    // A change of the settings redraws them with both again and whole, so sizes typed and not yet
    // applied give way to the work's.
    connect(&work, &Work::settingsChanged, this, [this] { showSettings(true, true); });
    connect(&work, &Work::selectionChanged, this, &DocumentWindow::showSelection);
    // A placement change concerns one photo, so only its table row is reloaded, along with the
    // inspector and the page.
    connect(&work, &Work::placementChanged, this, [this](qint64 index) {
        showInspector();
        m_controls.preview->update();
        photoTable(*this).reloadRow(index);
    });
    connect(&work, &Work::pageDrawingChanged, this, [this] { m_controls.preview->update(); });
    connect(&work, &Work::inspectorChanged, this, &DocumentWindow::showInspector);
    connect(&work, &Work::busyChanged, this, &DocumentWindow::showBusy);
    connect(&work, &Work::documentStateChanged, this, &DocumentWindow::showDocumentState);
    // The status text goes straight to the label, with no window code in between.
    connect(&work, &Work::statusChanged, m_controls.status, &QLabel::setText);
    connect(&work, &Work::warning, this, &DocumentWindow::showWarning);
    connect(&work, &Work::typingWanted, this, &DocumentWindow::takeTypedSizes);
    // The close that the work agreed to comes on a later turn, outside the call that agreed.
    connect(&files, &WorkFiles::closeWindowRequested, this, &QWidget::close, Qt::QueuedConnection);
}

// Controls placed in the window go with it; the others go with their home.
DocumentWindow::~DocumentWindow() = default;

// When the file service refuses the close, ignoring the event keeps the window open. Otherwise the
// service is told the window is closing before the base class closes it.
void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!m_files.approveClose()) {
        event->ignore();
        return;
    }
    m_files.windowClosed();
    QMainWindow::closeEvent(event);
}

// Each warning of the work becomes an alert over this window, titled with the product name.
void DocumentWindow::showWarning(const QString& message) {
    dialogs::alert(productName, message, dialogs::Style::Warning, this);
}

// Moving to another screen refits the window to that screen's visible area.
void DocumentWindow::screenChanged() {
    fitVisibleScreen();
}
