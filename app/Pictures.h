#pragma once
// The program's own pictures, drawn at start-up: the window icon and the glyphs
// of the four buttons (each with its greyed form for the disabled button).

#include <QIcon>

#include "form/form_design.h"

namespace app {

QIcon ProgramIcon();
QIcon PictureFor(form::ButtonPicture picture);  // empty for None

}  // namespace app
