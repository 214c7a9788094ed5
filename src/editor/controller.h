#pragma once

#include "core/error.h"
#include "core/pagesettings.h"
#include "core/photo.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class ActionButton;
class FitComparison;
class ImportReader;
class LayoutButton;
class OriginalDownload;
class PageCanvas;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QPainter;
class QPrinter;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTimer;
class QUndoStack;
class QWidget;
class RecoveryWriter;
class Workspace;
struct PhotoRequest;
struct PrintJob;
struct ProjectManifest;
struct RecoveryRecord;

// One open work: its photos and page state, its layout choices, every control of its window,
// its own undo stack and the bookkeeping of saving, recovery and imports. Main thread only.
// Fields are read and written directly by the subsystems; the members below are defined in
// the folder of the subsystem they belong to.
class Controller : public QObject {
    Q_OBJECT

public:
    // The last automatic layout and the inputs it was computed from.
    struct NaturalLayout {
        QSizeF size;
        qint64 margin = 0;
        qint64 gap = 0;
        QList<QSizeF> pixels;
        QList<QRectF> frames;
    };

    // Makes every control with its default; builds no window and touches no file.
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    // ---- State of the work ----
    QPointer<Workspace> workspace;
    QUuid sessionID = QUuid::createUuid();
    // The name of the session folder when it is not the session's upper-case text (a restored
    // record found under its lower-case name); empty otherwise.
    QString sessionFolderName;
    QString documentName = QStringLiteral("Adsız çalışma");
    std::optional<QString> projectURL; // bundle path; absent until saved or opened
    std::optional<QString> loadingURL; // the bundle being opened, until it is open or refused
    std::optional<QByteArray> savedFingerprint;
    bool restoring = false;
    bool processTestArguments = false;
    bool closeApproved = false;
    bool keepRecovery = false;
    QTimer* autosaveTimer = nullptr; // the pending one-shot recovery write, owned by this work
    QDeadlineTimer autosaveDeadline; // the latest moment for the pending recovery write
    std::optional<Error> lastAutosaveError;
    std::optional<DocumentSnapshot> importBefore;
    PageSettings lastSettings;
    std::function<void(bool)> importCompletion; // empty when no import runs

    // ---- Controls (owned by this work until the window takes them) ----
    QComboBox* workPicker;
    QLabel* saveStatus;
    std::unique_ptr<QMainWindow> window; // kept after it closes
    QList<Photo> photos;
    qint64 page = 0;
    std::optional<Error> renderError;
    QAbstractButton* printAction = nullptr;
    QScrollArea* inspectorPane = nullptr;
    QTabWidget* toolTabs;
    QList<ActionButton*> readyButtons;
    ActionButton* automaticLayoutButton = nullptr;
    QUndoStack* editorUndo;
    QCheckBox* sameSize;
    QLineEdit* commonWidth;
    QLineEdit* commonHeight;
    QLineEdit* copiesField;
    QComboBox* commonFit;
    QComboBox* equalPreset;
    FitComparison* fitPreview;
    QCheckBox* fitSelectedEntirely;
    QCheckBox* cutMarksBox;
    QLabel* equalHint;
    QLineEdit* widthField;  // property "tag" 0
    QLineEdit* heightField; // property "tag" 1
    QComboBox* paper;
    QComboBox* count;
    QComboBox* fit;
    QComboBox* margin;
    QComboBox* gap;
    QCheckBox* landscape;
    QLabel* status;
    QLabel* pageLabel;
    QLabel* galleryCount;
    QLabel* sheetInfo;
    QLabel* selectedName;
    QLabel* zoomValue;
    QLabel* physicalSize;
    QSlider* zoomSlider;
    qint64 selectedPhoto = -1;
    bool selectionSync = false;
    QList<LayoutButton*> layoutButtons;
    QListView* table;
    PageCanvas* preview;
    QList<QAbstractButton*> editButtons;
    std::shared_ptr<OriginalDownload> download;
    std::shared_ptr<ImportReader> localReader; // reads the running local import's files ahead
    bool busy = false;
    bool closed = false;
    bool recoveryUnavailable = false;
    bool automaticLayout = true;
    std::optional<NaturalLayout> naturalLayoutCache;
    // The placement at the start of a running zoom-slider drag or pinch; its zoom steps become
    // one undo step when it ends.
    std::optional<PhotoTransform> zoomGesture;

