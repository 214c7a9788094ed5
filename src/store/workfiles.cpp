// The file service of one work: made with the work, found again through it.
#include "store/workfiles.h"

#include "editor/work.h"
#include "store/recoverywriter.h"

#include <QTimer>
#include <QWidget>

WorkFiles::WorkFiles(Work& work) : QObject(&work), m_work(work) {
    connect(&work, &Work::edited, this, &WorkFiles::documentChanged);
}

WorkFiles::~WorkFiles() = default;

void WorkFiles::setWindow(QWidget* window) {
    m_window = window;
}

WorkFiles* WorkFiles::of(const Work& work) {
    return work.findChild<WorkFiles*>(QString(), Qt::FindDirectChildrenOnly);
}

bool WorkFiles::autosavePending() const {
    return m_autosaveTimer && m_autosaveTimer->isActive();
}
