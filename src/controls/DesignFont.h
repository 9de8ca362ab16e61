#pragma once

#include <QFont>

namespace orlavec {

// The face the forms were designed in, 11 pixels high. Where it is missing, a face of the
// same widths keeps the texts inside their designed boxes.
QFont DesignFont();

} // namespace orlavec
