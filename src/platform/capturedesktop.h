#pragma once

#include "platform/accessibility.h"
#include "platform/frontmostapplication.h"
#include "platform/globalhotkey.h"
#include "platform/heldkeys.h"
#include "platform/pasteboardcount.h"

#include <memory>

// Everything the messaging-app capture needs from the desktop.
struct CaptureDesktop {
    std::unique_ptr<FrontmostApplication> frontmost;
    std::unique_ptr<GlobalHotkey> hotkey;
    std::unique_ptr<HeldKeys> keys;
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<PasteboardCount> pasteboard;
};

// The X11 and AT-SPI desktop; null when the application does not run on X11 or the display
// cannot be opened (Wayland, offscreen).
std::unique_ptr<CaptureDesktop> x11CaptureDesktop();
