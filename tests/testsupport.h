#pragma once

#include "core/error.h"

#include <QString>
#include <functional>

// The description of the Error an action throws, or an empty string when it throws none.
inline QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return QString();
}
