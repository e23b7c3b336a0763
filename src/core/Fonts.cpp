#include "core/Fonts.h"

#include <QFontDatabase>

#include <array>
#include <climits>
#include <cstdlib>

namespace Faces {
namespace {

struct FaceMapping
{
    const char* stored; // the office's name; the first name of a face is the one a dialog choice stores
    const char* family; // the installed family that draws it
    const char* also;   // a second installed family, or nullptr
};

const std::array<FaceMapping, 8> kFaces = {{
    {"細明體", "AR PL UMing TW", "AR PL UMing CN"},
    {"新細明體", "AR PL UMing TW", "AR PL UMing CN"},
    {"PMingLiU", "AR PL UMing TW", "AR PL UMing CN"},
    {"MingLiU", "AR PL UMing TW", "AR PL UMing CN"},
    {"標楷體", "AR PL UKai TW", "AR PL UKai CN"},
    {"DFKai-SB", "AR PL UKai TW", "AR PL UKai CN"},
    {"Arial", "Liberation Sans", "Noto Sans CJK TC"},
    {"Fixedsys", "DejaVu Sans Mono", "Noto Sans Mono CJK TC"},
}};

} // namespace

QString defaultFace()
{
    return QStringLiteral("細明體");
}

QStringList installedFamilies(const QString& storedFace)
{
    for (const FaceMapping& m : kFaces) {
        if (storedFace.compare(QString::fromUtf8(m.stored), Qt::CaseInsensitive) == 0) {
            QStringList families{QString::fromUtf8(m.family)};
            if (m.also) {
                families << QString::fromUtf8(m.also);
            }
            return families;
        }
    }
    return {};
}

QString dialogFamily(const QString& storedFace)
{
    const QString face = storedFace.trimmed().isEmpty() ? defaultFace() : storedFace;
    const QStringList available = QFontDatabase::families();
    for (const QString& family : installedFamilies(face)) {
        if (available.contains(family)) {
            return family;
        }
    }
    return face;
}

QString storedFace(const QString& family)
{
    for (const FaceMapping& m : kFaces) {
        if (family.compare(QString::fromUtf8(m.family), Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(m.stored);
        }
    }
    return family;
}

namespace {

// The weight of the family's upright style nearest to `weight`; `weight` itself when none is known.
int nearestStyleWeight(const QString& family, int weight)
{
    int best = weight;
    int bestDistance = INT_MAX;
    for (const QString& style : QFontDatabase::styles(family)) {
        const int w = QFontDatabase::weight(family, style);
        // An oblique style does not count as italic to the database, but its font does.
        if (w < 0 || QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal) {
            continue;
        }
        if (std::abs(w - weight) < bestDistance) {
            best = w;
            bestDistance = std::abs(w - weight);
        }
    }
    return best;
}

} // namespace

int shownWeight(const QFont& font)
{
    return nearestStyleWeight(font.family(), font.weight());
}

bool isBolderThanRegular(const QFont& font)
{
    return font.weight() > nearestStyleWeight(font.family(), QFont::Normal);
}

void applyFace(QFont& font, const QString& storedFace)
{
    font.setFamilies(QStringList{storedFace} + installedFamilies(storedFace));
}

} // namespace Faces

void installFontSubstitutes()
{
    for (const Faces::FaceMapping& m : Faces::kFaces) {
        QFont::insertSubstitutions(QString::fromUtf8(m.stored),
                                   Faces::installedFamilies(QString::fromUtf8(m.stored)));
    }
}
