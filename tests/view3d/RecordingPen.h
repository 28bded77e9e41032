#pragma once

// A PathPen that writes down what the tool-path builder draws: every piece with its kind
// of drawing (lit, or unlit in a colour, dotted or not), the strips with their vertices,
// and the depth of saved attributes, so that a test sees what a display list would hold
// and whether its saves and restores balance.

#include "view3d/PathPen.h"

#include <vector>

class RecordingPen : public PathPen {
public:
    // How a piece is drawn: unlit pieces carry their colour and stipple.
    struct Style {
        bool lit = true;
        GlColour colour{};
        int stipple = 0;
        bool operator==(const Style& other) const = default;
    };
    struct Piece {
        std::vector<GlPoint> vertices; // two for a line, the strip's for a strip
        int normals = 0;               // vertices that came with a normal
        std::vector<GlPoint> normalValues; // the normals they came with
        bool strip = false;
        Style style;
        unsigned list = 0; // the list it went into
    };

    unsigned NewList() override { return failLists ? 0 : ++lastList; }
    void DeleteList(unsigned id) override { deleted.push_back(id); }
    void OpenList(unsigned id) override
    {
        open = id;
        opened.push_back(id);
        depthAtOpen = static_cast<int>(styles_.size());
    }
    void CloseList() override
    {
        if (static_cast<int>(styles_.size()) != depthAtOpen) unbalancedLists.push_back(open);
        open = 0;
    }
    void PushUnlit(const GlColour& colour, int stippleFactor) override
    {
        styles_.push_back({false, colour, stippleFactor});
        maxDepth = std::max(maxDepth, static_cast<int>(styles_.size()));
    }
    void Pop() override
    {
        if (styles_.empty())
            ++underflows;
        else
            styles_.pop_back();
    }
    void Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal) override
    {
        pieces.push_back({{from, to}, normal ? 1 : 0, {}, false, Current(), open});
        if (normal) pieces.back().normalValues.push_back(*normal);
    }
    void BeginStrip() override { pieces.push_back({{}, 0, {}, true, Current(), open}); }
    void StripVertex(const GlPoint& vertex, const GlPoint* normal) override
    {
        pieces.back().vertices.push_back(vertex);
        pieces.back().normals += normal ? 1 : 0;
        if (normal) pieces.back().normalValues.push_back(*normal);
    }
    void EndStrip() override {}

    int Depth() const { return static_cast<int>(styles_.size()); }
    Style Current() const { return styles_.empty() ? Style{} : styles_.back(); }
    // Segments drawn: one per line, vertices - 1 per strip.
    size_t Segments() const
    {
        size_t n = 0;
        for (const Piece& p : pieces) n += p.strip ? p.vertices.size() - 1 : 1;
        return n;
    }

    std::vector<Piece> pieces;
    std::vector<unsigned> opened;
    std::vector<unsigned> deleted;
    std::vector<unsigned> unbalancedLists;
    unsigned open = 0;
    unsigned lastList = 0;
    int maxDepth = 0;
    int underflows = 0;
    bool failLists = false;

private:
    int depthAtOpen = 0;
    std::vector<Style> styles_;
};
