// Buffer objects (OpenGL 1.5) and glMultiDrawArrays (1.4) are declared only with the
// prototypes of glext.h.
#define GL_GLEXT_PROTOTYPES 1
#include "view3d/GlPathPen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The vertices one window of two-byte indices reaches.
constexpr size_t WindowVertices = 65536;
// While a buffer object is bound, OpenGL reads the pointer arguments of its array calls as byte
// offsets into it; this casts such an offset.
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

// A spare buffer object comes back with the size of its store, so that CloseList can write over
// the store instead of making one. The list cannot be drawn until it has been opened and closed.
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
    spareArrays_.clear();
}

// Does nothing for a copied list. For a pinned one the order counts: the buffer objects go, the
// renderer finishes, and only then are the pages emptied for reuse or let go.
void GlPathPen::ReleasePinned(List& list)
{
    if (!list.pinned) return;
    const GLuint names[] = {list.id, list.indexId};
    glDeleteBuffers(list.indexId != 0 ? 2 : 1, names);
    // The renderer may still read the pages for a frame it has not finished.
    glFinish();
    if (spareArrays_.size() < SpareBuffers) {
        list.vertexStore.Clear();
        list.indexStore.Clear();
        spareArrays_.push_back({std::move(list.vertexStore), std::move(list.indexStore)});
    }
    list.vertexStore = {};
    list.indexStore = {};
    list.pinned = false;
    list.indexId = 0;
}

void GlPathPen::DeleteList(unsigned id)
{
    if (id == 0) return;
    const auto it = std::find_if(lists_.begin(), lists_.end(), [id](const List& list) { return list.id == id; });
    if (it != lists_.end() && it->pinned) {
        // The buffer object goes with its store; the arrays wait for the next list.
        ReleasePinned(*it);
    } else if (spares_.size() < SpareBuffers) {
        // A copied list's buffer object waits with its size. An id without a list is kept with
        // size 0, so a copy into it makes a new store.
        spares_.push_back({id, it != lists_.end() ? it->bytes : 0});
    } else {
        const GLuint name = id;
        glDeleteBuffers(1, &name);
    }
    if (it == lists_.end()) return;
    const int index = static_cast<int>(it - lists_.begin());
    // Deleting the open list drops what was gathered. Deleting one before it moves it down a
    // place: with open_ at 3, removing entry 1 makes it 2.
    if (index == open_) {
        open_ = -1;
        data_.Clear();
        indices_.Clear();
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
    // A list opened again lets its old stores go first.
    ReleasePinned(*list);
    // The reset below forgets the old steps but must keep the store's size, since a copied list's
    // buffer object still has that store. A list that was pinned has 0 here and gets a new store
    // if copied.
    const size_t bytes = list->bytes;
    *list = List{};
    list->id = id;
    list->bytes = bytes;
    open_ = static_cast<int>(list - lists_.data());
    data_.Clear();
    indices_.Clear();
    // The arrays of a deleted list, when the last list took the gathering arrays along.
    if (data_.capacity() == 0 && !spareArrays_.empty()) {
        data_ = std::move(spareArrays_.back().vertices);
        indices_ = std::move(spareArrays_.back().indices);
        spareArrays_.pop_back();
    }
    stipples_.clear();
    runStart_ = 0;
    runPieces_ = 0;
    runIndexStart_ = 0;
    pieceStart_ = 0;
    // Starts at (0, 0, 127), the packed form of OpenGL's initial normal (0, 0, 1).
    normal_ = PackedNormal{};
    savedNormals_.clear();
}

bool GlPathPen::CanPin()
{
    if (pinning_ == Pinning::Unknown) {
        // The extension string is a list of names separated by blanks.
        const auto* names = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const char* const wanted = "GL_AMD_pinned_memory";
        const size_t length = std::strlen(wanted);
        // Stands unless the whole name is found, also when OpenGL returns no string. The answer is
        // kept, so later lists do not search again.
        pinning_ = Pinning::Refused;
        for (const char* at = names; at != nullptr && (at = std::strstr(at, wanted)) != nullptr; at += length)
            if ((at == names || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
                pinning_ = Pinning::Offered;
                break;
            }
    }
    return pinning_ == Pinning::Offered;
}

bool GlPathPen::Pin(List& list)
{
    GLuint indexId = 0;
    if (!indices_.empty()) {
        glGenBuffers(1, &indexId);
        if (indexId == 0) return false;
    }
    // Errors left by earlier calls are not this one's (OpenGL keeps a few at most).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    const auto pin = [](GLuint id, const void* store, size_t bytes) {
        glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, id);
        // With this target `store` becomes the buffer object's memory instead of being copied, so
        // it must stay in place until ReleasePinned has deleted the object.
        glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, static_cast<GLsizeiptr>(bytes), store, GL_STATIC_DRAW);
        glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
    };
    pin(list.id, data_.data(), data_.size() * sizeof(Vertex));
    if (indexId != 0) pin(indexId, indices_.data(), indices_.size() * sizeof(GLushort));
    if (glGetError() != GL_NO_ERROR) {
        // Refused: the lists are copied from now on, into stores made anew.
        if (indexId != 0) glDeleteBuffers(1, &indexId);
        pinning_ = Pinning::Refused;
        list.bytes = 0;
        return false;
    }
    list.pinned = true;
    list.indexId = indexId;
    list.bytes = 0;
    // The arrays are the stores now; the pages beyond what they hold go back.
    data_.Trim();
    indices_.Trim();
    list.vertexStore = std::move(data_);
    list.indexStore = std::move(indices_);
    data_ = {};
    indices_ = {};
    return true;
}

