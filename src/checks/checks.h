#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <functional>
#include <optional>

class DocumentWindow;
class QMainWindow;
class QScrollArea;
class QWidget;
class Work;

// The works beside the checked one, as the application that holds them sees them.
struct WorkList {
    // A new work with its window, in the given session's folder when one is given; null when
    // none could be made.
    std::function<DocumentWindow*(const std::optional<QUuid>& session)> newWork;
    std::function<void(const QUuid& session)> activate; // brings that work forward
    std::function<qsizetype()> count;                   // the works held
};

// A scripted run of undo, saving, dirty tracking, recovery, switching, reopening and closing
// on the window's work, against real files. It ends on a later turn in document-check.json in
// `folder` and in the work's status line, passed or with the first failure; it never throws.
void runDocumentChecks(DocumentWindow& window, const QString& folder, const WorkList& works);

// The parts of a window the layout check measures.
struct MeasuredWindow {
    QMainWindow* window = nullptr;
    const QWidget* printAction = nullptr;
    const QScrollArea* inspectorPane = nullptr;
};

// The layout check: the window must stay usable from its smallest size to its largest. Writes
// the report to `file` and tells the work's status line it passed; throws the first failure.
void auditLayout(Work& work, const MeasuredWindow& window, const QString& file);
void auditLayout(DocumentWindow& window, const QString& file);

// The export test: the window's work in PDF files through the user's print path in every
// layout, plus the scripted manual frame and a summary line; throws the first failure.
void exportTest(DocumentWindow& window, const QString& folder);
// The window's work as one PDF file; throws.
void saveTestPDF(DocumentWindow& window, const QString& file);
