// The settings controls of a work's window: their choices, look and actions.
#include "editor/controller.h"
#include "look/theme.h"
#include "window/windowparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void configureSettings(Controller& work) {
    struct PopUp {
        QComboBox* control;
        QStringList items;
        QString selected;
        void (Controller::*action)();
        QString accessibleName;
    };
    QStringList counts;
    for (int n = 1; n <= 36; ++n)
        counts.append(QString::number(n));
    const QList<PopUp> popUps = {
        {work.paper,
         {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5")},
         QStringLiteral("A4"),
         &Controller::settingsChanged,
         QStringLiteral("Kâğıt boyutu")},
        {work.count, counts, QStringLiteral("4"), &Controller::gridCountChanged,
         QStringLiteral("Sayfadaki fotoğraf sayısı")},
        {work.fit,
         {QStringLiteral("Oranı koru"), QStringLiteral("Serbest boyut")},
         QStringLiteral("Oranı koru"),
         &Controller::aspectChanged,
         QStringLiteral("Fotoğraf yerleştirme")},
        {work.margin, QStringList{"0", "3", "5", "8", "10", "15", "20", "25", "30"}, QStringLiteral("8"),
         &Controller::settingsChanged, QString()},
        {work.gap, QStringList{"0", "1", "2", "3", "5", "8", "10", "15", "20"}, QStringLiteral("3"),
         &Controller::settingsChanged, QString()},
    };
    for (const PopUp& popUp : popUps) {
        QComboBox* control = popUp.control;
        control->clear();
        control->addItems(popUp.items);
        control->setCurrentText(popUp.selected);
        control->setFont(Theme::font(12));
        if (!popUp.accessibleName.isEmpty())
            control->setAccessibleName(popUp.accessibleName);
        // Only the user's choice acts; selections made by the work itself stay silent.
        QObject::connect(control, &QComboBox::activated, &work, popUp.action);
    }
    QObject::connect(work.landscape, &QCheckBox::clicked, &work, [&work] { work.settingsChanged(); });
    work.copiesField->setFixedWidth(48);
    work.copiesField->setAccessibleName(QStringLiteral("Seçili fotoğrafın toplam baskı adedi"));
}