    // ---- editor: page layout ----
    QSizeF paperSize() const;
    qint64 perPage() const;
    qint64 pageCount() const;
    QList<qint64> indicesForPage(qint64 page) const;
    QList<qint64> pageIndices() const;
    QList<QRectF> pageCells(qint64 page);
    QRectF autoFrame(qint64 index);
    QRectF photoFrame(qint64 index);
    PageSettings currentSettings() const;
    void applySettings(const PageSettings& settings);
    PageSettings currentSettingsForCapacity() const;

    // ---- editor: selection, undo and the photo list ----
    bool hasSelection() const; // the selected index names one of the photos
    void selectPhoto(qint64 index);
    DocumentSnapshot snapshot(const std::optional<PageSettings>& settings = std::nullopt) const;
    void recordSnapshot(const DocumentSnapshot& before, const QString& actionName);
    // Puts a whole-work state back; returns the state it replaced, or nothing while busy.
    std::optional<DocumentSnapshot> restoreSnapshot(const DocumentSnapshot& state);
    // Puts the whole work back to `state` without counting it as an edit or recording a step.
    void applySnapshot(const DocumentSnapshot& state);
    std::optional<PhotoTransform> transformState() const;
    void recordTransform(const PhotoTransform& before, const QString& actionName);
    // Puts a photo's placement back; returns the one it replaced, or nothing when refused.
    std::optional<PhotoTransform> restoreTransform(const PhotoTransform& placement);
    void rememberPhotoList(const QString& actionName);
    // Puts a photo list and its selection back; returns the ones it replaced.
    std::pair<QList<Photo>, qint64> restorePhotoList(const QList<Photo>& list, qint64 selection);
    void undoEdit();
    void redoEdit();
    void removePhoto();
    void move(qint64 step);
    void moveUp();
    void moveDown();
    void previousPage();
    void nextPage();

    // ---- editor: placement and settings commands ----
    void applyFrame(const QRectF& frame);
    void dimensionChanged(QLineEdit* sender);
    void aspectChanged();
    void rotatePhoto();
    void bringForward();
    void sendBackward();
    void centerPhoto();
    void setZoom(double zoom);
    void beginZoomGesture();
    void endZoomGesture();
    void zoomChanged();
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void toggleSelectedCrop();
    void toggleCutMarks();
    void settingsChanged();
    void layoutPreset(LayoutButton* sender);
    void gridCountChanged();
    void clearManualLayout();
    void useAutomaticLayout();
    void autoArrange();

    // ---- editor: equal size, copies and ready templates ----
    QWidget* makeEqualControls();
    void photoFitChanged();
    void equalToggled();
    void equalPresetChanged();
    void syncEqualControls();
    void applyCopies();
    QWidget* makeReadyTemplates();
    void readyTemplate(ActionButton* sender);
    void portraitDialog();
    void syncReadyButtons();

    // ---- editor: drawing and printing ----
    // Draws a page with the sheet's top-left corner at the painter's origin; throws.
    void drawPage(QPainter& painter, qint64 page, double scale, bool original);
    void printPhotos();
    std::unique_ptr<QPrinter> printInfo();
    std::unique_ptr<PageCanvas> printView();

    // ---- window: construction and opening ----
    void buildWindow();
    QWidget* stack(const QList<QWidget*>& views, bool vertical = false);
    ActionButton* button(const QString& title, std::function<void()> action, bool edit);
    QWidget* field(const QString& caption, QWidget* control);
    void fitVisibleScreen();
    void windowDidChangeScreen();
    void applicationDidFinishLaunching();

