#include "view3d/GlPathPen.h"

#include <GL/gl.h>

unsigned GlPathPen::NewList()
{
    return glGenLists(1);
}

void GlPathPen::DeleteList(unsigned id)
{
    glDeleteLists(id, 1);
}

void GlPathPen::OpenList(unsigned id)
{
    glNewList(id, GL_COMPILE);
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void GlPathPen::CloseList()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEndList();
}

void GlPathPen::PushUnlit(const GlColour& colour, int stippleFactor)
{
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor3fv(colour.data());
    if (stippleFactor > 0) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(stippleFactor, StipplePattern);
    }
}

void GlPathPen::Pop()
{
    glDisable(GL_LINE_STIPPLE);
    glPopAttrib();
}

void GlPathPen::Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal)
{
    glBegin(GL_LINES);
    if (normal) glNormal3fv(normal->data());
    glVertex3fv(from.data());
    glVertex3fv(to.data());
    glEnd();
}

void GlPathPen::BeginStrip()
{
    glBegin(GL_LINE_STRIP);
}

void GlPathPen::StripVertex(const GlPoint& vertex, const GlPoint* normal)
{
    if (normal) glNormal3fv(normal->data());
    glVertex3fv(vertex.data());
}

void GlPathPen::EndStrip()
{
    glEnd();
}
