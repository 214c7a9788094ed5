#include "platform/panels.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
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
    BundlePanel(const Request& request)
        : QFileDialog(QApplication::activeWindow(), request.title), m_request(request) {
        setOption(QFileDialog::DontUseNativeDialog);
        // Several items are chosen like files; the filter keeps plain files out.
        setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, false);
        setProxyModel(new BundleFilter(this));
        setNameFilter(QStringLiteral("Vellumo (*.") + request.extension + QLatin1Char(')'));
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
            if (isBundle(folder, m_request.extension)) {
                m_chosen = {QDir::cleanPath(folder)};
                QDialog::accept();
            }
        });
    }

    QStringList chosen() const { return m_chosen; }

    void accept() override {
        QStringList bundles;
        for (const QString& path : selectedFiles()) {
            if (isBundle(path, m_request.extension))
                bundles.append(QDir::cleanPath(path));
        }
        if (bundles.isEmpty())
            return; // a plain folder: stay in the panel
        m_chosen = m_request.multiple ? bundles : bundles.mid(0, 1);
        QDialog::accept();
    }

private:
    Request m_request;
    QStringList m_chosen;
};

QStringList savePanel(const Request& request) {
    QFileDialog panel(QApplication::activeWindow(), request.title);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setNameFilter(QStringLiteral("Vellumo (*.") + request.extension + QLatin1Char(')'));
    panel.setDefaultSuffix(request.extension);
    panel.selectFile(request.proposedName);
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.selectedFiles().mid(0, 1);
}

QStringList openPanel(const Request& request) {
    BundlePanel panel(request);
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.chosen();
}

} // namespace

QStringList run(const Request& request) {
    if (installed())
        return installed()(request);
    return request.save ? savePanel(request) : openPanel(request);
}

Handler setHandler(Handler handler) {
    return std::exchange(installed(), std::move(handler));
}

} // namespace panels
