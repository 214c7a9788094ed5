#pragma once

#include "../editor/workfixture.h"

#include "editor/work.h"
#include "import/workimports.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <memory>

// A work shown in a window of its own, with the file and import services the window uses.
// The window shows the work's warnings.
struct WorkWindow {
    std::unique_ptr<Work> work = std::make_unique<Work>();
    std::unique_ptr<DocumentWindow> window;

    WorkWindow() {
        auto* files = new WorkFiles(*work);
        auto* imports = new WorkImports(*work, *files);
        window = std::make_unique<DocumentWindow>(*work, *files, *imports);
    }
    ~WorkWindow() { window.reset(); }
    WorkWindow(const WorkWindow&) = delete;
    WorkWindow& operator=(const WorkWindow&) = delete;

    const DocumentControls& controls() const { return window->controls(); }
};

// A grid work of `n` photos (4000 × 3000) at four per page on A4 portrait with photo
// `selected` selected, shown once.
inline std::unique_ptr<WorkWindow> shownGridWindow(qsizetype n, qint64 selected = 0) {
    auto shown = std::make_unique<WorkWindow>();
    Work& work = *shown->work;
    work.automaticLayout = false;
    work.photos = samplePhotos(n);
    work.selectedPhoto = selected;
    work.page = selected < 0 ? 0 : selected / 4;
    work.refresh();
    return shown;
}

// The settings as the window's controls show them, read the way the settings controls read.
inline PageSettings controlSettings(const WorkWindow& shown) {
    const DocumentControls& c = shown.controls();
    const auto integer = [](const QComboBox* popup, qint64 fallback) {
        static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        bool ok = false;
        const qint64 value = popup->currentText().toLongLong(&ok, 10);
        return popup->currentIndex() >= 0 && pattern.match(popup->currentText()).hasMatch() && ok ? value
                                                                                                  : fallback;
    };
    PageSettings settings;
    settings.paper = c.paper->currentIndex() >= 0 ? c.paper->currentText() : QStringLiteral("A4");
    settings.count = integer(c.count, 4);
    settings.margin = integer(c.margin, 8);
    settings.gap = integer(c.gap, 3);
    settings.aspect = std::max(c.fit->currentIndex(), 0);
    settings.horizontal = c.landscape->isChecked();
    settings.equalSize = c.sameSize->isChecked();
    settings.photoWidth = centimetresOf(c.commonWidth->text()) * 10;
    settings.photoHeight = centimetresOf(c.commonHeight->text()) * 10;
    settings.cropToFill = c.commonFit->currentIndex() == 1;
    settings.automaticLayout = shown.work->automaticLayout;
    if (c.cutMarksBox->isChecked())
        settings.cutMarks = true;
    return settings;
}
