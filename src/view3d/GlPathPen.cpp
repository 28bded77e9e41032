// glMultiDrawArrays (OpenGL 1.4) is declared only with the prototypes of glext.h.
#define GL_GLEXT_PROTOTYPES 1
#include "view3d/GlPathPen.h"

#include <algorithm>

namespace {

// The interleaved array: a position and a normal per vertex.
constexpr GLsizei VertexStride = sizeof(GlPoint) * 2;

} // namespace

GlPathPen::List* GlPathPen::Find(unsigned id)
{
    for (List& list : lists_)
        if (list.id == id) return &list;
    return nullptr;
}

const GlPathPen::List* GlPathPen::Find(unsigned id) const
{
    for (const List& list : lists_)
        if (list.id == id) return &list;
    return nullptr;
}

unsigned GlPathPen::NewList()
{
    if (++lastId_ == 0) ++lastId_;
    lists_.emplace_back();
    lists_.back().id = lastId_;
    return lastId_;
}

void GlPathPen::DeleteList(unsigned id)
{
    const auto it = std::find_if(lists_.begin(), lists_.end(), [id](const List& list) { return list.id == id; });
    if (it == lists_.end()) return;
    const int index = static_cast<int>(it - lists_.begin());
    if (index == open_)
        open_ = -1;
    else if (index < open_)
        --open_;
    if (spares_.size() < SpareLists) spares_.push_back({std::move(it->vertices), std::move(it->indices)});
    lists_.erase(it);
}

void GlPathPen::OpenList(unsigned id)
{
    if (open_ >= 0) CloseList();
    List* list = Find(id);
    if (list == nullptr) {
        lists_.emplace_back();
        list = &lists_.back();
    }
    *list = List{};
    list->id = id;
    if (!spares_.empty()) {
        list->vertices = std::move(spares_.back().vertices);
        list->indices = std::move(spares_.back().indices);
        spares_.pop_back();
        list->vertices.Clear();
        list->indices.Clear();
    }
    open_ = static_cast<int>(list - lists_.data());
    stipples_.clear();
    runStart_ = 0;
    runIndexStart_ = 0;
    pieceStart_ = 0;
    normal_ = {0.0f, 0.0f, 1.0f};
    savedNormals_.clear();
}

void GlPathPen::CloseList()
{
    List* list = Open();
    if (list == nullptr) return;
    EndRun();
    list->vertices.Trim();
    list->indices.Trim();
    list->closed = true;
    open_ = -1;
}

void GlPathPen::EndRun()
{
    List* list = Open();
    if (list == nullptr) return;
    const size_t pieces = list->counts.size();
    if (pieces > runStart_) {
        Step step{Step::Draw, {}, 0, runStart_, pieces - runStart_};
        if (SolidRun()) {
            step.indexed = true;
            step.firstIndex = runIndexStart_;
            step.indices = list->indices.size() - runIndexStart_;
            step.firstVertex = static_cast<GLuint>(list->firsts[runStart_]);
            step.lastVertex = static_cast<GLuint>(list->vertices.size() - 1);
        }
        list->steps.push_back(step);
    }
    runStart_ = pieces;
    runIndexStart_ = list->indices.size();
}

void GlPathPen::PushUnlit(const GlColour& colour, int stippleFactor)
{
    List* list = Open();
    if (list == nullptr) return;
    EndRun();
    list->steps.push_back({Step::Push, colour, stippleFactor, 0, 0});
    stipples_.push_back(stippleFactor);
    savedNormals_.push_back(normal_);
}

void GlPathPen::Pop()
{
    List* list = Open();
    if (list == nullptr) return;
    EndRun();
    list->steps.push_back({Step::Restore, {}, 0, 0, 0});
    if (!stipples_.empty()) stipples_.pop_back();
    if (!savedNormals_.empty()) {
        normal_ = savedNormals_.back();
        savedNormals_.pop_back();
    }
}

void GlPathPen::Append(const GlPoint& vertex, const GlPoint* normal)
{
    List* list = Open();
    if (list == nullptr) return;
    if (normal) normal_ = *normal;
    list->vertices.push_back({vertex, normal_});
}

void GlPathPen::EndPiece()
{
    List* list = Open();
    if (list == nullptr) return;
    const size_t vertices = list->vertices.size();
    list->firsts.push_back(static_cast<GLint>(pieceStart_));
    list->counts.push_back(static_cast<GLsizei>(vertices - pieceStart_));
    // A solid piece's segments as lines: two indices each.
    if (SolidRun() && vertices > pieceStart_ + 1) {
        GLuint* out = list->indices.Append(2 * (vertices - pieceStart_ - 1));
        for (auto vertex = static_cast<GLuint>(pieceStart_); vertex + 1 < vertices; ++vertex) {
            *out++ = vertex;
            *out++ = vertex + 1;
        }
    }
    pieceStart_ = vertices;
}

void GlPathPen::Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal)
{
    Append(from, normal);
    Append(to, nullptr);
    EndPiece();
}

void GlPathPen::BeginStrip()
{
    const List* list = Open();
    pieceStart_ = list != nullptr ? list->vertices.size() : 0;
}

void GlPathPen::StripVertex(const GlPoint& vertex, const GlPoint* normal)
{
    Append(vertex, normal);
}

void GlPathPen::StripVertices(const GlPoint* vertices, const GlPoint* normals, size_t count)
{
    List* list = Open();
    if (list == nullptr || count == 0) return;
    Vertex* out = list->vertices.Append(count);
    if (normals == nullptr) {
        for (size_t i = 0; i < count; ++i) out[i] = {vertices[i], normal_};
        return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = {vertices[i], normals[i]};
    normal_ = normals[count - 1];
}

void GlPathPen::EndStrip()
{
    EndPiece();
}

bool GlPathPen::IsList(unsigned id) const
{
    const List* list = Find(id);
    return list != nullptr && list->closed;
}

size_t GlPathPen::VertexCount(unsigned id) const
{
    const List* list = Find(id);
    return list != nullptr && list->closed ? list->vertices.size() : 0;
}

void GlPathPen::CallList(unsigned id) const
{
    const List* list = Find(id);
    if (list == nullptr || !list->closed) return;
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const bool any = !list->vertices.empty();
    if (any) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        const Vertex* vertices = list->vertices.data();
        glVertexPointer(3, GL_FLOAT, VertexStride, &vertices->position);
        glNormalPointer(GL_FLOAT, VertexStride, &vertices->normal);
    }
    for (const Step& step : list->steps) {
        switch (step.kind) {
        case Step::Draw:
            if (step.indexed) {
                // The run's vertex range spares the renderer a search of its indices.
                if (step.indices > 0)
                    glDrawRangeElements(GL_LINES, step.firstVertex, step.lastVertex,
                                        static_cast<GLsizei>(step.indices), GL_UNSIGNED_INT,
                                        list->indices.data() + step.firstIndex);
            } else {
                glMultiDrawArrays(GL_LINE_STRIP, list->firsts.data() + step.firstPiece,
                                  list->counts.data() + step.firstPiece, static_cast<GLsizei>(step.pieces));
            }
            break;
        case Step::Push:
            glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
            glDisable(GL_LIGHTING);
            glColor3fv(step.colour.data());
            if (step.stipple > 0) {
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(step.stipple, StipplePattern);
            }
            break;
        case Step::Restore:
            glDisable(GL_LINE_STIPPLE);
            glPopAttrib();
            break;
        }
    }
    if (any) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
