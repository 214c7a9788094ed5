#pragma once

#include "app/workspace.h"
#include "editor/controller.h"
#include "platform/dialogs.h"
#include "testsupport.h"

#include <QList>

// Keeps the test away from the user's support folder and answers every alert instead of a person.
struct AppFixture {
    HermeticStorage storage;
    QList<dialogs::Alert> alerts;
    int answer = 0;
    dialogs::Handler previous;

    AppFixture() {
        previous = dialogs::setHandler([this](const dialogs::Alert& alert) {
            alerts.append(alert);
            return answer;
        });
    }
    ~AppFixture() { dialogs::setHandler(previous); }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;
};
