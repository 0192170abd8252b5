#pragma once
// The program's own pictures, drawn at start-up: the window icon and the glyphs
// of the four buttons (each with its greyed form for the disabled button).

#include <QIcon>

namespace app {

enum class ButtonPicture { Choose, Open, Read, Convert };

QIcon ProgramIcon();
QIcon PictureFor(ButtonPicture picture);

}  // namespace app
