// Opening projects: files handed over by the system, the open panel and the saved-works chooser.
#include "app/workspace.h"

#include "core/supportfolder.h"
#include "editor/work.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "platform/trash.h"
#include "store/fileops.h"
#include "store/library.h"
#include "store/projectstore.h"
#include "store/workfiles.h"
#include "window/documentwindow.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// A work that is still loading the bundle has it open too.
bool hasOpen(const Work& work, const QString& bundle) {
    const auto same = [&bundle](const std::optional<QString>& path) {
        // Both sides are resolved, so two spellings of one bundle's path match; an empty optional
        // never matches.
        return path && resolvedPath(*path) == resolvedPath(bundle);
    };
    return same(work.projectPath) || same(work.loadingPath);
}

// The window of the work in front, which the chooser's alerts belong to.
QWidget* activeWindow(const Workspace& workspace) {
    const Work* work = workspace.active();
    // Null when no work is active, and the chooser's alerts then have no parent window.
    return work ? workspace.windowOf(*work) : nullptr;
}

bool untouched(const Work& work) {
    // openProject reuses a work only when it holds nothing: no photos, no unsaved change, no job
    // running and no project.
    return work.photos.isEmpty() && !isDirty(work) && !work.busy && !work.projectPath;
}

// The runs of digits or of other characters that make up a name.
QStringList runs(const QString& name) {
    // Splits into alternating runs, e.g. "foto12b" gives "foto", "12", "b"; an empty name gives an
    // empty list.
    QStringList parts;
    for (const QChar c : name) {
        // A run starts whenever a character's digit-ness differs from the last run's; that run's
        // first character always exists, as each new run is filled right away.
        if (parts.isEmpty() || parts.last().at(0).isDigit() != c.isDigit())
            parts.append(QString());
        parts.last().append(c);
    }
    return parts;
}

QString withoutLeadingZeros(const QString& digits) {
    // Keeps at least one character: "007" gives "7" and "000" gives "0"; an empty string stays
    // empty.
    qsizetype start = 0;
    while (start + 1 < digits.size() && digits.at(start) == QLatin1Char('0'))
        ++start;
    return digits.sliced(start);
}

// Letters in the Turkish alphabet's order without regard to case: "ı" and "I" before "i" and "İ".
const QCollator& letterOrder() {
    // Built once, on the first call, and shared by every comparison after it.
    static const QCollator collator = [] {
        QCollator turkish(QLocale(QLocale::Turkish, QLocale::Turkey));
        turkish.setCaseSensitivity(Qt::CaseInsensitive);
        return turkish;
    }();
    return collator;
}

// Names as the file manager orders them: numbers by their value, letters without regard to case.
int fileManagerOrder(const QString& a, const QString& b) {
    const QStringList left = runs(a);
    const QStringList right = runs(b);
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        const QString& x = left.at(i);
        const QString& y = right.at(i);
        int order = 0;
        if (x.at(0).isDigit() && y.at(0).isDigit()) {
            const QString m = withoutLeadingZeros(x);
            const QString n = withoutLeadingZeros(y);
            // Without their leading zeros, the shorter number is the smaller one: "9" against "10"
            // is -1. Equal lengths compare digit by digit, which for digits is by value; "007"
            // against "7" is 0, so the next run decides.
            order = m.size() != n.size() ? (m.size() < n.size() ? -1 : 1) : m.compare(n);
        } else {
            // A run of letters, or one digit run against a letter run, goes by the Turkish
            // collator.
            order = letterOrder().compare(x, y);
        }
        if (order != 0)
            return order;
    }
    // When the shared runs are equal, fewer runs come first: "foto" before "foto2".
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    // Names equal in value, such as "foto007" and "foto7", still get a fixed order by plain
    // character comparison, which puts "foto007" first.
    return a.compare(b);
}

// The library's bundles by name in the file manager's order; throws the system's error.
QStringList savedWorks(const QString& library) {
    // The library is created when missing, so a first use lists an empty folder.
    fileops::makeFolders(library);
    QDir folder(library);
    if (!folder.exists() || !folder.isReadable())
        throw systemError(EACCES);
    QStringList names;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (ProjectStore::isBundleName(name) && !name.startsWith(QLatin1Char('.')))
            names.append(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return fileManagerOrder(a, b) < 0; });
    return names;
}

QString withoutExtension(const QString& name) {
    // Drops the extension and the dot before it, the last extensionName.size() + 1 characters.
    return name.left(name.size() - ProjectStore::extensionName.size() - 1);
}

} // namespace

void Workspace::openFiles(const QStringList& paths) {
    // Files handed over before the launch wait in deferredFiles.
    if (!launched) {
        deferredFiles.append(paths); // the launch opens them
        return;
    }
    for (const QString& path : paths)
        openProject(path);
}

