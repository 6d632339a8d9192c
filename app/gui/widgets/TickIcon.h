#pragma once
// The picture of the report button: a 16 x 16 green tick on a transparent
// background, with a grey twin that Qt shows while the button is disabled.
#include <QIcon>
#include <QImage>

namespace velt {

// The tick as drawn for the enabled (true) or the disabled (false) state.
QImage MakeTickImage(bool enabled);

// Both images as the Normal and the Disabled pixmap of one icon.
QIcon MakeTickIcon();

} // namespace velt
