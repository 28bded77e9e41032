// glMultiDrawArrays (OpenGL 1.4) is declared only with the prototypes of glext.h.
#define GL_GLEXT_PROTOTYPES 1
#include "view3d/GlPathPen.h"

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
    Flush();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEndList();
}

void GlPathPen::PushUnlit(const GlColour& colour, int stippleFactor)
{
    Flush();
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
    Flush();
    glDisable(GL_LINE_STIPPLE);
    glPopAttrib();
}

void GlPathPen::Append(const GlPoint& vertex, const GlPoint* normal)
{
    if (normal) normal_ = *normal;
    vertices_.push_back(vertex);
    normals_.push_back(normal_);
}

void GlPathPen::EndPiece()
{
    firsts_.push_back(static_cast<GLint>(pieceStart_));
    counts_.push_back(static_cast<GLsizei>(vertices_.size() - pieceStart_));
    pieceStart_ = vertices_.size();
    if (vertices_.size() >= BatchVertices) Flush();
}

void GlPathPen::Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal)
{
    Append(from, normal);
    Append(to, nullptr);
    EndPiece();
}

void GlPathPen::BeginStrip()
{
    pieceStart_ = vertices_.size();
}

void GlPathPen::StripVertex(const GlPoint& vertex, const GlPoint* normal)
{
    Append(vertex, normal);
}

void GlPathPen::EndStrip()
{
    EndPiece();
}

void GlPathPen::Flush()
{
    if (!counts_.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
        glNormalPointer(GL_FLOAT, 0, normals_.data());
        glMultiDrawArrays(GL_LINE_STRIP, firsts_.data(), counts_.data(), static_cast<GLsizei>(counts_.size()));
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // The current normal stays what the pieces left, for a piece that brings none.
        glNormal3fv(normal_.data());
    }
    vertices_.clear();
    normals_.clear();
    firsts_.clear();
    counts_.clear();
    pieceStart_ = 0;
}
