#include "platform/panels.h"

#include "core/usersettings.h"
#include "platform/keptpanel.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <utility>

namespace panels {
namespace {

Handler& installed() {
    static Handler handler;
    return handler;
}

bool isBundle(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    return info.isDir() && info.suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

// Shows folders, which may hold bundles, and the bundles themselves; no plain files.
class BundleFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        return !files || files->isDir(index);
    }
};

// An open panel in which a bundle folder is chosen like a file: opening it chooses it instead
// of showing what is inside.
class BundlePanel : public QFileDialog {
public:
    BundlePanel() {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly, false);
        setProxyModel(new BundleFilter(this));
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (isBundle(folder, m_request.extension)) {
                m_chosen = {QDir::cleanPath(folder)};
                QDialog::accept();
            }
        });
    }

    void prepare(const Request& request) {
        m_request = request;
        m_chosen.clear();
        setWindowTitle(request.title);
        // Several items are chosen like files; the filter keeps plain files out.
        setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::Directory);
        setNameFilter(QStringLiteral("Vellumo (*.") + request.extension + QLatin1Char(')'));
    }

    QStringList chosen() const { return m_chosen; }

    void accept() override {
        QStringList bundles;
        for (const QString& path : selectedFiles()) {
            if (isBundle(path, m_request.extension))
                bundles.append(QDir::cleanPath(path));
        }
        if (bundles.isEmpty()) {
            enterFolder();
            return;
        }
        m_chosen = m_request.multiple ? bundles : bundles.mid(0, 1);
        QDialog::accept();
    }

private:
    // A plain folder chosen or typed (a path, or a name in the folder shown) is opened, as the
    // photo panel does.
    void enterFolder() {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
            return;
        setDirectory(chosen.first());
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->clear();
    }

    Request m_request;
    QStringList m_chosen;
};

// A save panel in which an existing bundle is one file: choosing it, by its name or by opening
// it, asks the panel's own replace question instead of showing what is inside.
class BundleSavePanel : public QFileDialog {
public:
    BundleSavePanel() {
        setAcceptMode(QFileDialog::AcceptSave);
        setOption(QFileDialog::DontUseNativeDialog);
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (!isBundle(folder, m_extension))
                return;
            // Back to the folder that holds it, and the bundle chosen.
            const QString bundle = QDir::cleanPath(folder);
            QTimer::singleShot(0, this, [this, bundle] {
                setDirectory(QFileInfo(bundle).absolutePath());
                chooseBundle(bundle);
            });
        });
    }

    void prepare(const Request& request) {
        m_extension = request.extension;
        m_chosen.clear();
        setWindowTitle(request.title);
        setNameFilter(QStringLiteral("Vellumo (*.") + request.extension + QLatin1Char(')'));
        setDefaultSuffix(request.extension);
        selectFile(request.proposedName);
    }

    QStringList chosen() const { return m_chosen; }

    void accept() override {
        QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            // The extension is written in lower case, so "X.VELLUMO" meets the bundle "X.vellumo".
            QString& file = files.first();
            if (!isBundle(file, m_extension) &&
                QFileInfo(file).suffix().compare(m_extension, Qt::CaseInsensitive) == 0)
                file = file.left(file.size() - m_extension.size()) + m_extension;
            if (isBundle(file, m_extension)) {
                chooseBundle(QDir::cleanPath(file));
                return;
            }
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted)
            m_chosen = files.mid(0, 1);
    }

private:
    // An existing bundle is replaced like a file: only after the panel's own question.
    void chooseBundle(const QString& bundle) {
        const auto answer =
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(bundle).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        m_chosen = {bundle};
        QDialog::accept();
    }

    QString m_extension;
    QStringList m_chosen;
};

// Both project panels share one memory (recent folders, sidebar, columns), and each opens in the
// folder of the project last opened or saved through either, in this run or before; until there is
// one, where the last of them closed.
const QString stateKey = QStringLiteral("projectPanel");
const QString folderKey = QStringLiteral("projectFolder");

template <class Panel>
QStringList keptPanel(const Request& request) {
    static QPointer<Panel> kept;
    QPointer<Panel> panel = &keptpanel::made(kept, QByteArray());
    const auto prepare = [&] {
        const QByteArray state = usersettings::value(stateKey).toByteArray();
        if (!state.isEmpty())
            panel->restoreState(state);
        const QString folder = usersettings::value(folderKey).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            panel->setDirectory(folder);
        panel->prepare(request);
    };
    const auto keep = [](const QByteArray& state) { usersettings::setValue(stateKey, state); };
    const bool accepted = keptpanel::run(*panel, prepare, keep);
    if (!panel || !accepted || panel->chosen().isEmpty())
        return QStringList();
    const QStringList chosen = panel->chosen();
    usersettings::setValue(folderKey, QFileInfo(chosen.first()).absolutePath());
    return chosen;
}

} // namespace

QStringList run(const Request& request) {
    if (installed())
        return installed()(request);
    return request.save ? keptPanel<BundleSavePanel>(request) : keptPanel<BundlePanel>(request);
}

Handler setHandler(Handler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace panels
