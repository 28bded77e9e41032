// The OpenGL side of the live tool path.
#include "view3d/GcgToolPath.h"

#include <GL/gl.h>

void GcgToolPath::Draw()
{
    // The loop below draws before it tests, so an empty ring leaves here.
    if (!HasPoints()) return;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINE_STRIP);
    const int capacity = GetCapacity();
    cursor_ = head_;
    do {
        const PathPoint& p = points_[static_cast<size_t>(cursor_)];
        glColor3fv(p.rgb.data());
        glVertex3fv(p.pos.data());
        // With 10000 slots, slot 9999 is followed by slot 0, so the strip runs oldest to newest.
        if (++cursor_ == capacity) cursor_ = 0;
    } while (cursor_ != tail_);
    glEnd();
    glEnable(GL_LIGHTING);
    glPopAttrib();
}
