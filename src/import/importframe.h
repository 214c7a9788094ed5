#pragma once

#include <QStringList>

class Controller;

// Steps shared by every way photos enter a work.
namespace importframe {

constexpr qint64 photoLimit = 100;
constexpr qint64 byteLimit = 20'971'520;

// Remembers the work as it stands, so the whole import becomes one undo step.
void takeSnapshot(Controller& work);

// Marks the work busy and starts reading `files` into it one after another.
void startLocal(Controller& work, const QStringList& files);

} // namespace importframe
