// The import service of one work: made with the work, found again through it.
#include "import/workimports.h"

#include <QFile>

#include "editor/work.h"
#include "import/importreader.h"
#include "import/originaldownload.h"
#include "store/workfiles.h"

namespace {

WorkImports::NewWork& newWorkFactory() {
    static WorkImports::NewWork factory;
    return factory;
}

} // namespace

WorkImports::WorkImports(Work& work, WorkFiles& files) : QObject(&work), m_work(work), m_files(files) {
    // A work that has closed hears no download's answer.
    connect(&files, &WorkFiles::workClosed, this, [this] { m_download.reset(); });
}

WorkImports::~WorkImports() {
    if (!m_pastedFile.isEmpty())
        QFile::remove(m_pastedFile);
}

WorkImports* WorkImports::of(const Work& work) {
    return work.findChild<WorkImports*>(QString(), Qt::FindDirectChildrenOnly);
}

void WorkImports::setNewWork(NewWork newWork) {
    newWorkFactory() = std::move(newWork);
}

WorkImports* WorkImports::newWork() {
    const NewWork& factory = newWorkFactory();
    return factory ? factory(std::nullopt) : nullptr;
}
