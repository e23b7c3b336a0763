#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The faces stored formats and screens name (Windows faces) and the installed Linux faces that draw
// them, in one table: the screens, the preview, the printer and the font dialog all go through it.
namespace Faces {

// The face an item with a blank face name prints in.
QString defaultFace();

// The installed families that draw a stored face, best first; empty for a face of no mapping.
QStringList installedFamilies(const QString& storedFace);

// The family the font dialog shows for a stored face (a blank face is the default face).
QString dialogFamily(const QString& storedFace);

// The name a family chosen in the font dialog is stored under: the office's name of that face where
// one maps to it ("AR PL UKai TW" is "標楷體"), else the family as chosen.
QString storedFace(const QString& family);

// Makes `font` draw a stored face: the stored name first, then its installed families, so the face is
// found with or without the process-wide substitutes.
void applyFace(QFont& font, const QString& storedFace);

// The weight of the installed upright style of `font`'s family nearest to `font`'s own weight: what
// the font dialog shows for it. A face with a Light style alone shows Light, whatever was asked.
int shownWeight(const QFont& font);

// Whether a font chosen in the font dialog is bold: its style is bolder than its face's regular one
// (the upright style nearest to Normal), so the Light-only Ming face confirmed as it is is not bold.
bool isBolderThanRegular(const QFont& font);

} // namespace Faces

// Maps the stored faces onto the installed ones for every font the process makes.
void installFontSubstitutes();
