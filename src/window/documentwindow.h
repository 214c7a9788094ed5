#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ActionButton;
class FitComparison;
class LayoutButton;
class PageCanvas;
class PhotoTableModel;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QSlider;
class QTabWidget;
class Work;
class WorkFiles;
class WorkImports;
struct TypedBox;

// Every control of a work's window. Made with the window, placed in it, owned by it.
struct DocumentControls {
    QComboBox* workPicker = nullptr;
    QLabel* saveStatus = nullptr;
    QAbstractButton* printAction = nullptr;
    QScrollArea* inspectorPane = nullptr;
    QTabWidget* toolTabs = nullptr;
    QList<ActionButton*> readyButtons; // their "tag" property is the template's index
    ActionButton* automaticLayoutButton = nullptr;
    QCheckBox* sameSize = nullptr;
    QLineEdit* commonWidth = nullptr;
    QLineEdit* commonHeight = nullptr;
    QLineEdit* copiesField = nullptr;
    QComboBox* commonFit = nullptr;
    QComboBox* equalPreset = nullptr;
    FitComparison* fitPreview = nullptr;
    QCheckBox* fitSelectedEntirely = nullptr;
    QCheckBox* cutMarksBox = nullptr;
    QLabel* equalHint = nullptr;
    QLineEdit* widthField = nullptr;  // property "tag" 0
    QLineEdit* heightField = nullptr; // property "tag" 1
    QComboBox* paper = nullptr;
    QComboBox* count = nullptr;
    QComboBox* fit = nullptr;
    QComboBox* margin = nullptr;
    QComboBox* gap = nullptr;
    QCheckBox* landscape = nullptr;
    QLabel* status = nullptr;
    QLabel* pageLabel = nullptr;
    QLabel* galleryCount = nullptr;
    QLabel* sheetInfo = nullptr;
    QLabel* selectedName = nullptr;
    QLabel* zoomValue = nullptr;
    QLabel* physicalSize = nullptr;
    QSlider* zoomSlider = nullptr;
    QList<LayoutButton*> layoutButtons;
    QListView* table = nullptr;
    PageCanvas* preview = nullptr;
    QList<QAbstractButton*> editButtons; // disabled while the work is busy
};

// The window of one work: it builds and owns every control, shows the work whenever the work
// signals a change, and turns the user's actions into commands of the work and of its file and
// import services. What lies above it (other works, the browser link) it asks for by signals.
class DocumentWindow : public QMainWindow {
    Q_OBJECT

public:
    DocumentWindow(Work& work, WorkFiles& files, WorkImports& imports, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    Work& work() const { return m_work; }
    WorkFiles& files() const { return m_files; }
    WorkImports& imports() const { return m_imports; }
    const DocumentControls& controls() const { return m_controls; }

    // Fits the window to the visible part of its screen.
    void fitVisibleScreen();

signals:
    void newWorkRequested();
    void savedWorksRequested();
    void workPicked(const QUuid& session);
    void chromeSetupRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend PhotoTableModel& photoTable(const DocumentWindow& window);

    void build();
    // Puts the work's settings into the settings controls, silently. Only a control that
    // reads back otherwise is set, so typed sizes that match stay as typed; sizes typed and not
    // yet applied stay too, unless `again`. `whole` writes the sizes as the work gives them.
    void showSettings(bool again, bool whole = false);
    // The common sizes typed and not yet applied, handed over once; nothing while busy.
    std::optional<TypedBox> typedBox();
    void takeTypedSizes();
    void showWork();
    void showSelection();
    void showInspector();
    void showBusy(bool busy);
    // The keyboard goes back to the control that had it before the work turned busy, or to the
    // page when that control is gone or there was none; not when the user has clicked or typed
    // meanwhile.
    void giveFocusBack();
    void showDocumentState();
    void showWarning(const QString& message);
    void screenChanged();
    void tableSelectionChanged();

    Work& m_work;
    WorkFiles& m_files;
    WorkImports& m_imports;
    DocumentControls m_controls;
    std::unique_ptr<QWidget> m_controlHome; // parent of the controls the window does not place
    bool m_selectionSync = false; // the table reports a row the window selected itself
    // The keyboard while the work is busy.
    struct BusyKeyboard {
        bool watching = false;     // the window watches the user's clicks and keys
        QPointer<QWidget> had;     // the control that had the keyboard when the work turned busy
        bool placedByUser = false; // the user has clicked or typed in the window since
    } m_busyKeyboard;
};
