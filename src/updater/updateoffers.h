#pragma once

#include "updater/updatepayload.h"

#include <QString>
#include <optional>

// Receives update offers and decides which of them reach the screen. One per process: the
// version last shown lives here, in memory only.
class UpdateOffers {
public:
    std::optional<QString> updatePromptedVersion;

    // Shows the offer when it is complete and not an optional one already shown as the last
    // version. Any thread; blocks until the update window has closed. Offers come one at a time.
    void handleUpdateIfNeeded(const std::optional<UpdatePayload>& payload);
};
