#pragma once

#include <QString>
#include <memory>
#include <optional>

// One element of another application's accessibility tree.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    // The element's accessible id; nothing when it has none or it cannot be read.
    virtual std::optional<QString> identifier() = 0;
    // Nothing when the children cannot be read.
    virtual std::optional<int> childCount() = 0;
    // Null when that child cannot be read.
    virtual std::unique_ptr<AccessibleElement> child(int index) = 0;
    // Performs the element's press (or click) action; false when it has none or it failed.
    virtual bool press() = 0;
};

// The desktop's accessibility interface, as a client that reads and drives other applications.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may use it at all.
    virtual bool trusted() = 0;
    // The application element of the process `pid`, its calls bounded by the messaging time-out;
    // null when that process exposes none.
    virtual std::unique_ptr<AccessibleElement> application(qint64 pid, int timeoutMs) = 0;
};
