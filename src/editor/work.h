#pragma once

#include "core/error.h"
#include "core/pagesettings.h"
#include "core/photo.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

class QPainter;
class QUndoStack;

// The shortest centimetre text whose value × 10 gives back these millimetres exactly, so a
// size stored from a typed "3.33" reads "3.33" again rather than its quotient by 10.
QString centimetreText(double millimetres);
// A typed length: its number, written with a decimal comma or point; nothing when the text is
// no number.
std::optional<double> typedLength(const QString& text);
// A typed length in centimetres: the text's number, 0 when it has none.
double centimetresOf(const QString& text);

// A common box size typed in centimetres and not yet applied, as typed.
struct TypedBox {
    QString width;
    QString height;
};

// One open work: its photos, page settings and layout mode, the page shown and the selected
// photo, its undo stack, and the commands that edit them. It knows no window: whoever shows it
// listens to its signals, and the services that save, restore and import over it speak to the
// user through the same signals. Main thread only.
class Work : public QObject {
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

    explicit Work(QObject* parent = nullptr);
    ~Work() override;

    // ---- Identity and files ----
    QUuid sessionID = QUuid::createUuid();
    // The name of the session folder when it is not the session's upper-case text (a restored
    // record found under its lower-case name); empty otherwise.
    QString sessionFolderName;
    QString documentName = QStringLiteral("Adsız çalışma");
    std::optional<QString> projectPath; // the bundle; absent until saved or opened
    std::optional<QString> loadingPath; // the bundle being opened, until it is open or refused
    std::optional<QByteArray> savedFingerprint;
    // Where the work keeps its files; computed on every use, nothing is created here.
    QString sessionDirectory() const;
    QString temporary() const; // the image folder inside the session folder

    // ---- The document ----
    QList<Photo> photos;
    // The page settings the work has; its automaticLayout is not read (see automaticLayout).
    PageSettings settings;
    bool automaticLayout = true; // the layout mode: whole photos arranged by their own shapes
    qint64 page = 0;
    qint64 selectedPhoto = -1;
    // The placement at the start of a running zoom-slider drag or pinch; its zoom steps become
    // one undo step when it ends.
    std::optional<PhotoTransform> zoomGesture;
    std::optional<Error> renderError; // the first page a print run could not draw
    mutable std::optional<NaturalLayout> naturalLayoutCache;

    // ---- State ----
    bool busy = false;      // a file operation runs; set through setBusy
    bool closed = false;    // the work has finished closing
    bool restoring = false; // stored state is being applied; not an edit
    QUndoStack* undoStack() const;
    QString status() const { return m_status; } // the last status text

    // ---- Page layout ----
    QSizeF paperSize() const;
    qint64 perPage() const;
    qint64 pageCount() const;
    QList<qint64> indicesForPage(qint64 page) const;
    QList<qint64> pageIndices() const;
    QList<QRectF> pageCells(qint64 page) const;
    QRectF autoFrame(qint64 index) const; // throws
    QRectF photoFrame(qint64 index) const; // throws
    // The settings with the layout mode in them.
    PageSettings currentSettings() const;
    PageSettings currentSettingsForCapacity() const;
    // Takes stored or template settings as the work's own: the layout mode from them, the
    // rest as the settings controls can show them. Records nothing and announces nothing.
    void applySettings(const PageSettings& settings);
    // The ready template whose settings the work has, by its index in readyTemplateTitles().
    std::optional<qint64> matchingTemplate() const;
    static const QStringList& readyTemplateTitles();
    static const QStringList& portraitSizeTitles();
    static const QStringList& equalPresetTitles(); // the last one keeps the typed sizes

    // ---- Drawing ----
    // Draws a page with the sheet's top-left corner at the painter's origin; throws.
    void drawPage(QPainter& painter, qint64 page, double scale, bool original) const;

    // ---- Selection, undo and the photo list ----
    bool hasSelection() const; // the selected index names one of the photos
    void selectPhoto(qint64 index);
    DocumentSnapshot snapshot(const std::optional<PageSettings>& settings = std::nullopt) const;
    void recordSnapshot(const DocumentSnapshot& before, const QString& actionName);
    // Puts a whole-work state back; returns the state it replaced, or nothing while busy.
    std::optional<DocumentSnapshot> restoreSnapshot(const DocumentSnapshot& state);
    // Puts the whole work back to `state` without counting it as an edit or recording a step.
    void applySnapshot(const DocumentSnapshot& state);
    std::optional<PhotoTransform> transformState() const;
    // One placement step, or a whole-work step when the edit renumbered the layers.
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

