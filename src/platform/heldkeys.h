#pragma once

// Whether the user still holds any key of the hot key's combination: Shift, Control, Alt, Super
// or the Y key.
class HeldKeys {
public:
    virtual ~HeldKeys() = default;
    virtual bool any() = 0;
};
