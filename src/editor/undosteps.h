#pragma once

#include <QUndoCommand>
#include <functional>
#include <optional>
#include <utility>

// One undo step that holds a state by value and swaps it with the work's present one each time
// it is undone or redone. It is pushed after its edit was made, so the push applies nothing.
// A restore that is refused (a busy work, a photo that is gone) uses the step up: the stack
// then drops it, leaving no way back.
template <typename State> class SwapStep final : public QUndoCommand {
public:
    using Restore = std::function<std::optional<State>(const State&)>;

    SwapStep(const QString& actionName, State state, Restore restore)
        : QUndoCommand(actionName), m_state(std::move(state)), m_restore(std::move(restore)) {}

    void undo() override { swap(); }
    void redo() override {
        if (std::exchange(m_pushed, false))
            return;
        swap();
    }

private:
    void swap() {
        if (isObsolete())
            return;
        if (auto replaced = m_restore(m_state))
            m_state = std::move(*replaced);
        else
            setObsolete(true);
    }

    State m_state;
    Restore m_restore;
    bool m_pushed = true;
};
