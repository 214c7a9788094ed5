#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Work;

// The checks that the first work of a check-mode run takes from the command line.
struct CheckArguments {
    std::optional<QString> testPhotos;  // folder of PNG files to import
    std::optional<QString> exportTest;  // output folder, used only after the import
    std::optional<QString> layoutCheck; // report file, used only without test photos

    // `arguments` starts with the program's own path; a flag's value is the argument after
    // its first occurrence.
    static CheckArguments parse(const QStringList& arguments);
};

// The work's own checks; tests put recorders in their place.
struct CheckRunners {
    std::function<void(const QString& folder)> exportTest;
    std::function<void(const QString& file)> auditLayout;
};

// Imports the test photos and exports them, or audits the layout, as the arguments ask.
void runCheckArguments(Work& work, const QStringList& arguments, const CheckRunners& runners);