void GlPathPen::CloseList()
{
    if (open_ < 0) return;
    EndRun();
    const unsigned id = lists_[static_cast<size_t>(open_)].id;
    // Stored before Pin, which moves data_ away on success. DrawListPart also needs the count to
    // find where a copied list's indices begin.
    lists_[static_cast<size_t>(open_)].vertices = data_.size();
    lastPinned_ = false;
    if (!data_.empty() && allowPinned_ && CanPin() && Pin(lists_[static_cast<size_t>(open_)])) {
        lists_[static_cast<size_t>(open_)].closed = true;
        open_ = -1;
        lastPinned_ = true;
        return;
    }
    const size_t vertexBytes = data_.size() * sizeof(Vertex);
    const size_t indexBytes = indices_.size() * sizeof(GLushort);
    // One store holds both arrays, indices behind vertices: 3 vertices of 16 bytes and 4 indices
    // of 2 make 48 + 8 = 56 bytes, with the indices at offset 48.
    const size_t bytes = vertexBytes + indexBytes;
    glBindBuffer(GL_ARRAY_BUFFER, id);
    // A store that holds the list and is not more than four times too large is written
    // over; any other is made anew.
    {
        // The reference stays within this block because the close hook may change lists_ during
        // the copy below; afterwards the entry is looked up again through open_.
        List& list = lists_[static_cast<size_t>(open_)];
        // A 40 MB store is written over by a list of 10 MB to 40 MB; one of 9 MB or 41 MB gets a
        // new store.
        if (!(bytes > 0 && bytes <= list.bytes && list.bytes / 4 <= bytes)) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
            list.bytes = bytes;
        }
    }
    const bool copied =
        CopyInSlices(0, vertexBytes, data_.data(), id) && CopyInSlices(vertexBytes, indexBytes, indices_.data(), id);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // OpenGL holds the list now: the gathering arrays give their memory back.
    data_.Clear();
    indices_.Clear();
    data_.Trim();
    indices_.Trim();
    if (!copied) return;
    lists_[static_cast<size_t>(open_)].closed = true;
    open_ = -1;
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
        // The hook runs between slices, not before the first: 20 MB goes as 8, 8 and 4 MB with two
        // turns. After a failed turn `from` is not read again, since deleting the open list clears
        // the arrays.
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

// Turns the pieces gathered since the last step into one Draw step, or writes none without pieces.
// It must run before stipples_ changes, as SolidRun decides here whether the run is drawn from
// indices.
void GlPathPen::EndRun()
{
    if (open_ < 0) return;
    List& list = lists_[static_cast<size_t>(open_)];
    const size_t pieces = list.counts.size();
    if (runPieces_ > 0) {
        Step step{Step::Draw, {}, 0, runStart_, pieces - runStart_};
        if (SolidRun()) {
            step.indexed = true;
            step.firstIndex = runIndexStart_;
            step.indices = indices_.size() - runIndexStart_;
        }
        list.steps.push_back(step);
    }
    runStart_ = pieces;
    runPieces_ = 0;
    runIndexStart_ = indices_.size();
}

void GlPathPen::PushUnlit(const GlColour& colour, int stippleFactor)
{
    if (open_ < 0) return;
    EndRun();
    lists_[static_cast<size_t>(open_)].steps.push_back({Step::Push, colour, stippleFactor, 0, 0});
    stipples_.push_back(stippleFactor);
    // Each gathered vertex carries its own normal, so the current one is saved by hand; Pop brings
    // it back as glPopAttrib would bring back OpenGL's.
    savedNormals_.push_back(normal_);
}

