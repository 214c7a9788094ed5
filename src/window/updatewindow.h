#pragma once

#include "updater/autoupdater.h"
#include "updater/updatewindowcontroller.h"

#include <QEventLoop>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The fixed-size window that presents one update offer and then the download and the
// installation. Its texts are Turkish whatever the interface language.
class UpdateWindow : public QWidget, public UpdateView {
    Q_OBJECT

public:
    explicit UpdateWindow(const UpdatePrompt& prompt);

    UpdateWindowController controller;

    // Shows the window application-modally until it is closed or its loop is stopped.
    void runModal();

    void setInfo(const QString& text) override;
    void setButtonsEnabled(bool enabled) override;
    void setInstallTitle(const QString& title) override;
    void showProgress(double percent) override;
    void resetProgress() override;
    void stopModal() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop m_loop;
    QLabel* m_info = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_installButton = nullptr;
};

// The update window as AutoUpdater shows it: true when the installation completed.
bool runUpdateWindow(const UpdatePrompt& prompt);
