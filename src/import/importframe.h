#pragma once

#include <QtGlobal>

// Limits shared by every way photos enter a work.
namespace importframe {

constexpr qint64 photoLimit = 100;
constexpr qint64 byteLimit = 20'971'520;

} // namespace importframe
