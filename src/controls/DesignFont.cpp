/*
 * Builds the font from a family list that Qt tries in order, sized in pixels so that the screen's
 * DPI does not change it.
 */
#include "controls/DesignFont.h"

#include <QStringList>

namespace orlavec {

QFont DesignFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    return font;
}

} // namespace orlavec
