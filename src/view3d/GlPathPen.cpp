// Buffer objects (OpenGL 1.5) and glMultiDrawArrays (1.4) are declared only with the
// prototypes of glext.h.
#define GL_GLEXT_PROTOTYPES 1
#include "view3d/GlPathPen.h"

#include <algorithm>
#include <cstdint>

namespace {

// The interleaved array: a position and a normal per vertex.
constexpr GLsizei VertexStride = sizeof(GlPoint) * 2;
const void* BufferOffset(size_t bytes) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes)); }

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
    if (!spares_.empty()) {
        const Buffer spare = spares_.back();
        spares_.pop_back();
        lists_.push_back(List{});
        lists_.back().id = spare.id;
        lists_.back().bytes = spare.bytes;
        return spare.id;
    }
    GLuint id = 0;
    glGenBuffers(1, &id);
    if (id != 0) {
        lists_.push_back(List{});
        lists_.back().id = id;
    }
    return id;
}

void GlPathPen::FreeSpareBuffers()
{
    for (const Buffer& spare : spares_) {
        const GLuint name = spare.id;
        glDeleteBuffers(1, &name);
    }
    spares_.clear();
}

void GlPathPen::DeleteList(unsigned id)
{
    if (id == 0) return;
    const auto it = std::find_if(lists_.begin(), lists_.end(), [id](const List& list) { return list.id == id; });
    const size_t bytes = it != lists_.end() ? it->bytes : 0;
    if (spares_.size() < SpareBuffers) {
        spares_.push_back({id, bytes});
    } else {
        const GLuint name = id;
        glDeleteBuffers(1, &name);
    }
    if (it == lists_.end()) return;
    const int index = static_cast<int>(it - lists_.begin());
    if (index == open_) {
        open_ = -1;
        data_.clear();
    } else if (index < open_) {
        --open_;
    }
    lists_.erase(it);
}

void GlPathPen::OpenList(unsigned id)
{
    if (open_ >= 0) CloseList();
    List* list = Find(id);
    if (list == nullptr) {
        lists_.push_back(List{});
        list = &lists_.back();
        list->id = id;
    }
    const size_t bytes = list->bytes;
    *list = List{};
    list->id = id;
    list->bytes = bytes;
    open_ = static_cast<int>(list - lists_.data());
    data_.clear();
    runStart_ = 0;
    pieceStart_ = 0;
    normal_ = {0.0f, 0.0f, 1.0f};
    savedNormals_.clear();
}

void GlPathPen::MakeIndices(List& list)
{
    // Two indices per segment of the runs drawn solid; dotted runs stay strips, so that
    // the dots run on along a piece.
    indices_.resize(2 * list.vertices);
    GLuint* out = indices_.data();
    std::vector<int>& stipples = stipples_;
    stipples.clear();
    for (Step& step : list.steps) {
        switch (step.kind) {
        case Step::Push:
            stipples.push_back(step.stipple);
            continue;
        case Step::Restore:
            if (!stipples.empty()) stipples.pop_back();
            continue;
        case Step::Draw:
            break;
        }
        if (!stipples.empty() && stipples.back() > 0) continue;
        GLuint* const first = out;
        for (size_t piece = step.firstPiece; piece < step.firstPiece + step.pieces; ++piece) {
            const auto start = static_cast<GLuint>(list.firsts[piece]);
            const auto end = start + static_cast<GLuint>(list.counts[piece]);
            for (GLuint vertex = start; vertex + 1 < end; ++vertex) {
                *out++ = vertex;
                *out++ = vertex + 1;
            }
        }
        step.firstIndex = static_cast<size_t>(first - indices_.data());
        step.indices = static_cast<size_t>(out - first);
        step.indexed = true;
    }
    indices_.resize(static_cast<size_t>(out - indices_.data()));
}

