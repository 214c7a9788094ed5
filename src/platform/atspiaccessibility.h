#pragma once

#include "platform/accessibility.h"

#include <memory>

// Accessibility through AT-SPI: the accessibility bus of the session.
std::unique_ptr<Accessibility> atspiAccessibility();
