#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace Tillora::UI {

// The icon font of the program: the Font Awesome Free fonts (solid, regular,
// brands) embedded as resources, registered with QFontDatabase, and a table of
// icon names generated from the font package's metadata. Icons are glyphs
// painted in the requested colour at whatever size the widget asks for.
//
// Names are "<style> <icon>", e.g. "solid cash-register" or "regular clock".
// Options (all optional): "color", "color-disabled", "color-active",
// "color-selected" (QColor or colour text) and "scale-factor" (glyph height as
// a share of the icon height, 0.9 by default).
//
// A build without the fonts, or an object whose initFontAwesome() was not
// called or failed, gives null icons for every name; callers fall back to
// their plain widgets. Owned by Application; GUI thread only.
class IconFont final : public QObject
{
    Q_OBJECT
public:
    enum Style { Solid = 1, Regular = 2, Brands = 4 };

    explicit IconFont(QObject *parent = nullptr);
    ~IconFont() override;

    // Loads the embedded fonts. True when the solid font (the one every screen
    // uses) is ready; safe to call again.
    bool initFontAwesome();
    bool isInitialized() const { return !m_families.isEmpty(); }

    // The icon for "<style> <name>", or a null icon when the name is unknown,
    // the style lacks it, or the fonts are not loaded.
    QIcon icon(const QString &name, const QVariantMap &options = QVariantMap()) const;
    QIcon icon(Style style, const QString &name, const QVariantMap &options = QVariantMap()) const;

    // The code point of an icon in a style, 0 when it has none.
    static char32_t codePoint(Style style, const QString &name);
    // Splits "solid cash-register" into style and icon name; false when the
    // style word is not one of solid, regular, brands.
    static bool parseName(const QString &name, Style *style, QString *iconName);
    // True when this build carries the fonts and the name table.
    static bool isAvailable();
    // The version of the embedded font package, empty without one.
    static QString fontVersion();

    // A font for painting glyphs of a style at a pixel size (for custom painting).
    QFont font(Style style, int pixelSize) const;

    static const QColor &defaultColor();

private:
    QHash<int, QString> m_families; // Style -> registered family name
    QList<int> m_fontIds;
};

} // namespace Tillora::UI