void GlPathPen::CloseList()
{
    if (open_ < 0) return;
    EndRun();
    const unsigned id = lists_[static_cast<size_t>(open_)].id;
    {
        List& list = lists_[static_cast<size_t>(open_)];
        list.vertices = data_.size();
        MakeIndices(list);
    }
    if (!Turn(id)) return;
    List& list = lists_[static_cast<size_t>(open_)];
    const size_t vertexBytes = data_.size() * sizeof(Vertex);
    const size_t indexBytes = indices_.size() * sizeof(GLuint);
    const size_t bytes = vertexBytes + indexBytes;
    glBindBuffer(GL_ARRAY_BUFFER, id);
    // A store that holds the list and is not more than four times too large is written
    // over; any other is made anew.
    if (!(bytes > 0 && bytes <= list.bytes && list.bytes / 4 <= bytes)) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
        list.bytes = bytes;
    }
    const bool copied =
        CopyInSlices(0, vertexBytes, data_.data(), id) && CopyInSlices(vertexBytes, indexBytes, indices_.data(), id);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!copied) return;
    lists_[static_cast<size_t>(open_)].closed = true;
    open_ = -1;
    // The capacity stays for the next list.
    data_.clear();
}

bool GlPathPen::Turn(unsigned id)
{
    if (!closeHook_) return true;
    closeHook_();
    // The lists may have been deleted meanwhile (a new preview): nothing is left to close.
    return open_ >= 0 && lists_[static_cast<size_t>(open_)].id == id;
}

bool GlPathPen::CopyInSlices(size_t offset, size_t bytes, const void* from, GLuint buffer)
{
    const auto* source = static_cast<const char*>(from);
    for (size_t done = 0; done < bytes;) {
        if (done > 0) {
            if (!Turn(buffer)) return false;
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
        }
        const size_t slice = std::min(bytes - done, CloseSliceBytes);
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset + done), static_cast<GLsizeiptr>(slice),
                        source + done);
        done += slice;
    }
    return true;
}

void GlPathPen::EndRun()
{
    if (open_ < 0) return;
    List& list = lists_[static_cast<size_t>(open_)];
    const size_t pieces = list.counts.size();
    if (pieces > runStart_) list.steps.push_back({Step::Draw, {}, 0, runStart_, pieces - runStart_});
    runStart_ = pieces;
}

void GlPathPen::PushUnlit(const GlColour& colour, int stippleFactor)
{
    if (open_ < 0) return;
    EndRun();
    lists_[static_cast<size_t>(open_)].steps.push_back({Step::Push, colour, stippleFactor, 0, 0});
    savedNormals_.push_back(normal_);
}

void GlPathPen::Pop()
{
    if (open_ < 0) return;
    EndRun();
    lists_[static_cast<size_t>(open_)].steps.push_back({Step::Restore, {}, 0, 0, 0});
    if (!savedNormals_.empty()) {
        normal_ = savedNormals_.back();
        savedNormals_.pop_back();
    }
}

void GlPathPen::Append(const GlPoint& vertex, const GlPoint* normal)
{
    if (normal) normal_ = *normal;
    data_.push_back({vertex, normal_});
}

void GlPathPen::EndPiece()
{
    if (open_ < 0) return;
    List& list = lists_[static_cast<size_t>(open_)];
    const size_t vertices = data_.size();
    list.firsts.push_back(static_cast<GLint>(pieceStart_));
    list.counts.push_back(static_cast<GLsizei>(vertices - pieceStart_));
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
    pieceStart_ = data_.size();
}

void GlPathPen::StripVertex(const GlPoint& vertex, const GlPoint* normal)
{
    Append(vertex, normal);
}

void GlPathPen::StripVertices(const GlPoint* vertices, const GlPoint* normals, size_t count)
{
    if (count == 0) return;
    const size_t start = data_.size();
    data_.resize(start + count);
    Vertex* out = data_.data() + start;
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
    return list != nullptr && list->closed ? list->vertices : 0;
}

void GlPathPen::CallList(unsigned id) const
{
    const List* list = Find(id);
    if (list == nullptr || !list->closed) return;
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (list->vertices > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, list->id);
        // The indices follow the vertices in the same buffer object.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, list->id);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, VertexStride, nullptr);
        glNormalPointer(GL_FLOAT, VertexStride, BufferOffset(sizeof(GlPoint)));
    }
    for (const Step& step : list->steps) {
        switch (step.kind) {
        case Step::Draw:
            if (step.indexed)
                glDrawElements(GL_LINES, static_cast<GLsizei>(step.indices), GL_UNSIGNED_INT,
                               BufferOffset(list->vertices * VertexStride + step.firstIndex * sizeof(GLuint)));
            else
                glMultiDrawArrays(GL_LINE_STRIP, list->firsts.data() + step.firstPiece,
                                  list->counts.data() + step.firstPiece, static_cast<GLsizei>(step.pieces));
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
    if (list->vertices > 0) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
