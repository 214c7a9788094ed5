#include "platform/capturedesktop.h"

std::unique_ptr<CaptureDesktop> x11CaptureDesktop() {
    return nullptr;
}
