#pragma once

#include "app/workspace.h"
#include "editor/controller.h"
#include "platform/dialogs.h"
#include "testsupport.h"

#include <QList>

// Answers that stand for a key pressed in the alert: the button the alert gives that key.
constexpr int escapeKey = -100;
constexpr int returnKey = -101;
inline int pressed(const dialogs::Alert& alert, int answer) {
    if (answer == escapeKey)
        return dialogs::escapeChoice(alert);
    return answer == returnKey ? dialogs::returnChoice(alert) : answer;
}

// Keeps the test away from the user's support folder and answers every alert instead of a person.
struct AppFixture {
    HermeticStorage storage;
    QList<dialogs::Alert> alerts;
    int answer = 0;
    dialogs::Handler previous;

    AppFixture() {
        previous = dialogs::setHandler([this](const dialogs::Alert& alert) {
            alerts.append(alert);
            return pressed(alert, answer);
        });
    }
    ~AppFixture() { dialogs::setHandler(previous); }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;
};
