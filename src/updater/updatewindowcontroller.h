#pragma once

#include <QString>
#include <functional>

// What the update window shows, as the install flow drives it. The window implements it.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual void setInfo(const QString& text) = 0;
    virtual void setButtonsEnabled(bool enabled) = 0;
    virtual void setInstallTitle(const QString& title) = 0;
    virtual void showProgress(double percent) = 0; // shows the bar at that value
    virtual void resetProgress() = 0;              // empties the bar and hides it
    virtual void stopModal() = 0;                  // ends the window's modal loop
};

// The state behind one update window and the actions of its two buttons.
class UpdateWindowController {
public:
    bool installing = false; // a download or installation is under way
    bool completed = false;  // installed; the process is about to end
    std::function<void()> onInstallClick;
    std::function<void()> onLaterClick;

    void installNow();
    void later();
    bool mayClose() const { return !installing || completed; }
    // The window's loop has ended, although only quitting ends it while installing: a download,
    // check or unpack still under way stops and leaves no update folder behind.
    void loopEnded();

    // Sets both callbacks for an offer shown in `view`: "later" ends the loop unless
    // installing; "install" downloads, verifies and installs. Both outlive nothing: the
    // controller and the view must stay until the window's loop has ended.
    void wire(UpdateView& view, const QString& downloadUrl, const QString& expectedSha256);
};