    // ---- window: control synchronisation and the photo list ----
    void refresh();
    void updateInspector();
    void setBusy(bool value);
    void show(const QString& message);
    qint64 numberOfRowsInTableView() const;
    void tableViewSelectionDidChange();
    QUndoStack* windowWillReturnUndoManager() const;

    // ---- store: recovery records and autosave ----
    QString sessionDirectory() const;
    QString temporary() const;
    RecoveryWriter& recoveryWriter(); // created on first use
    QByteArray recoveryData();
    void documentChanged();
    void writeRecovery();
    void flushRecovery();
    void reportAutosaveError(const Error& error);

    // ---- store: dirty tracking and saving ----
    ProjectManifest manifest(const std::optional<QString>& title = std::nullopt);
    bool isDirty();
    void updateDocumentUI();
    void saveDocument();
    void saveDocumentAs();
    void saveProject(bool asNew, std::function<void(bool)> completion);
    QString libraryDestination(const QString& name);
    void writeProject(const QString& destination, std::function<void(bool)> completion);

    // ---- store: opening, restoring, closing ----
    void loadProject(const QString& bundle, std::function<void(bool)> completion = {});
    void restoreRecovery(const RecoveryRecord& record, std::function<void(bool)> completion = {});
    bool windowShouldClose();
    void windowWillClose();
    void requestClose(std::function<void(bool)> completion);
    void finishClosing();
    void deleteCurrentDraft();

    // ---- import: local files, clipboard, browser jobs ----
    bool canStartImport();
    void addFiles();
    void appendFiles();
    void choosePhotos(bool append);
    void addLocal(const QStringList& files, qint64 index, const QStringList& failures);
    void finishImport();
    void pastePhoto();
    void readJob(const QString& jobFile, bool append, std::function<void(bool)> completion = {});
    // Failures: the request's index and its line, in job order.
    void downloadJob(const PrintJob& job, qint64 index, const QList<std::pair<qint64, QString>>& failures);
    void offerDownloadedPreview(const PhotoRequest& request, const Error& sourceError,
                                std::function<void(bool)> completion);
    void decodeDownloadedPhoto(const std::variant<QByteArray, Error>& result, const QString& title,
                               std::function<void(const std::variant<Photo, Error>&)> completion);
    void choosePhotoAlternative(const PhotoRequest& request, const std::optional<Photo>& preview,
                                const Error& sourceError, std::function<void(bool)> completion);

    // ---- app: works, pickers, integrations ----
    void newDocument();
    // A new work of this work's workspace, in the given session's folder when one is given;
    // null once the workspace is gone.
    Controller* newWork(const std::optional<QUuid>& session = std::nullopt);
    void activateWork(const QUuid& session); // brings that work of the workspace forward
    qsizetype workCount() const;             // the works the workspace holds; 0 once it is gone
    void openSavedWork();
    void switchDocument();
    void openWhatsAppAccess();
    void chromeSetup();
    void openChrome();
    void copyExtension();

    // ---- checks ----
    void runDocumentChecks(const QString& folder);
    void auditLayout(const QString& file);
    void exportTest(const QString& folder);
    void saveTestPDF(const QString& file);

signals:
    // The window is built and shown next: the shell puts its menus on it.
    void windowBuilt();
    // The work cannot start and asks the application to quit the normal way.
    void terminateRequested();
    // The work has finished closing; the shell lets it go on a later turn.
    void closingFinished();
    // The name or the edited mark may have changed: the shell refreshes its work pickers.
    void documentStateChanged();

private:
    std::unique_ptr<QWidget> m_controlHome; // parent of the controls no window has taken
    std::shared_ptr<RecoveryWriter> m_recoveryWriter;
};
