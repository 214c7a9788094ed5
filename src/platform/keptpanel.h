#pragma once

#include <QByteArray>
#include <QFileDialog>
#include <QPointer>
#include <functional>

// Qt's file dialog writes its memory to a settings file shared by every Qt program, synced to
// the disk, when the dialog is destroyed: on a busy disk that held the window for up to a second
// after the user's choice. So each panel is made once and never destroyed, and its memory is
// handed to its caller instead. (Only a window that closes while the panel is its own takes it along.)
namespace keptpanel {

// Readies a panel just made: its icons, its modality and its memory from an earlier run.
void setUp(QFileDialog& panel, const QByteArray& state);

// The panel kept in `kept`, made the first time (and again if a window took it along).
template <class Panel>
Panel& made(QPointer<Panel>& kept, const QByteArray& state) {
    if (!kept) {
        kept = new Panel();
        setUp(*kept, state);
    }
    return *kept;
}

// Runs the kept panel over the active window: `prepare` sets it up for this run once the last
// choice is forgotten, and `keep` is given the panel's memory afterwards. Whether it was accepted;
// not when the window it was lent to took it along, which the caller must check before using it.
bool run(QFileDialog& panel, const std::function<void()>& prepare,
         const std::function<void(const QByteArray&)>& keep);

} // namespace keptpanel
