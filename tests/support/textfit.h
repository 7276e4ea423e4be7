#pragma once

#include <QString>

class QLabel;
class QLineEdit;

namespace Tillora::Test {

// Whether a widget shows its whole text on screen, measured in the font its
// style sheet gives it: an empty string when it does, otherwise what is cut
// and by how much, for the failing check's message. A label that wraps its
// words is whole when it is as high as its lines need.
QString cutText(QLabel *label);
QString cutText(QLineEdit *edit);

} // namespace Tillora::Test
