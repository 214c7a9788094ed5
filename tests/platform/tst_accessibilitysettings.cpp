/*
 * Checks, row by row, which settings program and arguments accessibilitysettings::commandFor picks
 * for a desktop name. Each row also gives the list of programs taken as installed. Rows cover a
 * desktop's own program, a colon-separated session name, a fallback when the desktop's program is
 * absent, an unknown desktop and nothing installed.
 */
#include "platform/accessibilitysettings.h"

#include <QTest>

class AccessibilitySettingsTest : public QObject {
    Q_OBJECT

private slots:
    void commandFollowsTheDesktop_data() {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("command"); // program, then arguments; empty for none
        const QStringList all{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
                              QStringLiteral("xfce4-accessibility-settings")};
        QTest::newRow("gnome") << QStringLiteral("GNOME") << all
                               << QStringList{QStringLiteral("gnome-control-center"),
                                              QStringLiteral("universal-access")};
        // The session name lists several desktops separated by a colon, and the row expects the
        // same command as the plain desktop name.
        QTest::newRow("ubuntu session")
            << QStringLiteral("ubuntu:GNOME") << all
            << QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")};
        QTest::newRow("plasma") << QStringLiteral("KDE") << all
                                << QStringList{QStringLiteral("systemsettings"),
                                               QStringLiteral("kcm_access")};
        QTest::newRow("xfce") << QStringLiteral("XFCE") << all
                              << QStringList{QStringLiteral("xfce4-accessibility-settings")};
        // The desktop's own program is not in the installed list, so the row expects the first
        // installed program with its arguments.
        QTest::newRow("desktop's program missing: first installed")
            << QStringLiteral("XFCE") << QStringList{QStringLiteral("systemsettings")}
            << QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_access")};
        QTest::newRow("unknown desktop")
            << QString() << QStringList{QStringLiteral("xfce4-accessibility-settings")}
            << QStringList{QStringLiteral("xfce4-accessibility-settings")};
        // With nothing installed the expected command is empty, which the comparison below turns
        // into one empty program name.
        QTest::newRow("nothing installed") << QStringLiteral("GNOME") << QStringList() << QStringList();
    }

    void commandFollowsTheDesktop() {
        QFETCH(QString, desktops);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, command);
        // The predicate answers only from the row's installed list, so the result never depends on
        // what the machine running the test has.
        const accessibilitysettings::Command chosen = accessibilitysettings::commandFor(
            desktops, [&](const QString& program) { return installed.contains(program); });
        // Program and arguments are joined into one list so one comparison checks both. An empty
        // expected row becomes a single empty string, which matches a command with an empty
        // program and no arguments.
        QCOMPARE(QStringList{chosen.program} + chosen.arguments,
                 command.isEmpty() ? QStringList{QString()} : command);
    }
};

QTEST_MAIN(AccessibilitySettingsTest)
#include "tst_accessibilitysettings.moc"