void GlPathPen::Pop()
{
    if (open_ < 0) return;
    EndRun();
    lists_[static_cast<size_t>(open_)].steps.push_back({Step::Restore, {}, 0, 0, 0});
    if (!stipples_.empty()) stipples_.pop_back();
    if (!savedNormals_.empty()) {
        normal_ = savedNormals_.back();
        savedNormals_.pop_back();
    }
}

GlPathPen::PackedNormal GlPathPen::Pack(const GlPoint& normal)
{
    if (!std::isfinite(normal[0]) || !std::isfinite(normal[1]) || !std::isfinite(normal[2])) return {0, 0, 0, 0};
    const float largest = std::max({std::abs(normal[0]), std::abs(normal[1]), std::abs(normal[2])});
    if (largest == 0.0f) return {0, 0, 0, 0};
    // The largest part reaches 127, so the results fit a signed byte: (3, 4, 0) is scaled by 31.75
    // to (95, 127, 0), 95.25 being rounded. A zero normal has left above, as it would divide by
    // zero.
    const float scale = 127.0f / largest;
    const auto part = [scale](float v) { return static_cast<std::int8_t>(std::lround(v * scale)); };
    return {part(normal[0]), part(normal[1]), part(normal[2]), 0};
}

void GlPathPen::Append(const GlPoint& vertex, const GlPoint* normal)
{
    if (normal) normal_ = Pack(*normal);
    const Vertex next{vertex, normal_};
    // Lit alike and at the same place, the last vertex serves as this piece's first (a
    // dotted piece is a strip of its own vertices).
    if (data_.size() == pieceStart_ && pieceStart_ > 0 && open_ >= 0 && SolidRun() &&
        std::memcmp(&data_.data()[pieceStart_ - 1], &next, sizeof(Vertex)) == 0) {
        // Moving the start back makes EndPiece index the shared vertex: after a line of vertices 0
        // and 1, an arc beginning at the same place starts at 1 and its next point becomes vertex
        // 2. Position and packed normal must match byte for byte.
        --pieceStart_;
        return;
    }
    data_.push_back(next);
}

