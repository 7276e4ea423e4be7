/*
 * Turns a name and options into a QIcon that paints a font glyph on demand. initFontAwesome
 * registers the embedded fonts and records a family name per style; icon() then parses the name,
 * looks its code point up in the sorted glyph table and hands font, code and options to a
 * GlyphIconEngine. The engine resolves the options once, when it is built, and later draws for the
 * size and mode asked, through QPixmapCache when a pixmap is wanted. Since m_families gates
 * icon(), an icon asked for before loading is null and stays so.
 */
#include "ui/common/iconfont.h"

#include "utils/logger.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cstring>

namespace {

// One row of the glyph table; it has to be declared before the generated header is included below.
// styles is a mask of IconFont::Style bits, so 3 means solid and regular.
struct IconFontGlyph
{
    const char *name;
    char32_t code;
    int styles;
};

#ifdef TILLORA_HAVE_ICON_FONT
#include "ui/common/iconfontglyphs.h"
#endif

struct FontFile
{
    Tillora::UI::IconFont::Style style;
    const char *path;
    QFont::Weight weight;
};

const FontFile kFontFiles[] = {
    {Tillora::UI::IconFont::Solid, ":/fonts/fontawesome/fa-solid-900.woff2", QFont::Black},
    {Tillora::UI::IconFont::Regular, ":/fonts/fontawesome/fa-regular-400.woff2", QFont::Normal},
    {Tillora::UI::IconFont::Brands, ":/fonts/fontawesome/fa-brands-400.woff2", QFont::Normal},
};

QFont::Weight weightFor(Tillora::UI::IconFont::Style style)
{
    for (const FontFile &f : kFontFiles) {
        if (f.style == style)
            return f.weight;
    }
    return QFont::Normal;
}

QColor colourOption(const QVariantMap &options, const char *key, const QColor &fallback)
{
    const QVariant v = options.value(QString::fromLatin1(key));
    if (!v.isValid())
        return fallback;
    QColor c = v.value<QColor>();
    if (!c.isValid())
        c = QColor(v.toString());
    return c.isValid() ? c : fallback;
}

// Paints one glyph; the pixmap cache keeps repeated sizes cheap.
class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(const QFont &font, char32_t code, const QVariantMap &options)
        : m_font(font)
        , m_text(QString::fromUcs4(&code, 1))
        , m_options(options)
    {
        bool ok = false;
        const double scale = options.value(QStringLiteral("scale-factor")).toDouble(&ok);
        // Accepts values above 0 and up to 2; 0, 2.5 or text that is no number falls back to 0.9.
        m_scale = ok && scale > 0.0 && scale <= 2.0 ? scale : 0.9;
        const QColor normal = colourOption(options, "color", Tillora::UI::IconFont::defaultColor());
        m_normal = normal;
        QColor disabled = normal;
        // Unless color-disabled is given, the disabled look is the normal colour with its alpha
        // set to 0.4, whatever alpha it had.
        disabled.setAlphaF(0.4f);
        m_disabled = colourOption(options, "color-disabled", disabled);
        m_active = colourOption(options, "color-active", normal);
        m_selected = colourOption(options, "color-selected", normal);
        // Whatever changes the drawing must go into this key, or two different icons would share
        // one cached pixmap. HexArgb keeps the alpha, so colours that differ only in transparency
        // get separate entries.
        m_key = QStringLiteral("tillora-glyph-%1-%2-%3-%4-%5-%6-%7")
                    .arg(m_font.family())
                    .arg(m_font.weight())
                    .arg(int(code), 0, 16)
                    .arg(m_normal.name(QColor::HexArgb), m_disabled.name(QColor::HexArgb),
                         m_active.name(QColor::HexArgb), m_selected.name(QColor::HexArgb))
                    .append(QString::number(m_scale));
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QFont f = m_font;
        // The glyph height follows the rectangle: 20 high at 0.9 gives 18 pixels. The floor of 1
        // is there because QFont refuses a pixel size of 0.
        f.setPixelSize(qMax(1, qRound(rect.height() * m_scale)));
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(f);
        painter->setPen(colourFor(mode));
        painter->drawText(rect, Qt::AlignCenter, m_text);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize px = size * scale;
        if (px.isEmpty())
            return QPixmap();
        // The mode picks the colour and so belongs in the key; the state is left out because paint
        // ignores it.
        const QString key = m_key + QStringLiteral("-%1x%2-%3").arg(px.width()).arg(px.height()).arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(px);
        pm.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed and cached.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), px), mode, state);
        }
        // Set only after painting: for 16x16 at scale 2, a ratio already in place would make the
        // 32x32 rectangle count as logical units and overrun the pixmap.
        pm.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("TilloraGlyph"); }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        switch (mode) {
        case QIcon::Disabled:
            return m_disabled;
        case QIcon::Active:
            return m_active;
        case QIcon::Selected:
            return m_selected;
        case QIcon::Normal:
            break;
        }
        return m_normal;
    }

    QFont m_font;
    QString m_text;
    QVariantMap m_options;
    qreal m_scale = 0.9;
    QColor m_normal, m_disabled, m_active, m_selected;
    QString m_key;
};

} // namespace

