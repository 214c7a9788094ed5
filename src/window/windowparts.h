#pragma once

class Controller;
class QWidget;

// The rows and cards of a work's window, each built from the work's own controls.
QWidget* headerRow(Controller& work);
QWidget* workBar(Controller& work);
QWidget* libraryCard(Controller& work);
QWidget* previewCard(Controller& work);
QWidget* inspectorCard(Controller& work);
QWidget* statusRow(Controller& work);

// The choices of the settings pop-ups and the actions of the settings controls.
void configureSettings(Controller& work);
