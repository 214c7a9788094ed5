#pragma once

#include "app/workspace.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "platform/dialogs.h"
#include "seams.h"
#include "store/workfiles.h"
#include "testsupport.h"
#include "window/documentwindow.h"

#include <QLineEdit>
#include <QList>
#include <optional>

// Answers that stand for a key pressed in the alert: the button the alert gives that key.
constexpr int escapeKey = -100;
constexpr int returnKey = -101;
inline int pressed(const dialogs::Alert& alert, int answer) {
    if (answer == escapeKey)
        return dialogs::escapeChoice(alert);
    return answer == returnKey ? dialogs::returnChoice(alert) : answer;
}

// Seams answers where `answer` answers the alerts and the other seams keep their handlers.
inline Seams::Answers alertsAnsweredBy(dialogs::Handler answer) {
    Seams::Answers answers;
    answers.alert = std::move(answer);
    return answers;
}

// Keeps the test away from the user's support folder and answers every alert and project panel
// instead of a person: `answers` are used in turn (then `answer`), `typed` goes into an alert's
// text field, `chosen` is what a panel returns.
struct AppFixture {
    HermeticStorage storage;
    int answer = 0;
    QList<int> answers;
    std::optional<QString> typed;
    QStringList chosen;
    QList<panels::Request> requests;
    Seams seams{person()};
    QList<dialogs::Alert>& alerts = seams.alerts;

    AppFixture() = default;
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

private:
    Seams::Answers person() {
        Seams::Answers person;
        person.alert = [this](const dialogs::Alert& alert) {
            if (auto* field = qobject_cast<QLineEdit*>(alert.accessory); field && typed)
                field->setText(*typed);
            return pressed(alert, answers.isEmpty() ? answer : answers.takeFirst());
        };
        person.panel = [this](const panels::Request& request) {
            requests.append(request);
            return chosen;
        };
        return person;
    }
};
