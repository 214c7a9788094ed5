#include "editor/pagecanvas.h"

#include "editor/controller.h"

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {}