    // ---- Placement of the selected photo ----
    void applyFrame(const QRectF& frame);
    // A typed width (side 0) or height (side 1) in millimetres.
    void setDimension(int side, const QString& text);
    void rotatePhoto();
    void bringForward();
    void sendBackward();
    // Numbers every photo's layer from 0 up in drawing order; the edit under way keeps the state
    // before it for its undo step.
    void renumberLayers();
    void centerPhoto();
    void setZoom(double zoom);
    void beginZoomGesture();
    void endZoomGesture();
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void setSelectedFitsEntirely(bool on);
    // The typed number of prints of the selected photo.
    void applyCopies(const QString& text);

    // ---- Page settings and layout mode ----
    // Takes proposed settings (their automaticLayout is the layout mode) as one undo step;
    // false when busy or refused, the refusal shown as a warning. The commands that take a
    // `typed` box take it in with their own change, in the same step.
    bool changeSettings(const PageSettings& proposed, const std::optional<TypedBox>& typed = std::nullopt);
    void setAspect(qint64 aspect, const std::optional<TypedBox>& typed = std::nullopt);
    void setCutMarks(bool on, const std::optional<TypedBox>& typed = std::nullopt);
    void chooseGridCount(qint64 count, const std::optional<TypedBox>& typed = std::nullopt);
    void layoutPreset(qint64 perSheet, const std::optional<TypedBox>& typed = std::nullopt);
    void setEqualSize(bool on, const std::optional<TypedBox>& typed = std::nullopt);
    // 0 whole photos, 1 filled boxes
    void setPhotoFit(qint64 index, const std::optional<TypedBox>& typed = std::nullopt);
    void takeEqualPreset(qint64 index);
    // The typed common size in centimetres.
    void setCommonSize(const QString& width, const QString& height);
    void readyTemplate(qint64 tag);
    void preparePortraits(qint64 sizeIndex, qint64 prints);
    void clearManualLayout();
    void useAutomaticLayout(const std::optional<TypedBox>& typed = std::nullopt);
    void autoArrange();
    // Before the work is saved, closed, printed or left for another: whoever shows it puts in
    // what was typed and not yet applied (typingWanted()). `quietly`: a value the work refuses
    // is left out without a warning, for a quit that nobody watches.
    void takeTyping(bool quietly = false);

    // ---- Announcing ----
    // A clamped selection and page, then changed() and documentStateChanged(): whoever shows
    // the work shows all of it again, its name and edited mark included.
    void refresh();
    // An edit was made: unless stored state is being applied or the work has closed, edited().
    void documentChanged();
    void setBusy(bool value);
    void setStatus(const QString& text);
    void warn(const QString& message);
    // Settings were taken from outside (applySettings): whoever shows the settings shows them.
    void announceSettings() { emit settingsChanged(); }
    // The name, project path, saved fingerprint or autosave state changed.
    void announceDocumentState() { emit documentStateChanged(); }
    // The work has finished closing: closed is set and closingFinished() follows.
    void finishClosed();

signals:
    // Anything may have changed: the photo list, the settings, the page and the selection.
    void changed();
    // Settings were put in whole (stored, undone, a template's, refused and put back): whoever
    // shows them shows them again as given, typed texts included. The rest follows with the next
    // change.
    void settingsChanged();
    // The selection or the page shown changed.
    void selectionChanged();
    // The selected photo's placement changed (its frame, zoom, turns or layer).
    void placementChanged(qint64 index);
    // Only the drawing of the page changed.
    void pageDrawingChanged();
    // The inspector shows the selection again (a typed value was refused).
    void inspectorChanged();
    void busyChanged(bool busy);
    // An edit to record: the recovery record follows.
    void edited();
    void documentStateChanged();
    void statusChanged(const QString& text);
    void warning(const QString& message);
    void closingFinished();
    // Values typed and not yet applied are wanted now, each as the command it would have become.
    void typingWanted();

private:
    bool applyProposedSettings(const PageSettings& proposed);
    // Puts the settings the work has back into whoever shows them and shows why they stay.
    void refuseSettings(const Error& error);
    // Takes a typed box into the settings before a command that records its own step: false,
    // with the refusal shown, when it is no number or the settings would be refused.
    bool takeTypedBox(const std::optional<TypedBox>& typed);
    // The settings as the settings controls would show them, values they cannot show
    // keeping the work's present ones.
    PageSettings shownSettings(const PageSettings& proposed) const;

    QUndoStack* m_undoStack;
    QString m_status;
    bool m_quietRefusals = false; // a refused typed value is put back without a warning
    // The work before the edit under way renumbered its layers; taken by its undo step.
    std::optional<DocumentSnapshot> m_beforeRenumbering;
};