void Workspace::openProject(const QString& bundle) {
    // A path that is not a bundle only gets the alert; openFiles goes on with the rest of its
    // list.
    if (!ProjectStore::isBundleName(bundle)) {
        dialogs::alert(QStringLiteral("Bir .vellumo projesi seçin."), QString());
        return;
    }
    // A size still being typed counts as a change: the work it was typed in is not replaced.
    leaveActive();
    for (Work* work : std::as_const(documents)) {
        // A bundle already open, or still loading, in some work brings that work forward instead
        // of loading a second copy.
        if (hasOpen(*work, bundle)) {
            activate(work->sessionID);
            return;
        }
    }
    Work* work = active();
    // The active work is reused only when it is untouched; any other case loads into a new
    // document.
    if (!work || !untouched(*work))
        work = newDocument();
    WorkFiles::of(*work)->loadProject(bundle);
}

void Workspace::chooseProject() {
    const QStringList chosen = panels::run(
        {false, QStringLiteral("Vellumo projesini aç"), QString(), ProjectStore::extensionName, true});
    // Each chosen bundle goes through openProject, so one that is already open is only brought
    // forward.
    for (const QString& bundle : chosen)
        openProject(bundle);
}

void Workspace::chooseSavedWork() {
    const QString library = supportFolder() + QStringLiteral("/Projects");
    // The bundle last chosen for deletion, so the list comes back with it selected after a refusal
    // or a failure.
    std::optional<QString> remembered;
    // The library is read again on every turn, so the list reflects each move to the trash; only
    // opening, closing or an error ends the loop.
    for (;;) {
        QStringList names;
        try {
            names = savedWorks(library);
        } catch (const Error& error) {
            // The error is shown in the active work; with none, the chooser just ends.
            if (Work* work = active())
                work->warn(error.description());
            return;
        }
        if (names.isEmpty()) {
            dialogs::ask(
                {QStringLiteral("Kayıtlı çalışmalar"),
                 QStringLiteral("Henüz kayıtlı çalışma yok. Kaydet düğmesiyle ilk çalışmanı ekleyebilirsin."),
                 {QStringLiteral("Kapat")}});
            return;
        }
        QComboBox list;
        list.setFixedSize(320, 26);
        for (const QString& name : std::as_const(names))
            list.addItem(withoutExtension(name));
        // The remembered bundle is selected while it is still listed; once it is in the trash the
        // list starts at its first item.
        list.setCurrentIndex(remembered && names.contains(*remembered) ? int(names.indexOf(*remembered)) : 0);
        dialogs::Alert chooser{
            QStringLiteral("Kayıtlı çalışmalar"),
            QString(),
            {QStringLiteral("Çalışmayı aç"), QStringLiteral("Kapat"), QStringLiteral("Sil…")},
            dialogs::Style::Informational,
            &list};
        // Escape means "Kapat", and "Sil…" is the button shown as destructive.
        chooser.escapeButton = 1;
        chooser.destructiveButton = 2;
        chooser.window = activeWindow(*this);
        const int answer = dialogs::ask(chooser);
        // The selection is read after the dialog closes, so it is the one the answer applies to.
        const int position = list.currentIndex();
        if (position < 0 || position >= names.size())
            return;
        const QString bundle = library + QLatin1Char('/') + names.at(position);
        if (answer == 0) {
            openProject(bundle);
            return;
        }
        // "Kapat", Escape and any other answer end the chooser; only 2 goes on to deletion.
        if (answer != 2)
            return;
        remembered = names.at(position);
        // A bundle that any work has open or is loading is not deleted; continue shows the list
        // again.
        const bool open = std::any_of(documents.begin(), documents.end(),
                                      [&bundle](const Work* work) { return hasOpen(*work, bundle); });
        if (open) {
            dialogs::alert(QStringLiteral("Bu çalışma açık"),
                           QStringLiteral("Silmek için önce çalışma penceresini kapat."));
            continue;
        }
        dialogs::Alert question{QStringLiteral("Bu işi silmek istediğine emin misin?"),
                                QStringLiteral("“") + withoutExtension(names.at(position)) +
                                    QStringLiteral("” Çöp Sepeti’ne taşınacak."),
                                {QStringLiteral("Vazgeç"), QStringLiteral("Sil")},
                                dialogs::Style::Warning};
        // Escape cancels the deletion.
        question.escapeButton = 0;
        question.destructiveButton = 1;
        question.window = activeWindow(*this);
        const int confirm = dialogs::ask(question);
        // Whether the bundle is declined, trashed or fails to move, the loop shows the list again.
        if (confirm == 1) {
            try {
                moveToTrash(bundle);
            } catch (const Error& error) {
                dialogs::alert(QStringLiteral("Çalışma silinemedi"), error.description(),
                               dialogs::Style::Critical);
            }
        }
    }
}