void GlPathPen::EndPiece()
{
    if (open_ < 0) return;
    List& list = lists_[static_cast<size_t>(open_)];
    const size_t vertices = data_.size();
    ++runPieces_;
    if (!SolidRun()) {
        // Dotted runs stay strips, so that the dots run on along a piece.
        list.firsts.push_back(static_cast<GLint>(pieceStart_));
        list.counts.push_back(static_cast<GLsizei>(vertices - pieceStart_));
    } else if (vertices > pieceStart_ + 1) {
        // A solid piece's segments as lines: two indices each, in the window that holds
        // both ends.
        GLushort* out = indices_.Append(2 * (vertices - pieceStart_ - 1));
        std::vector<Window>& windows = list.windows;
        for (size_t vertex = pieceStart_; vertex + 1 < vertices; ++vertex) {
            // Keeps both ends within 0..65535. In a window from vertex 0, segment 65534 to 65535
            // still fits; the next one would need index 65536, so a window starts at vertex 65535
            // and the segment gets indices 0 and 1.
            if (windows.empty() || vertex + 1 - windows.back().firstVertex >= WindowVertices)
                windows.push_back({vertex, static_cast<size_t>(out - indices_.data())});
            const size_t base = windows.back().firstVertex;
            *out++ = static_cast<GLushort>(vertex - base);
            *out++ = static_cast<GLushort>(vertex + 1 - base);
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
    pieceStart_ = data_.size();
}

void GlPathPen::StripVertex(const GlPoint& vertex, const GlPoint* normal)
{
    Append(vertex, normal);
}

void GlPathPen::StripVertices(const GlPoint* vertices, const GlPoint* normals, size_t count)
{
    // The last normal is read from out[count - 1] below, so an empty batch must leave first.
    if (count == 0) return;
    Vertex* out = data_.Append(count);
    if (normals == nullptr) {
        for (size_t i = 0; i < count; ++i) out[i] = {vertices[i], normal_};
        return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = {vertices[i], Pack(normals[i])};
    normal_ = out[count - 1].normal;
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
    DrawCursor cursor;
    DrawListPart(id, cursor, SIZE_MAX);
}

bool GlPathPen::DrawListPart(unsigned id, DrawCursor& cursor, size_t budget) const
{
    const List* list = Find(id);
    if (list == nullptr || !list->closed) return true;
    budget = std::max<size_t>(budget, 1);
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The indices of a pinned list are a buffer object of their own; a copied list's
    // follow its vertices.
    const size_t indexOffset = list->pinned ? 0 : list->vertices * sizeof(Vertex);
    // The arrays start at this vertex.
    size_t pointed = 0;
    // Indices and the firsts of strips count from the vertex the arrays start at; `pointed`
    // remembers it, so the pointers are set again only when the base changes.
    const auto pointAt = [&pointed](size_t vertex) {
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), BufferOffset(vertex * sizeof(Vertex)));
        glNormalPointer(GL_BYTE, sizeof(Vertex), BufferOffset(vertex * sizeof(Vertex) + offsetof(Vertex, normal)));
        pointed = vertex;
    };
    if (list->vertices > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, list->id);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, list->pinned ? list->indexId : list->id);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        pointAt(0);
    }
    // Finishing a step resets done; a step cut short leaves by break, which keeps the cursor on
    // it. Saves and restores cost no budget but wait once it is spent, so a list ending in a
    // restore may need one more call.
    for (; cursor.step < list->steps.size() && budget > 0; ++cursor.step, cursor.done = 0) {
        const Step& step = list->steps[cursor.step];
        bool partial = false;
        switch (step.kind) {
        case Step::Draw:
            if (step.indexed) {
                // Window by window, from the one that holds the part's first index; two
                // indices a segment.
                const size_t part = std::min(step.indices - cursor.done, std::max<size_t>(budget & ~size_t{1}, 2));
                const std::vector<Window>& windows = list->windows;
                // The part is even so that no segment is split: a budget of 7 takes at most 6
                // indices, and a budget of 1 still takes 2. A step without indices counts as done
                // at once.
                const size_t partFirst = step.firstIndex + cursor.done;
                // Finds the first window that starts behind partFirst; the one before it holds the
                // index. With windows at indices 0 and 131070, a part of 6 from 131068 draws 2
                // indices in the first and 4 in the second.
                auto next = std::upper_bound(windows.begin(), windows.end(), partFirst,
                                             [](size_t index, const Window& w) { return index < w.firstIndex; });
                for (size_t first = partFirst, end = first + part; first < end; ++next) {
                    const size_t count = std::min(end, next != windows.end() ? next->firstIndex : end) - first;
                    const size_t base = (next - 1)->firstVertex;
                    if (base != pointed) pointAt(base);
                    glDrawElements(GL_LINES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                   BufferOffset(indexOffset + first * sizeof(GLushort)));
                    first += count;
                }
                cursor.done += part;
                // A part may exceed the budget (2 indices for a budget of 1), and the unsigned
                // subtraction would then wrap.
                budget -= std::min(budget, part);
            } else {
                // Whole pieces, as many as the budget takes (one at least).
                size_t pieces = 0;
                size_t vertices = 0;
                for (size_t i = step.firstPiece + cursor.done; i < step.firstPiece + step.pieces; ++i) {
                    // Pieces of 100 vertices and a budget of 250 give two pieces; a first piece of
                    // 300 is drawn whole anyway, so the cursor moves on.
                    if (pieces > 0 && vertices + static_cast<size_t>(list->counts[i]) > budget) break;
                    vertices += static_cast<size_t>(list->counts[i]);
                    ++pieces;
                }
                // The firsts count from the list's first vertex, but an indexed run may have left
                // the arrays at a later window.
                if (pointed != 0) pointAt(0);
                glMultiDrawArrays(GL_LINE_STRIP, list->firsts.data() + step.firstPiece + cursor.done,
                                  list->counts.data() + step.firstPiece + cursor.done, static_cast<GLsizei>(pieces));
                cursor.done += pieces;
                budget -= std::min(budget, vertices);
            }
            // A step drawn in part stays the next one.
            partial = cursor.done < (step.indexed ? step.indices : step.pieces);
            break;
        case Step::Push:
            glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
            glDisable(GL_LIGHTING);
            glColor3fv(step.colour.data());
            if (step.stipple > 0) {
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(step.stipple, StipplePattern);
            }
            // Counted in the cursor because a list cut after this leaves the save on OpenGL's
            // stack until a later part restores it.
            ++cursor.saves;
            break;
        case Step::Restore:
            // The attribute groups saved by Push do not cover line stipple, so glPopAttrib alone
            // would leave it on.
            glDisable(GL_LINE_STIPPLE);
            glPopAttrib();
            --cursor.saves;
            break;
        }
        if (partial) break;
    }
    if (list->vertices > 0) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // Left bound, these would turn client-memory pointers in later drawing into buffer
        // offsets.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return cursor.step >= list->steps.size();
}
