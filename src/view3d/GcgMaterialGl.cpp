// The OpenGL side of the material palette.
#include "view3d/GcgMaterial.h"

#include <GL/gl.h>

namespace {

// OpenGL accepts shininess exponents from 0 to 128, so a table value of 0.6 becomes 76.8.
constexpr float ShininessScale = 128.0f;

} // namespace

void GcgMaterial::Select(int n) const
{
    Apply(GetMaterial(n));
}

void GcgMaterial::Apply(const GcgMaterialEntry& entry)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, entry.ambient.data());
    // With lighting on, OpenGL takes the alpha for blending from this diffuse colour.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, entry.diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, entry.specular.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, entry.shininess * ShininessScale);
}