namespace Tillora::UI {

IconFont::IconFont(QObject *parent)
    : QObject(parent)
{
}

IconFont::~IconFont()
{
    // Application fonts live in the process-wide font database; without a
    // GUI application there is nothing to release.
    if (QGuiApplication::instance()) {
        for (int id : std::as_const(m_fontIds))
            QFontDatabase::removeApplicationFont(id);
    }
}

bool IconFont::isAvailable()
{
#ifdef TILLORA_HAVE_ICON_FONT
    return true;
#else
    return false;
#endif
}

QString IconFont::fontVersion()
{
#ifdef TILLORA_HAVE_ICON_FONT
    return QStringLiteral(TILLORA_ICON_FONT_VERSION);
#else
    return QString();
#endif
}

const QColor &IconFont::defaultColor()
{
    static const QColor c(0x21, 0x21, 0x21);
    return c;
}

bool IconFont::initFontAwesome()
{
    // The font database needs a GUI application; without one Qt crashes.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        Utils::Logger::instance()->warning(
            QStringLiteral("IconFont::initFontAwesome - no GUI application, icons stay empty"));
        return false;
    }
    if (!isAvailable()) {
        Utils::Logger::instance()->warning(
            QStringLiteral("IconFont::initFontAwesome - this build carries no icon font, icons stay empty"));
        return false;
    }
    // A style that fails is logged and skipped so the others still load, and one already in
    // m_families is passed over, so a repeated call tries just what is missing.
    for (const FontFile &f : kFontFiles) {
        if (m_families.contains(f.style))
            continue;
        QFile file(QString::fromLatin1(f.path));
        if (!file.open(QIODevice::ReadOnly)) {
            Utils::Logger::instance()->warning(
                QStringLiteral("IconFont::initFontAwesome - missing font resource %1").arg(file.fileName()));
            continue;
        }
        const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            Utils::Logger::instance()->warning(
                QStringLiteral("IconFont::initFontAwesome - could not load font %1").arg(file.fileName()));
            // An id without a family is of no use and would otherwise stay registered, since the
            // destructor removes just the ids in m_fontIds.
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
            continue;
        }
        m_fontIds.append(id);
        m_families.insert(f.style, families.first());
    }
    // Regular or brands may have loaded even when this is false; isInitialized() is then true and
    // their icons work.
    const bool ok = m_families.contains(Solid);
    Utils::Logger::instance()->info(QStringLiteral("IconFont::initFontAwesome - Font Awesome %1: %2 of 3 styles loaded")
                                        .arg(fontVersion())
                                        .arg(m_families.size()));
    return ok;
}

bool IconFont::parseName(const QString &name, Style *style, QString *iconName)
{
    const QString trimmed = name.trimmed();
    // After trimming, the first blank splits the name: in "solid cash-register" it is at 5, giving
    // "solid" and "cash-register". A lone "solid" has no blank and is refused.
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return false;
    const QString styleWord = trimmed.left(blank);
    Style s;
    if (styleWord == QLatin1String("solid"))
        s = Solid;
    else if (styleWord == QLatin1String("regular"))
        s = Regular;
    else if (styleWord == QLatin1String("brands"))
        s = Brands;
    else
        return false;
    if (style)
        *style = s;
    if (iconName)
        *iconName = trimmed.mid(blank + 1).trimmed();
    return true;
}

char32_t IconFont::codePoint(Style style, const QString &name)
{
#ifdef TILLORA_HAVE_ICON_FONT
    const QByteArray key = name.toLatin1();
    if (key.isEmpty() || key.size() != name.size())
        return 0;
    const auto begin = std::begin(kIconFontGlyphs);
    const auto end = std::end(kIconFontGlyphs);
    // The binary search needs the table sorted by name in strcmp byte order. It lands on the first
    // name not below the key, hence the equality test after it.
    const auto it = std::lower_bound(begin, end, key, [](const IconFontGlyph &g, const QByteArray &k) {
        return std::strcmp(g.name, k.constData()) < 0;
    });
    if (it == end || std::strcmp(it->name, key.constData()) != 0)
        return 0;
    // A known name in a style it lacks also gives 0: styles 3 and Brands (4) share no bit.
    return (it->styles & style) ? it->code : 0;
#else
    Q_UNUSED(style);
    Q_UNUSED(name);
    return 0;
#endif
}

QFont IconFont::font(Style style, int pixelSize) const
{
    QFont f(m_families.value(style));
    // The weight separates styles registered under one family name; NoFontMerging stops Qt from
    // borrowing a missing glyph from another font.
    f.setWeight(weightFor(style));
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    f.setPixelSize(qMax(1, pixelSize));
    return f;
}

QIcon IconFont::icon(const QString &name, const QVariantMap &options) const
{
    Style style;
    QString iconName;
    if (!parseName(name, &style, &iconName))
        return QIcon();
    return icon(style, iconName, options);
}

QIcon IconFont::icon(Style style, const QString &name, const QVariantMap &options) const
{
    if (!m_families.contains(style))
        return QIcon();
    const char32_t code = codePoint(style, name);
    if (code == 0)
        return QIcon();
    // QIcon takes ownership of the engine. The 16 is a placeholder, as paint sets the size from
    // its rectangle.
    return QIcon(new GlyphIconEngine(font(style, 16), code, options));
}

} // namespace Tillora::UI
