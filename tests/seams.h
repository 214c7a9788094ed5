#pragma once

#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "platform/panels.h"
#include "platform/printdialog.h"

#include <QList>
#include <optional>
#include <utility>

// Answers the alerts, file panels and print dialog instead of a person while it lives, and
// puts back whatever answered them before. Each answer is optional: a seam given none keeps
// its present handler. The alerts it answered are kept in `alerts`.
class Seams {
public:
    struct Answers {
        dialogs::Handler alert = {};      // empty: every alert is answered with its first button
        dialogs::OpenHandler open = {};   // the photo panel
        panels::Handler panel = {};       // the project panels
        dialogs::PrintHandler print = {}; // the print dialog
    };

    Seams() : Seams(Answers{}) {}
    explicit Seams(Answers answers) {
        m_alert = dialogs::setHandler([this, answer = std::move(answers.alert)](const dialogs::Alert& alert) {
            alerts.append(alert);
            return answer ? answer(alert) : 0;
        });
        if (answers.open)
            m_open = dialogs::setOpenHandler(std::move(answers.open));
        if (answers.panel)
            m_panel = panels::setHandler(std::move(answers.panel));
        if (answers.print)
            m_print = dialogs::setPrintHandler(std::move(answers.print));
    }
    ~Seams() {
        dialogs::setHandler(m_alert);
        if (m_open)
            dialogs::setOpenHandler(*m_open);
        if (m_panel)
            panels::setHandler(*m_panel);
        if (m_print)
            dialogs::setPrintHandler(*m_print);
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

    QList<dialogs::Alert> alerts; // every alert answered, in order

private:
    dialogs::Handler m_alert;
    std::optional<dialogs::OpenHandler> m_open;
    std::optional<panels::Handler> m_panel;
    std::optional<dialogs::PrintHandler> m_print;
};
