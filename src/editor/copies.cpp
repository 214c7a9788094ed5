// Copies: the prints of one photo are photos of their own sharing a copy group.
#include "editor/controller.h"

void Controller::applyCopies() {}
